import { csvText, phoneCell } from '../../src/lib/csv.js';
import { describe, expect, it } from 'vitest';
import fixture from './fixtures/repair-view.json';
import { t } from '../../src/lib/i18n.js';
import {
  BOARD_QUERY, BOARD_STATUSES, boardQuery, exportFileName, exportQuery, exportRows, listQuery, marginLook,
  nextRange, onBoard, referenceQuery, sameReference, searchPeriod, typedReference,
} from '../../src/repairs/rules/listRules.js';
import { phoneText } from '../../src/shared/phone.js';

describe('phoneText', () => {
  it.each([
    ['0551234567', '0551 23 45 67'],
    // Already spaced: no ten digits in a row, kept as typed.
    ['0551 23 45 67', '0551 23 45 67'],
    // Twelve digits in a row are not a run of ten: no false 4-2-2-2 cut.
    ['+213551234567', '+213551234567'],
    ['213551234567', '213551234567'],
    ['05512345678', '05512345678'],
    ['021234567', '021234567'],
    ['Tél. 0551234567 (mère)', 'Tél. 0551 23 45 67 (mère)'],
    ['0551234567/0661234567', '0551 23 45 67/0661234567'],
    ['12345/0661234567', '12345/0661 23 45 67'],
    ['pas de numéro', 'pas de numéro'],
    ['', '—'],
    ['   ', '—'],
    [null, '—'],
    [undefined, '—'],
  ])('%j shows as %j', (phone, want) => {
    expect(phoneText(phone)).toBe(want);
  });
});

describe('listQuery', () => {
  const base = { period: 'week', from: '2026-12-01', to: '2026-12-10', filter: 'all', q: '', technician: '', page: 1 };

  it('sends period, filter, text, page and the page size of 25 only', () => {
    expect(listQuery(base)).toEqual({ period: 'week', filter: 'all', q: '', page: 1, pageSize: 25 });
  });

  it('adds the days only for a custom period and the technician only when chosen', () => {
    expect(listQuery({ ...base, period: 'custom', technician: 'Karim', page: 3, q: '0551' })).toEqual({
      period: 'custom', filter: 'all', q: '0551', page: 3, pageSize: 25, from: '2026-12-01', to: '2026-12-10', technician: 'Karim',
    });
  });

  it.each(['today', 'month', 'all'])('leaves the days out for %s', (period) => {
    const q = listQuery({ ...base, period });
    expect(q).not.toHaveProperty('from');
    expect(q).not.toHaveProperty('to');
  });

  it('the export asks the first 200 of the same query', () => {
    expect(exportQuery({ ...base, page: 4, filter: 'repaired', technician: 'Nadia' })).toEqual({
      period: 'week', filter: 'repaired', q: '', page: 1, pageSize: 200, technician: 'Nadia',
    });
  });
});

describe('board query', () => {
  it('asks the 200 oldest of the workshop group', () => {
    expect(BOARD_QUERY).toEqual({ period: 'all', pageSize: 200, sort: 'createdAt', dir: 'asc', filter: 'workshop' });
    expect(boardQuery('ip', '')).toEqual({ period: 'all', q: 'ip', pageSize: 200, sort: 'createdAt', dir: 'asc', filter: 'workshop' });
    expect(boardQuery('', 'Karim')).toMatchObject({ technician: 'Karim', filter: 'workshop' });
  });

  it.each([
    ...BOARD_STATUSES.map((s) => [s, true]),
    ['PICKED_UP', false],
    ['NOT_REPAIRED', false],
    [undefined, false],
  ])('%s is on the board: %s', (status, want) => {
    expect(onBoard({ status })).toBe(want);
  });
});

describe('custom range', () => {
  const today = '2026-12-21';
  const range = { from: '2026-12-10', to: '2026-12-15' };
  it.each([
    ['from', '2026-12-01', { from: '2026-12-01', to: '2026-12-15' }],
    ['from', '2026-12-18', { from: '2026-12-15', to: '2026-12-15' }],
    ['to', '2026-12-20', { from: '2026-12-10', to: '2026-12-20' }],
    ['to', '2027-01-05', { from: '2026-12-10', to: today }],
    ['to', '2026-12-01', { from: '2026-12-10', to: '2026-12-10' }],
    ['to', '', range],
    ['from', 'garbage', range],
  ])('setting %s to %j gives %j', (field, value, want) => {
    expect(nextRange(range, field, value, today)).toEqual(want);
  });
});

