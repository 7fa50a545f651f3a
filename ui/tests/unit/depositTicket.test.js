// happy-dom gives a frame a document of its own only when asked to.
// @vitest-environment happy-dom
// @vitest-environment-options {"settings":{"enableIframePageLoading":true}}
import { afterEach, describe, expect, it, vi } from 'vitest';
import { escapeHtml, printDepositTicket, ticketDocument } from '../../src/repairs/depositTicket.js';
import fixture from './fixtures/repair-view.json';

const repair = (over = {}) => ({ ...structuredClone(fixture), ...over });
const parse = (html) => new DOMParser().parseFromString(html, 'text/html');
// Each row as [label, value] in document order.
const rows = (doc) => [...doc.querySelectorAll('.row')].map((r) => [r.children[0].textContent, r.children[1].textContent]);
const grouped = (s) => s.replace(/\s/g, ' ');

describe('escapeHtml', () => {
  it.each([
    ['a & b', 'a &amp; b'],
    ['<b>', '&lt;b&gt;'],
    ['"x"', '&quot;x&quot;'],
    ['&lt;', '&amp;lt;'],
    [null, ''],
    [42, '42'],
  ])('%j → %j', (v, want) => expect(escapeHtml(v)).toBe(want));
});

describe('ticketDocument', () => {
  it('prints user text as text, never as markup', () => {
    const html = ticketDocument(
      repair({ deviceModel: 'A&B "Pro"', customer: { name: '<b>', phone: '' }, reference: 'TR-<i>1</i>' }),
      'Shop <script>x</script>',
      'fr',
    );
    const doc = parse(html);
    expect(doc.body.querySelector('b, i')).toBeNull();
    expect(doc.body.querySelectorAll('script')).toHaveLength(1);
    expect(doc.querySelector('h1').textContent).toBe('Shop <script>x</script>');
    expect(doc.title).toBe('TR-<i>1</i>');
    expect(rows(doc)).toContainEqual(['Client', '<b>']);
    expect(rows(doc)).toContainEqual(['Modèle', 'A&B "Pro"']);
    expect(html).toContain('A&amp;B &quot;Pro&quot;');
  });

  it('lays out the French ticket in order', () => {
    const r = repair({ issue3: 'FRP', store: { id: 'local', name: '', phone: '0550 11 22 33' } });
    const doc = parse(ticketDocument(r, 'Atelier Amine', 'fr'));
    expect(doc.documentElement.getAttribute('dir')).toBe('ltr');
    expect(doc.title).toBe('TR-0001');
    expect(doc.querySelector('h1').textContent).toBe('Atelier Amine');
    expect(doc.querySelector('.phone').textContent).toBe('Tél. magasin : 0550 11 22 33');
    expect(doc.querySelector('.title').textContent).toBe('Ticket de dépôt');
    const ref = doc.querySelector('.ref');
    expect(ref.textContent).toBe('TR-0001');
    expect(ref.getAttribute('dir')).toBe('ltr');
    const got = rows(doc).map(([l, v]) => [l, grouped(v)]);
    expect(got).toEqual([
      ['Modèle', 'iPhone 11'],
      ['Panne', 'Écran cassé + Batterie + FRP'],
      ['Client', 'Amine'],
      ['Tél. client', '0551234567'],
      ['Date', new Date('2026-12-21T12:42:10Z').toLocaleString('fr-DZ')],
      ['Devis', '8 500 DA'],
    ]);
    expect(doc.body.lastElementChild.previousElementSibling.textContent).toBe('Norvane Software');
  });

  it.each([['fr'], ['ar']])('%s: the price is grouped with the no-break space of the screen', (lang) => {
    const doc = parse(ticketDocument(repair({ price: 1234567 }), 'Atelier', lang));
    expect(rows(doc).at(-1)[1]).toBe('1\u00A0234\u00A0567 DA');
  });

  it('prints Arabic labels right to left, the reference and price still left to right', () => {
    const doc = parse(ticketDocument(repair({ store: { id: 'local', name: '', phone: '0550' } }), 'محل', 'ar'));
    expect(doc.documentElement.getAttribute('dir')).toBe('rtl');
    expect(doc.documentElement.getAttribute('lang')).toBe('ar');
    expect(doc.querySelector('.title').textContent).toBe('وصل إيداع');
    expect(doc.querySelector('.phone').textContent).toBe('هاتف المحل : 0550');
    expect(doc.querySelector('.ref').getAttribute('dir')).toBe('ltr');
    const got = rows(doc).map(([l, v]) => [l, grouped(v)]);
    expect(got.map(([l]) => l)).toEqual(['الطراز', 'العطل', 'الزبون', 'هاتف الزبون', 'التاريخ', 'السعر']);
    expect(got[4][1]).toBe(new Date('2026-12-21T12:42:10Z').toLocaleString('ar-DZ'));
    expect(got[5][1]).toBe('8 500 DA');
    expect(doc.querySelectorAll('.row .v[dir="ltr"]')).toHaveLength(2);
  });

  it.each([
    ['customer name', { customer: { name: null, phone: '0551' } }, 'Client'],
    ['customer phone', { customer: { name: 'Amine', phone: '' } }, 'Tél. client'],
    ['price', { price: null }, 'Devis'],
    ['date', { createdAt: '' }, 'Date'],
    ['model', { deviceModel: '  ' }, 'Modèle'],
  ])('leaves out the %s row when empty', (_, over, label) => {
    const labels = rows(parse(ticketDocument(repair(over), 'S', 'fr'))).map(([l]) => l);
    expect(labels).not.toContain(label);
    expect(labels.length).toBe(5);
  });

  it('joins only the issues that are filled and skips the shop phone when unset', () => {
    const doc = parse(ticketDocument(repair({ issue2: '', issue3: 'FRP' }), 'S', 'fr'));
    expect(rows(doc)[1]).toEqual(['Panne', 'Écran cassé + FRP']);
    expect(doc.querySelector('.phone')).toBeNull();
  });

  it.each([[0, '0 DA'], [1250000, '1 250 000 DA']])('price %i reads %s', (price, want) => {
    const got = rows(parse(ticketDocument(repair({ price }), 'S', 'ar'))).at(-1);
    expect([got[0], grouped(got[1])]).toEqual(['السعر', want]);
  });

  it('prints itself once loaded', () => {
    const html = ticketDocument(repair(), 'S', 'fr');
    expect(html).toMatch(/addEventListener\("load", function \(\) \{ window\.print\(\); \}\)/);
    expect(html).toMatch(/width: 72mm/);
  });
});

