import { describe, expect, it } from 'vitest';
import {
  deviceBody, deviceForm, imeiWarning, luhnValid, patternDots, patternText, storedPhone, warrantyDays, warrantyMatch,
  warrantyState, warrantyValue, withDot, withUnlockCode,
} from '../../src/repairs/rules/deviceRules.js';

describe('IMEI check', () => {
  it.each([
    ['490154203237518', false],
    ['49-015420-323751-8', false],
    ['490154203237519', true],
    ['4901 5420 3237 519', true],
    ['49015420323751', false], // 14 digits: a serial, not checked
    ['R58M12ABCDE', false],
    ['', false],
  ])('%j warns: %s', (typed, warns) => expect(imeiWarning(typed)).toBe(warns));

  it('the Luhn sum', () => {
    expect(luhnValid('79927398713')).toBe(true);
    expect(luhnValid('79927398710')).toBe(false);
  });
});

describe('pattern', () => {
  it('is stored as its dot numbers and read back only when it is one', () => {
    expect(patternText([1, 5, 9, 6])).toBe('1-5-9-6');
    expect(patternDots('1-5-9-6')).toEqual([1, 5, 9, 6]);
    for (const code of ['1234', '1-5-5', '0-1', '1-', '', null, '1-5-9-6-'])
      expect([code, patternDots(code)]).toEqual([code, null]);
  });
  it('takes each dot once', () => {
    expect(withDot([1, 5], 9)).toEqual([1, 5, 9]);
    expect(withDot([1, 5], 5)).toEqual([1, 5]);
  });
});

describe('warranty', () => {
  it.each([
    ['', null], ['  ', null], ['0', 0], ['30', 30], [' 365 ', 365],
    ['366', undefined], ['-2', undefined], ['1,5', undefined], ['30 j', undefined],
  ])('the field %j asks for %j', (typed, want) => expect(warrantyValue(typed)).toBe(want));

  it('its days: the repair\'s own, else the shop\'s', () => {
    expect(warrantyDays({ warrantyDays: 0 }, 30)).toBe(0);
    expect(warrantyDays({}, 30)).toBe(30);
    expect(warrantyDays({}, undefined)).toBe(0);
  });

  it.each([
    [{ warrantyUntil: '2027-02-01', underWarranty: true }, { key: 'device.warrantyUntil', date: '2027-02-01' }],
    [{ warrantyUntil: '2027-02-01', underWarranty: false }, { key: 'device.warrantyExpired', date: '2027-02-01' }],
    [{ warrantyUntil: '2027-02-01' }, { key: 'device.warrantyExpired', date: '2027-02-01' }],
    [{ underWarranty: true }, null],
    [{}, null],
  ])('%j shows %j', (repair, want) => expect(warrantyState(repair)).toEqual(want));

  const under = (over) => ({
    id: 'x', reference: 'TR-0001', deviceModel: 'iPhone 12', underWarranty: true, warrantyUntil: '2027-02-01',
    customer: { phone: '0551234567' }, ...over,
  });
  it('finds the customer\'s repair of the same model still under warranty', () => {
    const items = [
      under({ id: 'other-model', deviceModel: 'iPhone 13' }),
      under({ id: 'expired', underWarranty: false }),
      under({ id: 'other-phone', customer: { phone: '0661000000' } }),
      under({ id: 'older', warrantyUntil: '2027-01-10' }),
      under({ id: 'newer', deviceModel: ' iphone  12 ' }),
    ];
    expect(warrantyMatch(items, '+213 551 23 45 67', 'IPHONE 12')?.id).toBe('newer');
    expect(warrantyMatch(items, '0551234567', '')).toBeNull();
    expect(warrantyMatch(items, '05', 'iPhone 12')).toBeNull();
    expect(warrantyMatch(undefined, '0551234567', 'iPhone 12')).toBeNull();
  });
  it('compares phones as the server stores them', () => {
    expect(storedPhone('00213 551 23 45 67')).toBe('0551234567');
    expect(storedPhone('0551 23 45 67')).toBe('0551234567');
  });
});

describe('device body', () => {
  const form = {
    imei: ' 356938035643809 ', unlockCode: ' 1-5-9 ', unlockMode: 'pattern', condition: ['WATER_DAMAGE', 'SCREEN_SCRATCHED'],
    conditionNote: 'coin', warrantyDays: '30',
  };
  it('at intake leaves blank members out and sends the codes in the list\'s order', () => {
    expect(deviceBody(form)).toEqual({
      imei: ' 356938035643809 ', condition: ['SCREEN_SCRATCHED', 'WATER_DAMAGE'], conditionNote: 'coin', warrantyDays: 30,
      unlockCode: '1-5-9',
    });
    expect(deviceBody({ imei: '', unlockCode: '', condition: [], conditionNote: ' ', warrantyDays: '' })).toEqual({});
  });
  it('in the edit sends every field, the code only when typed or removed', () => {
    const repair = { imei: 'SN1', condition: ['NO_POWER'], warrantyDays: 7, unlockCode: 'secret' };
    const start = deviceForm(repair);
    expect(start.unlockCode).toBe('');
    expect(deviceBody(start, { edit: true })).toEqual({ imei: 'SN1', condition: ['NO_POWER'], conditionNote: '', warrantyDays: 7 });
    expect(deviceBody({ ...start, warrantyDays: '' }, { edit: true }).warrantyDays).toBeNull();
    expect(deviceBody({ ...start, removeUnlockCode: true }, { edit: true }).unlockCode).toBe('');
    expect(deviceBody({ ...start, unlockCode: '0000', removeUnlockCode: true }, { edit: true }).unlockCode).toBe('0000');
    expect('warrantyDays' in deviceBody({ ...start, warrantyDays: '999' }, { edit: true })).toBe(false);
  });
});

describe('the panel\'s copy of the code', () => {
  const shown = { id: 'r', status: 'IN_PROGRESS', unlockCode: 'old' };
  it.each([
    ['a reply without it keeps the shown code', { id: 'r', status: 'COMPLETED' }, undefined, 'old'],
    ['an edit that sent one shows it', { id: 'r', status: 'IN_PROGRESS' }, { unlockCode: ' new ' }, 'new'],
    ['an edit that removed it shows none', { id: 'r', status: 'IN_PROGRESS' }, { unlockCode: '' }, undefined],
    ['a pickup erases it', { id: 'r', status: 'PICKED_UP' }, undefined, undefined],
    ['a reply that carries one wins', { id: 'r', status: 'IN_PROGRESS', unlockCode: 'read' }, undefined, 'read'],
  ])('%s', (_, updated, sent, want) => expect(withUnlockCode(shown, updated, sent).unlockCode).toBe(want));
});
