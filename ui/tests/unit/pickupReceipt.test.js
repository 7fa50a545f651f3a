import { describe, expect, it } from 'vitest';
import { pickedUpAt, receiptDocument } from '../../src/repairs/print/pickupReceipt.js';
import fixture from './fixtures/repair-view.json';

const PICKED = '2026-12-28T15:05:00Z';
const repair = (over = {}) => ({
  ...structuredClone(fixture),
  status: 'PICKED_UP',
  statusChangedAt: PICKED,
  amountPaid: 8000,
  balance: 500,
  payments: [
    { id: 'p1', amount: 2000, method: 'CASH', receivedAt: '2026-12-21T12:42:10Z' },
    { id: 'p2', amount: 6000, method: 'CARD', receivedAt: PICKED },
  ],
  history: [
    { id: 'h1', toStatus: 'DEPOSITED', createdAt: '2026-12-21T12:42:10Z' },
    { id: 'h2', toStatus: 'COMPLETED', createdAt: '2026-12-27T09:00:00Z' },
    { id: 'h3', toStatus: 'PICKED_UP', createdAt: PICKED },
  ],
  ...over,
});
const parse = (html) => new DOMParser().parseFromString(html, 'text/html');
const flat = (s) => s.replace(/\s/g, ' ');
const rowsOf = (doc, q = '.rows') => [...doc.querySelectorAll(`${q} .row`)]
  .map((r) => [r.children[0].textContent, flat(r.children[1].textContent)]);

describe('receiptDocument', () => {
  it.each([
    ['fr', 'ltr', 'Reçu de retrait', [
      ['Appareil', 'iPhone 11'], ['IMEI', '356938035643809'], ['Panne', 'Écran cassé + Batterie'], ['Client', 'Amine'],
      ['Prix', '8 500 DA'],
      ['21/12/2026 13:42 · Espèces', '2 000 DA'], ['28/12/2026 16:05 · Carte', '6 000 DA'],
      ['Total versé', '8 000 DA'], ['Reste à payer', '500 DA'], ['Retiré le', '28/12/2026 16:05'], ["Garantie jusqu'au", '28/03/2027'],
    ]],
    ['ar', 'rtl', 'وصل التسليم', [
      ['الجهاز', 'iPhone 11'], ['IMEI', '356938035643809'], ['العطل', 'Écran cassé + Batterie'], ['الزبون', 'Amine'],
      ['السعر', '8 500 DA'],
      ['21/12/2026 13:42 · نقداً', '2 000 DA'], ['28/12/2026 16:05 · بطاقة', '6 000 DA'],
      ['مجموع المدفوع', '8 000 DA'], ['الباقي للدفع', '500 DA'], ['تاريخ الاستلام', '28/12/2026 16:05'], ['الضمان إلى غاية', '28/03/2027'],
    ]],
  ])('%s: every figure, each payment, the pickup day and the warranty end, in order', (lang, dir, title, want) => {
    const doc = parse(receiptDocument(repair({ imei: '356938035643809', warrantyUntil: '2027-03-28' }), 'Atelier', lang));
    expect(doc.documentElement.dir).toBe(dir);
    expect(doc.querySelector('.title').textContent).toBe(title);
    expect(doc.querySelector('h1').textContent).toBe('Atelier');
    expect(doc.querySelector('.ref').textContent).toBe('TR-0001');
    expect(doc.title).toBe('TR-0001');
    expect(doc.querySelector('.codes svg.barcode')).not.toBeNull();
    expect(doc.querySelector('.codes svg.qr')).not.toBeNull();
    expect(rowsOf(doc)).toEqual(want);
  });

  it('leaves out the IMEI and the warranty when the repair has none, and the payments heading when none was made', () => {
    const doc = parse(receiptDocument(repair({ imei: null, warrantyUntil: '', payments: [], amountPaid: 0, balance: 8500 }), 'S', 'fr'));
    const labels = rowsOf(doc).map(([l]) => l);
    expect(labels).toEqual(['Appareil', 'Panne', 'Client', 'Prix', 'Total versé', 'Reste à payer', 'Retiré le']);
    expect(doc.querySelector('h2')).toBeNull();
  });

  it('without a price, prints no price and no balance', () => {
    const labels = rowsOf(parse(receiptDocument(repair({ price: null }), 'S', 'fr'))).map(([l]) => l);
    expect(labels).not.toContain('Prix');
    expect(labels).not.toContain('Reste à payer');
    expect(labels).toContain('Total versé');
  });

  it('prints what users typed as text', () => {
    const html = receiptDocument(repair({ deviceModel: '<b>x</b>', imei: '"1"&2', customer: { name: '<i>', phone: '' } }), '<s>', 'fr');
    const doc = parse(html);
    expect(doc.body.querySelector('b, i, s')).toBeNull();
    expect(rowsOf(doc)).toContainEqual(['Appareil', '<b>x</b>']);
    expect(rowsOf(doc)).toContainEqual(['IMEI', '"1"&2']);
    expect(doc.querySelector('h1').textContent).toBe('<s>');
  });

  it("uses the shop's phone and the repair's shop name when none is given", () => {
    const doc = parse(receiptDocument(repair({ store: { id: 'local', name: 'Phone Fix', phone: '0550123456' } }), '', 'fr'));
    expect(doc.querySelector('h1').textContent).toBe('Phone Fix');
    expect(flat(doc.querySelector('.phone').textContent)).toBe('Tél. magasin : 0550 12 34 56');
  });
});

describe('pickedUpAt', () => {
  it.each([
    ['the last move to PICKED_UP', repair(), PICKED],
    ['a later pickup after a reopening', repair({
      history: [
        { toStatus: 'PICKED_UP', createdAt: '2026-12-22T10:00:00Z' },
        { toStatus: 'IN_PROGRESS', createdAt: '2026-12-23T10:00:00Z' },
        { toStatus: 'PICKED_UP', createdAt: PICKED },
      ],
    }), PICKED],
    ['no history: the status change', repair({ history: [] }), PICKED],
    ['its own member when the view has one', repair({ pickedUpAt: '2026-12-29T08:00:00Z' }), '2026-12-29T08:00:00Z'],
    ['not picked up', repair({ status: 'COMPLETED', history: [] }), null],
  ])('%s', (_, r, want) => expect(pickedUpAt(r)).toBe(want));
});