describe('printDepositTicket', () => {
  const frames = () => [...document.querySelectorAll('iframe')];
  afterEach(() => {
    vi.restoreAllMocks();
    frames().forEach((f) => f.remove());
  });

  it('writes the whole ticket into one hidden frame of the page, opening no window', () => {
    const open = vi.spyOn(window, 'open');
    printDepositTicket(repair(), 'Atelier', 'ar');
    expect(open).not.toHaveBeenCalled();
    const [frame, ...more] = frames();
    expect(more).toEqual([]);
    expect(frame.hasAttribute('data-deposit-ticket')).toBe(true);
    expect(frame.getAttribute('aria-hidden')).toBe('true');
    expect(frame.style.visibility).toBe('hidden');
    expect([frame.style.width, frame.style.height]).toEqual(['0px', '0px']);
    const doc = frame.contentDocument;
    expect(doc.title).toBe('TR-0001');
    expect(doc.documentElement.outerHTML).toBe(parse(ticketDocument(repair(), 'Atelier', 'ar')).documentElement.outerHTML);
  });

  it('takes the frame away once the print dialog is done', async () => {
    printDepositTicket(repair(), 'S', 'fr');
    const [frame] = frames();
    frame.contentWindow.dispatchEvent(new Event('afterprint'));
    await vi.waitFor(() => expect(frame.isConnected).toBe(false));
    expect(frames()).toEqual([]);
  });

  it('replaces a frame left behind by a cancelled print, so frames never pile up', () => {
    printDepositTicket(repair({ reference: 'TR-0001' }), 'S', 'fr');
    const [first] = frames();
    printDepositTicket(repair({ reference: 'TR-0002' }), 'S', 'fr');
    expect(first.isConnected).toBe(false);
    expect(frames().map((f) => f.contentDocument.title)).toEqual(['TR-0002']);
  });
});