describe('export', () => {
  it('names the file after the period and the day', () => {
    expect(exportFileName('week', '2026-12-21')).toBe('reparations-week-2026-12-21.csv');
    expect(exportFileName('custom', '2027-01-02')).toBe('reparations-custom-2027-01-02.csv');
  });

  it('writes the translated header and one plain row per repair', () => {
    const sparse = {
      id: 'b', reference: 'TR-0002', deviceModel: 'Redmi Note 12', issue: 'Flash', status: 'NOT_REPAIRED',
      customer: { id: 'b', name: null, phone: null }, technicianName: null, parts: null, price: null,
      totalCost: 0, amountPaid: 0, balance: 0, margin: null, createdAt: null,
    };
    const three = { ...fixture, id: 'c', issue2: 'Batterie', issue3: 'Caméra', margin: -300, imei: '356938035643809' };
    const rows = exportRows([fixture, sparse, three], t);
    expect(rows[0]).toEqual([
      'Référence', 'Date', 'Téléphone', 'Client', 'Modèle', 'Panne', 'Réparateur', 'Pièce(s) changée(s)',
      'Prix réparation', 'Coût pièces', 'Versé', 'Reste', 'Bénéfice', 'Statut', 'IMEI / N° de série',
    ]);
    expect(rows[1]).toEqual([
      'TR-0001', '21/12/2026', phoneCell('0551234567'), 'Amine', 'iPhone 11', 'Écran cassé + Batterie', 'Karim', 'Écran OLED',
      8500, 3800, 2000, 6500, 4700, 'Déposé', phoneCell(''),
    ]);
    expect(rows[2]).toEqual(['TR-0002', '', phoneCell(''), '', 'Redmi Note 12', 'Flash', '', '', '', 0, 0, 0, '', 'Non réparé', phoneCell('')]);
    expect(rows[3][5]).toBe('Écran cassé + Batterie + Caméra');
    expect(rows[3][12]).toBe(-300);
    expect(csvText([rows[3]]).split(';')[12]).toBe('-300');
    // An IMEI of digits stays text in a spreadsheet, which would round it.
    expect(csvText([rows[3]]).split(';')[14]).toBe('"=""356938035643809"""');
    expect(rows).toHaveLength(4);
  });

  it('an empty page still has its header', () => {
    expect(exportRows([], t)).toHaveLength(1);
  });
});

describe('marginLook', () => {
  const green = 'text-emerald-600';
  const red = 'text-red-600';
  const grey = 'text-slate-400';
  it.each([
    ['COMPLETED', 4700, true, green],
    ['PICKED_UP', 0, true, green],
    ['PICKED_UP', -200, true, red],
    ['NOT_REPAIRED', -500, true, red],
    ['NOT_REPAIRED', 0, true, green],
    ['COMPLETED', null, false, grey],
    ['IN_PROGRESS', 4700, true, grey],
    ['DEPOSITED', -100, true, grey],
    ['QUEUED', null, false, grey],
    ['WAITING_PART', undefined, false, grey],
  ])('%s with margin %j: money %s, %s', (status, margin, showMoney, className) => {
    expect(marginLook({ status, margin })).toEqual({ showMoney, className });
  });
});

describe('search rules', () => {
  it.each([
    ['week', '', false, 'week'],
    ['week', '   ', false, 'week'],
    ['week', 'amine', false, 'all'],
    ['today', 'amine', false, 'all'],
    ['custom', '0551', false, 'all'],
    ['month', 'amine', true, 'month'],
    ['week', '', true, 'week'],
    ['all', 'amine', false, 'all'],
  ])('period %j with %j (scoped %j) asks %j', (period, q, scoped, want) => {
    expect(searchPeriod(period, q, scoped)).toBe(want);
  });

  it.each([
    ['TR-0001', 'TR-0001'],
    ['  #TR-0001 ', 'TR-0001'],
    ['# TR-0001', 'TR-0001'],
    ['##1', '#1'],
    ['', ''],
    ['  ', ''],
    [null, ''],
  ])('%j is the reference %j', (text, want) => {
    expect(typedReference(text)).toBe(want);
  });

  it.each([
    ['TR-0001', 'tr-0001', true],
    ['TR-0001', 'TR-00010', false],
    ['TR-0001', 'TR-001', false],
    [null, '', true],
  ])('%j and %j are the same reference: %j', (a, b, want) => {
    expect(sameReference(a, b)).toBe(want);
  });

  it('looks a reference up in every period and status, by reference', () => {
    expect(referenceQuery('TR-0001')).toEqual({
      period: 'all', filter: 'all', q: 'TR-0001', sort: 'reference', dir: 'asc', page: 1, pageSize: 200,
    });
  });
});
