import { afterEach, describe, expect, it, vi } from 'vitest';
import { render, waitFor } from '@testing-library/react';
import { openScanned, pickScanned, scanQuery } from '../../src/repairs/scan/scanLookup.js';
import { decodeScan } from '../../src/repairs/scan/scanDecode.js';
import { Toaster } from '../../src/widgets/notify.jsx';
import fixture from './fixtures/repair-view.json';
import { stubApi } from './support/fakeApi.js';

const repair = (id, reference, createdAt = '2026-12-01T10:00:00Z') => ({ id, reference, createdAt });

// What the list search could answer for "-0034": the number under two
// prefixes, its longer neighbours, and a phone that holds the digits.
const found = [
  repair('a', 'TR-0034', '2026-11-01T10:00:00Z'),
  repair('b', 'AB-0034', '2026-12-01T10:00:00Z'),
  repair('c', 'TR-0345'),
  repair('d', 'TR-10034'),
  repair('e', 'TR-0340'),
  repair('f', 'TR-0012'),
];

describe('scanQuery', () => {
  it.each([
    ['TR-0034', '-0034'],
    ['34', '-0034'],
    ['TR-12345', '-12345'],
  ])('%j asks every repair holding %j', (typed, q) => {
    expect(scanQuery(decodeScan(typed))).toEqual({
      period: 'all', filter: 'all', q, sort: 'createdAt', dir: 'desc', page: 1, pageSize: 200,
    });
  });
});

describe('pickScanned', () => {
  it.each([
    ['TR-0034', 'a'],
    ['tr-34', 'a'],
    ['TR)àà"\'', 'a'],
    ['AB-0034', 'b'],
    // The number alone: the newest repair with it.
    ['0034', 'b'],
    ['34', 'b'],
    ['TR-0345', 'c'],
    ['TR-1034', undefined],
    ['XY-0034', undefined],
    ['TR-0035', undefined],
  ])('%j → %j', (typed, id) => expect(pickScanned(found, decodeScan(typed))?.id).toBe(id));

  it('finds nothing in an empty or missing reply', () => {
    expect(pickScanned([], decodeScan('TR-0034'))).toBeUndefined();
    expect(pickScanned(undefined, decodeScan('TR-0034'))).toBeUndefined();
  });
});

describe('openScanned', () => {
  afterEach(() => vi.unstubAllGlobals());

  // The repairs above: found by whole reference (letter case ignored), or
  // all of them for any list search. `asked` keeps the reference looked up,
  // or the list search's text.
  const BY_REFERENCE = '/repairs/by-reference/';
  const server = (items, status = 200) => {
    const asked = [];
    stubApi((method, path) => {
      const u = new URL(path, 'http://local');
      const reference = u.pathname.startsWith(BY_REFERENCE) ? decodeURIComponent(u.pathname.slice(BY_REFERENCE.length)) : null;
      asked.push(reference === null ? { q: u.searchParams.get('q') } : { reference });
      if (status !== 200) return [status, { message: 'ERROR' }];
      if (reference === null) return [200, { items }];
      const hit = items.find((r) => r.reference.toLowerCase() === reference.toLowerCase());
      return hit ? [200, hit] : [404, { message: 'REPAIR_NOT_FOUND', statusCode: 404 }];
    });
    return asked;
  };

  it.each([
    ['a whole reference, by that reference', 'TR)àà"\'', 'a', { reference: 'TR-0034' }],
    ['the number alone, the newest repair of that number', '34', 'b', { q: '-0034' }],
  ])('opens %s and empties the field', async (_, typed, id, lookup) => {
    const asked = server(found);
    const open = vi.fn();
    const clear = vi.fn();
    expect(openScanned(typed, { open, clear })).toBe(true);
    await waitFor(() => expect(open).toHaveBeenCalledWith(id));
    expect(clear).toHaveBeenCalledTimes(1);
    expect(asked).toEqual([lookup]);
  });

  it.each([
    ['a reference that matches nothing', 'TR-0099', 200, 'Aucune réparation ne porte la référence TR-0099'],
    ['a failed search', 'TR-0034', 500, 'Une erreur est survenue'],
  ])('%s says so and opens nothing', async (_, typed, status, message) => {
    server(found, status);
    render(<Toaster />);
    const open = vi.fn();
    const clear = vi.fn();
    expect(openScanned(typed, { open, clear })).toBe(true);
    await waitFor(() => expect(document.body.textContent).toContain(message));
    expect(open).not.toHaveBeenCalled();
    expect(clear).not.toHaveBeenCalled();
  });

  describe('a tracking address', () => {
    const CODE = 'K7QM4XPA2RT8WZC3NHJE5';
    const tracking = (status) => {
      const asked = [];
      stubApi((method, path) => {
        asked.push(`/api${path}`);
        return status === 200
          ? [200, { ...fixture, id: 'tracked' }]
          : [status, { message: status === 404 ? 'REPAIR_NOT_FOUND' : 'ERROR', statusCode: status }];
      });
      return asked;
    };

    it('opens its repair through the tracking route, whatever the letter case', async () => {
      const asked = tracking(200);
      const open = vi.fn();
      const clear = vi.fn();
      expect(openScanned(`https://cloud.norvane-software.dz/s/${CODE.toLowerCase()}`, { open, clear })).toBe(true);
      await waitFor(() => expect(open).toHaveBeenCalledWith('tracked'));
      expect(clear).toHaveBeenCalledTimes(1);
      expect(asked).toEqual([`/api/tracking/${CODE}`]);
    });

    it.each([
      ['unknown', 404, `Aucune réparation ne porte la référence ${CODE}`],
      ['a failed question', 500, 'Une erreur est survenue'],
    ])('%s: says so and opens nothing', async (_, status, message) => {
      tracking(status);
      render(<Toaster />);
      const open = vi.fn();
      expect(openScanned(`https://cloud.norvane-software.dz/s/${CODE}`, { open, clear: vi.fn() })).toBe(true);
      await waitFor(() => expect(document.body.textContent).toContain(message));
      expect(open).not.toHaveBeenCalled();
    });
  });

  it('leaves text that is no reference to the search, asking nothing', () => {
    const asked = server(found);
    expect(openScanned('iphone 12', { open: vi.fn() })).toBe(false);
    expect(asked).toEqual([]);
  });
});
