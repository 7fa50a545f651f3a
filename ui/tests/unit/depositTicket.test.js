// happy-dom gives a frame a document of its own only when asked to.
// @vitest-environment happy-dom
// @vitest-environment-options {"settings":{"enableIframePageLoading":true}}
import { afterEach, describe, expect, it, vi } from 'vitest';
import { escapeHtml, printDepositTicket, ticketDocument } from '../../src/repairs/print/depositTicket.js';
import fixture from './fixtures/repair-view.json';
import { readQr } from './support/readQr.js';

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
    const r = repair({ issue3: 'FRP', store: { id: 'local', name: '', phone: '0550112233' } });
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
    // 12:42 UTC is 13:42 in the shop.
    expect(got).toEqual([
      ['Modèle', 'iPhone 11'],
      ['Panne', 'Écran cassé + Batterie + FRP'],
      ['Client', 'Amine'],
      ['Tél. client', '0551 23 45 67'],
      ['Date', '21/12/2026 13:42'],
      ['Devis', '8 500 DA'],
      ['Acompte versé', '2 000 DA'],
      ['Reste à payer', '6 500 DA'],
    ]);
    expect(doc.body.lastElementChild.previousElementSibling.textContent).toBe('Norvane Software');
  });

  it.each([['fr', 'Devis'], ['ar', 'السعر']])('%s: the price is grouped with the no-break space of the screen', (lang, label) => {
    const doc = parse(ticketDocument(repair({ price: 1234567 }), 'Atelier', lang));
    expect(rows(doc).find(([l]) => l === label)[1]).toBe('1\u00A0234\u00A0567 DA');
  });

  it('prints Arabic labels right to left, every value on the right, digits still left to right', () => {
    const html = ticketDocument(repair({ store: { id: 'local', name: '', phone: '0550' } }), 'محل', 'ar');
    const doc = parse(html);
    expect(doc.documentElement.getAttribute('dir')).toBe('rtl');
    expect(doc.documentElement.getAttribute('lang')).toBe('ar');
    expect(doc.querySelector('.title').textContent).toBe('وصل إيداع');
    expect(doc.querySelector('.phone').textContent).toBe('هاتف المحل : 0550');
    expect(doc.querySelector('.ref').getAttribute('dir')).toBe('ltr');
    const got = rows(doc).map(([l, v]) => [l, grouped(v)]);
    expect(got).toEqual([
      ['الطراز', 'iPhone 11'],
      ['العطل', 'Écran cassé + Batterie'],
      ['الزبون', 'Amine'],
      ['هاتف الزبون', '0551 23 45 67'],
      ['التاريخ', '21/12/2026 13:42'],
      ['السعر', '8 500 DA'],
      ['التسبيق المدفوع', '2 000 DA'],
      ['الباقي للدفع', '6 500 DA'],
    ]);
    // The cells keep the page's direction (one alignment for all), only the
    // values inside are isolated.
    const cells = [...doc.querySelectorAll('.row .v')];
    expect(cells.every((v) => !v.hasAttribute('dir'))).toBe(true);
    expect(cells.map((v) => v.firstElementChild.getAttribute('dir')))
      .toEqual(['auto', 'auto', 'auto', 'ltr', 'ltr', 'ltr', 'ltr', 'ltr']);
    expect(html).toMatch(/\.v \{[^}]*text-align: right;/);
  });

  it.each([
    ['fr', '2026-12-21T16:51:57Z', '21/12/2026 17:51'],
    ['ar', '2026-12-21T16:51:57Z', '21/12/2026 17:51'],
    ['fr', '2026-01-05T23:30:00Z', '06/01/2026 00:30'],
    ['fr', '2026-07-09T08:05:59+01:00', '09/07/2026 08:05'],
  ])('%s: created %s reads %s (24-hour, no seconds, shop time)', (lang, createdAt, want) => {
    const got = rows(parse(ticketDocument(repair({ createdAt }), 'S', lang)));
    expect(got[4][1]).toBe(want);
  });

  it.each([
    ['0551234567', '0551 23 45 67'],
    ['0551 23 45 67', '0551 23 45 67'],
    ['+213551234567', '+213551234567'],
    ['021 45 67 89', '021 45 67 89'],
  ])('the customer phone %s prints as %s', (phone, want) => {
    const got = rows(parse(ticketDocument(repair({ customer: { name: 'A', phone } }), 'S', 'fr')));
    expect(got[3]).toEqual(['Tél. client', want]);
  });

  it.each([
    ['fr', {}, true, [['Devis', '8 500 DA'], ['Acompte versé', '2 000 DA'], ['Reste à payer', '6 500 DA']]],
    ['fr', {}, false, [['Acompte versé', '2 000 DA']]],
    ['ar', {}, false, [['التسبيق المدفوع', '2 000 DA']]],
    ['fr', { amountPaid: 0, payments: [] }, true, [['Devis', '8 500 DA'], ['Acompte versé', '0 DA'], ['Reste à payer', '8 500 DA']]],
    ['fr', { amountPaid: 9000 }, true, [['Devis', '8 500 DA'], ['Acompte versé', '9 000 DA'], ['Reste à payer', '0 DA']]],
    ['fr', { price: null, amountPaid: 1000 }, true, [['Acompte versé', '1 000 DA']]],
    ['fr', { price: 0, amountPaid: null }, true, [['Devis', '0 DA'], ['Acompte versé', '0 DA'], ['Reste à payer', '0 DA']]],
    ['ar', { price: 1250000, amountPaid: 250000 }, true, [['السعر', '1 250 000 DA'], ['التسبيق المدفوع', '250 000 DA'], ['الباقي للدفع', '1 000 000 DA']]],
  ])('%s %j with the quote shown %s ends with %j', (lang, over, showQuote, want) => {
    const html = ticketDocument(repair(over), 'S', lang, { showQuote });
    const got = rows(parse(html)).slice(5).map(([l, v]) => [l, grouped(v)]);
    expect(got).toEqual(want);
    if (!showQuote) expect(html).not.toMatch(/8 500|8\u202F500|6 500|6\u202F500/);
  });

  it.each([
    ['customer name', { customer: { name: null, phone: '0551' } }, 'Client'],
    ['customer phone', { customer: { name: 'Amine', phone: '' } }, 'Tél. client'],
    ['date', { createdAt: '' }, 'Date'],
    ['model', { deviceModel: '  ' }, 'Modèle'],
  ])('leaves out the %s row when empty', (_, over, label) => {
    const labels = rows(parse(ticketDocument(repair(over), 'S', 'fr'))).map(([l]) => l);
    expect(labels).not.toContain(label);
    expect(labels.length).toBe(7);
  });

  it('joins only the issues that are filled and skips the shop phone when unset', () => {
    const doc = parse(ticketDocument(repair({ issue2: '', issue3: 'FRP' }), 'S', 'fr'));
    expect(rows(doc)[1]).toEqual(['Panne', 'Écran cassé + FRP']);
    expect(doc.querySelector('.phone')).toBeNull();
  });

  it.each(['fr', 'ar'])('%s: the reference prints as a barcode and a QR code beside it, left to right', (lang) => {
    const doc = parse(ticketDocument(repair({ reference: 'TR-0034' }), 'S', lang));
    const codes = doc.querySelector('.ref + .codes');
    expect(codes.getAttribute('dir')).toBe('ltr');
    expect([...codes.children].map((c) => c.getAttribute('class'))).toEqual(['barcode', 'qr']);
    expect(codes.querySelectorAll('.barcode g rect').length).toBeGreaterThan(10);
  });

  describe('connected to the shop’s account', () => {
    const ADDRESS = 'https://cloud.norvane-software.dz/s/K7QM4XPA2RT8WZC3NHJE5';
    const svgOf = (el) => new DOMParser().parseFromString(el.outerHTML, 'image/svg+xml').documentElement;

    it.each([['fr', 'Suivez votre réparation'], ['ar', 'تابع تصليحك']])(
      '%s: the QR code holds the tracking address under its line, the barcode still the reference',
      (lang, line) => {
        const doc = parse(ticketDocument(repair({ reference: 'TR-0034' }), 'S', lang, { trackingAddress: ADDRESS }));
        const codes = doc.querySelector('.ref + .codes');
        expect(codes.getAttribute('dir')).toBe('ltr');
        expect([...codes.children].map((c) => c.getAttribute('class'))).toEqual(['barcode']);
        const qrs = doc.querySelectorAll('svg.qr');
        expect(qrs).toHaveLength(1);
        expect(readQr(svgOf(qrs[0]))).toBe(ADDRESS);
        expect(doc.querySelector('.track .qr')).toBe(qrs[0]);
        expect(doc.querySelector('.track-label').textContent).toBe(line);
      },
    );

    it.each([['not connected', ''], ['no address given', undefined]])('%s: the QR code holds the reference, no line', (_, trackingAddress) => {
      const doc = parse(ticketDocument(repair({ reference: 'TR-0034' }), 'S', 'fr', { trackingAddress }));
      expect(readQr(svgOf(doc.querySelector('svg.qr')))).toBe('TR-0034');
      expect(doc.querySelector('.track')).toBeNull();
      expect(doc.body.textContent).not.toContain('Suivez');
    });

    it('the address is text on the page, never markup', () => {
      const doc = parse(ticketDocument(repair(), 'S', 'fr', { trackingAddress: 'https://x.dz/s/"><b>' }));
      expect(doc.body.querySelector('b')).toBeNull();
    });
  });

  it('a repair without a reference prints no codes', () => {
    expect(parse(ticketDocument(repair({ reference: '' }), 'S', 'fr')).querySelector('.codes')).toBeNull();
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
    printDepositTicket(repair(), 'Atelier', 'ar', { showQuote: false });
    expect(open).not.toHaveBeenCalled();
    const [frame, ...more] = frames();
    expect(more).toEqual([]);
    expect(frame.hasAttribute('data-deposit-ticket')).toBe(true);
    expect(frame.getAttribute('aria-hidden')).toBe('true');
    expect(frame.style.visibility).toBe('hidden');
    expect([frame.style.width, frame.style.height]).toEqual(['0px', '0px']);
    const doc = frame.contentDocument;
    expect(doc.title).toBe('TR-0001');
    expect(doc.documentElement.outerHTML)
      .toBe(parse(ticketDocument(repair(), 'Atelier', 'ar', { showQuote: false })).documentElement.outerHTML);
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

describe('the device on the ticket', () => {
  const device = {
    imei: '356938035643809', condition: ['SCREEN_SCRATCHED', 'NO_SIM_TRAY'], conditionNote: 'coin <fêlé>',
    unlockCode: '7391-0462',
  };
  it.each([
    ['fr', 'IMEI / N° série', 'État à la réception', 'Écran rayé, Sans tiroir SIM', 'Remarque', 'Garantie : 30 jours à compter du retrait'],
    ['ar', 'IMEI / الرقم التسلسلي', 'الحالة عند الاستلام', 'شاشة مخدوشة، بدون درج الشريحة', 'ملاحظة', 'الضمان: 30 يوماً ابتداءً من تسليم الجهاز'],
  ])('%s: the IMEI, the condition under its heading and the warranty, never the unlock code', (lang, imei, heading, states, note, terms) => {
    const html = ticketDocument(repair(device), 'Atelier', lang, { shopWarrantyDays: 30 });
    const doc = parse(html);
    expect(rows(doc)).toContainEqual([imei, '356938035643809']);
    expect(doc.querySelector('[data-part="condition"]').textContent).toBe(heading);
    expect(doc.querySelector('.states').textContent).toBe(states);
    expect(rows(doc)).toContainEqual([note, 'coin <fêlé>']);
    expect(doc.querySelector('[data-part="warranty"]').textContent).toBe(terms);
    expect(html).not.toContain('7391-0462');
  });

  it('its own warranty wins, and none prints nothing', () => {
    const own = parse(ticketDocument(repair({ warrantyDays: 90 }), 'A', 'fr', { shopWarrantyDays: 30 }));
    expect(own.querySelector('[data-part="warranty"]').textContent).toBe('Garantie : 90 jours à compter du retrait');
    for (const [r, shopDays] of [[{ warrantyDays: 0 }, 30], [{}, 0], [{}, undefined]]) {
      const doc = parse(ticketDocument(repair(r), 'A', 'fr', { shopWarrantyDays: shopDays }));
      expect(doc.querySelector('[data-part="warranty"]')).toBeNull();
    }
    const plain = parse(ticketDocument(repair(), 'A', 'fr'));
    expect(plain.querySelector('[data-part="condition"]')).toBeNull();
    expect(rows(plain).map(([label]) => label)).not.toContain('IMEI / N° série');
  });
});
