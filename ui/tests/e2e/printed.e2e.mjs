// The deposit ticket and the pickup receipt as chromium prints them: each
// document the program sends to the printer is rendered to PDF, its text read
// back with pdftotext, and its page rasterised at a thermal printer's 203
// dots an inch with no smoothing (every dot black or white, as the printer
// burns it), where ZXing must find the reference in the Code 128 barcode and
// in the QR code. ZXing is a reader written apart from the generators, so a
// wrong bar, a missing quiet zone or bars too thin for 203 dpi fail here.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BarcodeFormat } from '@zxing/library';
import { launchBrowser, openPage, screenshot, startReadyProgram } from './harness.mjs';
import { asRead, decode, pdfText, printToPdf, raster, stubPrint } from './printouts.mjs';

let browser;
let work;
before(async () => {
  browser = await launchBrowser();
  work = mkdtempSync(join(tmpdir(), 'norvane-print-'));
});
after(async () => {
  await browser?.close();
  rmSync(work, { recursive: true, force: true });
});

async function takeIn(program, body) {
  const r = await program.api('/repairs', { method: 'POST', body: { technicianName: 'Karim', ...body } });
  assert.equal(r.status, 201, JSON.stringify(r.body));
  return r.body;
}

async function act(program, path, body) {
  const r = await program.api(path, { method: 'POST', body });
  assert.equal(r.status, 200, `${path}: ${JSON.stringify(r.body)}`);
  return r.body;
}

const LANGS = {
  fr: {
    ticket: 'Imprimer le ticket',
    receipt: 'Imprimer le reçu',
    ticketText: ['Atelier Amine', 'Tél. magasin : 0550 12 34 56', 'Ticket de dépôt', 'Modèle', 'Galaxy A52', 'Panne',
      'Écran cassé + Batterie', 'Client', 'Élodie', 'Tél. client', '0551 23 45 67', 'Devis', '8 500 DA', 'Acompte versé',
      '2 000 DA', 'Reste à payer', '6 500 DA', 'Norvane Software'],
    receiptText: ['Atelier Amine', 'Reçu de retrait', 'Appareil', 'Galaxy A52', 'Panne', 'Écran cassé + Batterie', 'Prix',
      '8 500 DA', 'Paiements', 'Espèces', '2 000 DA', '6 000 DA', 'Total versé', '8 000 DA', 'Reste à payer', '500 DA',
      'Retiré le', 'Norvane Software'],
    imei: 'IMEI',
    warranty: "Garantie jusqu'au",
  },
  ar: {
    ticket: 'طباعة الوصل',
    receipt: 'طباعة وصل التسليم',
    ticketText: ['Atelier Amine', 'هاتف المحل', '0550 12 34 56', 'وصل إيداع', 'الطراز', 'Galaxy A52', 'العطل', 'الزبون', 'Élodie',
      'هاتف الزبون', '0551 23 45 67', 'السعر', '8 500 DA', 'التسبيق المدفوع', '2 000 DA', 'الباقي للدفع', '6 500 DA'],
    receiptText: ['Atelier Amine', 'وصل التسليم', 'الجهاز', 'Galaxy A52', 'العطل', 'السعر', '8 500 DA', 'الدفعات', 'نقدًا',
      '2 000 DA', '6 000 DA', 'مجموع المدفوع', '8 000 DA', 'الباقي للدفع', '500 DA', 'تاريخ الاستلام'],
    imei: 'IMEI',
    warranty: 'الضمان إلى غاية',
  },
};

describe('the printed ticket and receipt', () => {
  for (const lang of ['fr', 'ar']) {
    const L = LANGS[lang];
    it(`${lang}: the ticket and the pickup receipt print their text, and their barcode and QR code read back as the reference at 203 dpi`, async () => {
      const program = await startReadyProgram();
      let page;
      try {
        const profile = await program.api('/store/profile', {
          method: 'PATCH', body: { storeName: 'Atelier Amine', phone: '0550123456', showQuoteToCustomer: true },
        });
        assert.equal(profile.status, 200, JSON.stringify(profile.body));
        await takeIn(program, { deviceModel: 'Older phone', issue: 'Flash' });
        const made = await takeIn(program, {
          deviceModel: 'Galaxy A52', issue: 'Écran cassé', issue2: 'Batterie', customerName: 'Élodie', customerPhone: '0551234567',
          price: 8500, deposit: 2000, imei: '356938035643809',
        });
        assert.equal(made.reference, 'TR-0002');

        page = await openPage(browser, `${program.url}#/historique`);
        await stubPrint(page);
        await page.evaluate((l) => localStorage.setItem('norvane.lang', l), lang);
        await page.reload();
        await page.getByTestId('repair-row').filter({ hasText: made.reference }).click();
        await page.getByRole('button', { name: L.ticket }).click();
        await page.waitForFunction(() => window.printed?.length === 1);
        // Not picked up yet: no receipt to print.
        assert.equal(await page.getByRole('button', { name: L.receipt }).count(), 0);

        await act(program, `/repairs/${made.id}/status`, { status: 'COMPLETED' });
        await act(program, `/repairs/${made.id}/payments`, { amount: 6000 });
        const picked = await act(program, `/repairs/${made.id}/status`, { status: 'PICKED_UP' });
        await page.keyboard.press('Escape');
        await page.getByTestId('repair-row').filter({ hasText: made.reference }).click();
        await page.getByRole('button', { name: L.receipt }).click();
        await page.waitForFunction(() => window.printed?.length === 2);
        const [ticketHtml, receiptHtml] = await page.evaluate(() => window.printed);

        for (const [name, html, words] of [['ticket', ticketHtml, L.ticketText], ['receipt', receiptHtml, L.receiptText]]) {
          const pdf = await printToPdf(page.context(), html, work, `${name}-${lang}`);
          const text = pdfText(pdf);
          for (const w of words) assert.ok(text.includes(asRead(w)), `${name}: "${w}" in ${text}`);
          // The reference's letters are spaced out: pdftotext reads gaps between them.
          const compact = text.replace(/\s/g, '');
          assert.ok(compact.includes(made.reference), `${name}: ${made.reference} in ${text}`);
          assert.ok(!compact.includes('TR-0001'), `${name}: only its own reference`);
          if (name === 'receipt') {
            // Printed only when the repair view carries them.
            assert.equal(text.includes('356938035643809'), Boolean(picked.imei), `${name}: IMEI`);
            assert.equal(text.includes(L.warranty), Boolean(picked.warrantyUntil), `${name}: warranty`);
          }
          const image = raster(pdf, work);
          assert.ok(image.width >= 570 && image.width <= 580, `72 mm at 203 dpi is about 575 dots, not ${image.width}`);
          assert.equal(decode(image, BarcodeFormat.CODE_128), made.reference, `${name}: the barcode`);
          assert.equal(decode(image, BarcodeFormat.QR_CODE), made.reference, `${name}: the QR code`);
        }
        assert.deepEqual(page.errors ?? [], []);
      } catch (e) {
        if (page) await screenshot(page, `failure-printed-${lang}`);
        throw e;
      } finally {
        await program.stop();
      }
    });
  }
});
