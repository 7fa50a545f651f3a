import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { launchBrowser, openPage, screenshot, startReadyProgram } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const NBSP = '\u00A0';
const toast = (page, text) => page.getByRole('status').filter({ hasText: text }).first().waitFor();

async function createRepairs(program, count, make = (i) => ({})) {
  const made = [];
  for (let i = 0; i < count; i += 1) {
    const r = await program.api('/repairs', {
      method: 'POST',
      body: { deviceModel: `Model ${i}`, issue: 'Flash', technicianName: 'Karim', customerPhone: `05500000${String(i).padStart(2, '0')}`, ...make(i) },
    });
    assert.equal(r.status, 201, JSON.stringify(r.body));
    made.push(r.body);
  }
  return made;
}

const column = (page, status) => page.locator(`[data-testid="board-column"][data-status="${status}"]`);
const card = (page, ref) => page.getByTestId('board-card').filter({ hasText: ref });

describe('a repair from intake to deletion', () => {
  it('is taken in, followed on the board, picked up with a partial payment, found, edited, settled and deleted', async () => {
    const program = await startReadyProgram();
    let page;
    try {
      await program.api('/store/profile', { method: 'PATCH', body: { storeName: 'Atelier Oran', technicians: ['Karim'] } });
      page = await openPage(browser, `${program.url}#/reparations`);
      await page.locator('main [data-page="reparations"]').waitFor();

      // Intake.
      await page.getByRole('button', { name: 'Nouvelle réparation' }).first().click();
      const dialog = page.getByRole('dialog');
      await dialog.locator('[name=deviceModel]').fill('iPhone 12');
      assert.equal(await dialog.locator('[name=issue2]').count(), 0);
      await dialog.locator('[name=issue]').fill('Écran cassé');
      await dialog.locator('[name=issue2]').waitFor();
      await dialog.locator('[name=customerName]').fill('Amine');
      await dialog.locator('[name=customerPhone]').fill('0551 23 45 67');
      await dialog.locator('[name=price]').fill('8 500');
      await dialog.locator('[name=deposit]').fill('2 000');
      await dialog.locator('[name=partLabel]').fill('Écran OLED');
      await dialog.locator('[name=partCost]').fill('3 800');
      assert.equal(await dialog.getByRole('button', { name: 'Karim' }).getAttribute('aria-pressed'), 'true');
      await dialog.getByRole('button', { name: 'Créer le dossier' }).click();
      await toast(page, 'Dossier TR-0001 créé');
      await dialog.getByText('TR-0001').first().waitFor();
      const created = (await program.api('/repairs?period=all')).body.items[0];
      assert.equal(created.partsCost, 3800);
      assert.equal(created.parts, 'Écran OLED');
      assert.equal(created.amountPaid, 2000);
      assert.equal(created.price, 8500);
      assert.equal(created.customer.phone, '0551234567');
      await dialog.getByRole('button', { name: 'Fermer' }).last().click();

      // The board, step by step.
      await column(page, 'DEPOSITED').getByTestId('board-card').filter({ hasText: 'TR-0001' }).waitFor();
      for (const [from, to] of [['DEPOSITED', 'QUEUED'], ['QUEUED', 'IN_PROGRESS'], ['IN_PROGRESS', 'COMPLETED']]) {
        await column(page, from).getByTestId('board-card').filter({ hasText: 'TR-0001' }).getByTestId('next-step').click();
        await column(page, to).getByTestId('board-card').filter({ hasText: 'TR-0001' }).waitFor();
      }
      await screenshot(page, 'board-fr');

      // Pickup: 2 000 paid at intake, 1 000 handed over now.
      await card(page, 'TR-0001').getByTestId('next-step').click();
      const pickup = page.getByRole('dialog', { name: 'Remise au client' });
      await pickup.getByText(`Le client a-t-il payé le reste (6${NBSP}500 DA) ?`).waitFor();
      await pickup.getByRole('button', { name: 'Non, pas en totalité' }).click();
      await pickup.locator('[name=pickupReceived]').fill('1 000');
      await pickup.getByRole('button', { name: 'Encaisser et remettre' }).click();
      await card(page, 'TR-0001').waitFor({ state: 'detached' });
      let now = (await program.api(`/repairs/${created.id}`)).body;
      assert.equal(now.status, 'PICKED_UP');
      assert.equal(now.amountPaid, 3000);

      // Found in the history by phone digits with a space.
      await page.getByRole('link', { name: 'Historique' }).click();
      const list = page.getByTestId('repair-list');
      await list.getByTestId('repair-row').first().waitFor();
      await list.locator('[name=q]').fill('23 45');
      await page.waitForResponse((r) => r.url().includes('/api/repairs?') && r.url().includes('q=23+45'));
      const row = list.getByTestId('repair-row').filter({ hasText: 'TR-0001' });
      await row.waitFor();
      assert.equal(await list.getByTestId('repair-row').count(), 1);
      assert.ok((await row.textContent()).includes('0551 23 45 67'));

      // The drawer: the price emptied.
      await row.click();
      const drawer = page.getByRole('dialog').filter({ has: page.getByTestId('details-card') });
      await drawer.getByTestId('details-card').getByText('Amine').waitFor();
      await drawer.getByTestId('details-card').getByRole('button', { name: 'Modifier' }).click();
      await drawer.locator('[name=price]').fill('');
      const patch = page.waitForRequest((r) => r.method() === 'PATCH' && r.url().endsWith(`/api/repairs/${created.id}`));
      await drawer.getByRole('button', { name: 'Enregistrer' }).click();
      assert.equal((await patch).postDataJSON().price, null);
      await toast(page, 'Modifications enregistrées');
      now = (await program.api(`/repairs/${created.id}`)).body;
      assert.equal(now.price, null);

      // A cost added and removed.
      const finance = drawer.getByTestId('finance-card');
      await finance.locator('[name=costType]').selectOption('OTHER');
      await finance.locator('[name=costLabel]').fill('Transport');
      await finance.locator('[name=costAmount]').fill('500');
      await finance.locator('[name=costAmount]').press('Enter');
      const costRow = finance.getByTestId('cost-row').filter({ hasText: 'Transport' });
      await costRow.waitFor();
      assert.equal((await program.api(`/repairs/${created.id}`)).body.otherCost, 500);
      await costRow.getByRole('button').click();
      await costRow.waitFor({ state: 'detached' });
      assert.equal((await program.api(`/repairs/${created.id}`)).body.otherCost, 0);

      // A payment added and removed.
      const paymentRows = finance.getByTestId('payment-row');
      const paymentsBefore = await paymentRows.count();
      await finance.locator('[name=paymentAmount]').fill('1 000');
      await finance.getByRole('button', { name: 'Encaisser', exact: true }).click();
      const addedRow = paymentRows.nth(paymentsBefore);
      await addedRow.filter({ hasText: `+1${NBSP}000 DA` }).waitFor();
      now = (await program.api(`/repairs/${created.id}`)).body;
      assert.equal(now.payments.length, paymentsBefore + 1);
      assert.equal(now.amountPaid, 4000);
      await screenshot(page, 'drawer-fr');
      await addedRow.getByRole('button').click();
      await page.waitForFunction((n) => document.querySelectorAll('[data-testid="payment-row"]').length === n, paymentsBefore);
      assert.equal((await program.api(`/repairs/${created.id}`)).body.amountPaid, 3000);

      // Deleted after the confirmation.
      page.once('dialog', (d) => d.accept());
      await drawer.getByRole('button', { name: 'Supprimer' }).last().click();
      await toast(page, 'Dossier supprimé');
      await list.getByTestId('repair-row').filter({ hasText: 'TR-0001' }).waitFor({ state: 'detached' });
      assert.equal((await program.api('/repairs?period=all')).body.total, 0);
      assert.deepEqual(page.errors ?? [], []);
    } catch (e) {
      if (page) await screenshot(page, 'failure-repair-life');
      throw e;
    } finally {
      await program.stop();
    }
  });
});

describe('repair screens', () => {
  it('the deposit ticket prints once from a hidden frame of the page, opening no window, with a customer named "<b>" as text in a 72 mm document', async () => {
    const program = await startReadyProgram();
    try {
      await program.api('/store/profile', { method: 'PATCH', body: { storeName: 'Atelier & Co', phone: '0550 00 00 00', showQuoteToCustomer: true } });
      const [made] = await createRepairs(program, 1, () => ({ customerName: '<b>', deviceModel: 'Galaxy "S21"', price: 8500 }));
      const page = await openPage(browser, `${program.url}#/historique`);
      const popups = [];
      page.context().on('page', (p) => popups.push(p.url()));
      // A real print dialog would hold the test. Each print records what the
      // printed document holds, then ends as a browser's dialog does.
      await page.context().addInitScript(() => {
        window.print = () => {
          (window.top.printed ??= []).push({
            framed: window !== window.top,
            title: document.title,
            bold: document.body.querySelectorAll('b').length,
            text: document.body.innerText,
            dir: document.documentElement.dir,
            width: getComputedStyle(document.body).width,
          });
          window.dispatchEvent(new Event('afterprint'));
        };
      });
      await page.getByTestId('repair-row').first().click();
      const button = page.getByRole('button', { name: 'Imprimer le ticket' });
      const ticketFrames = () => page.locator('iframe[data-deposit-ticket]').count();
      for (const round of [1, 2]) {
        await button.click();
        await page.waitForFunction((n) => window.printed?.length === n, round);
        // Gone once printed: repeated prints leave no frames behind.
        await page.waitForFunction(() => !document.querySelector('iframe[data-deposit-ticket]'));
      }
      assert.equal(await ticketFrames(), 0);
      const printed = await page.evaluate(() => window.printed);
      assert.equal(printed.length, 2, 'one print a click');
      const [doc] = printed;
      assert.deepEqual(printed[1], doc);
      assert.equal(doc.framed, true, 'printed from a frame of the page');
      assert.equal(doc.title, made.reference);
      assert.ok(doc.text.includes(made.reference), doc.text);
      assert.equal(doc.bold, 0);
      assert.ok(doc.text.includes('<b>'), doc.text);
      assert.ok(doc.text.includes('Galaxy "S21"'));
      assert.ok(doc.text.includes('Ticket de dépôt'));
      assert.ok(doc.text.includes('Norvane Software'));
      assert.ok(doc.text.includes(`8${NBSP}500 DA`) || doc.text.includes('8 500 DA'), doc.text);
      assert.equal(doc.dir, 'ltr');
      assert.ok(Math.abs(parseFloat(doc.width) - 272) < 3, doc.width); // 72 mm at 96 dpi
      assert.deepEqual(popups, [], 'no window opened');
      assert.deepEqual(page.errors ?? [], []);
    } finally {
      await program.stop();
    }
  });

  it('26 matching repairs give 2 pages and a filter change returns to page 1', async () => {
    const program = await startReadyProgram();
    try {
      await createRepairs(program, 26);
      const page = await openPage(browser, `${program.url}#/historique`);
      const list = page.getByTestId('repair-list');
      await list.getByTestId('repair-row').first().waitFor();
      assert.equal(await list.getByTestId('repair-row').count(), 25);
      const pager = page.getByTestId('pager-text');
      assert.equal((await pager.textContent()).replace(/\s+/g, ' '), 'Page 1 sur 2 · 26');
      await page.getByRole('button', { name: 'Suivant' }).click();
      await page.waitForFunction(() => document.querySelector('[data-testid="pager-text"]')?.textContent.replace(/\s+/g, ' ') === 'Page 2 sur 2 · 26');
      await page.waitForFunction(() => document.querySelectorAll('[data-testid="repair-row"]').length === 1);
      const request = page.waitForRequest((r) => r.url().includes('/api/repairs?') && r.url().includes('filter=deposited'));
      await list.getByRole('button', { name: 'Déposés' }).click();
      assert.match((await request).url(), /[?&]page=1(&|$)/);
      await page.waitForFunction(() => document.querySelector('[data-testid="pager-text"]')?.textContent.replace(/\s+/g, ' ') === 'Page 1 sur 2 · 26');
    } finally {
      await program.stop();
    }
  });

  it('an export of 350 matches holds the header and the first 200 rows, with the BOM and ";"', async () => {
    const program = await startReadyProgram();
    try {
      await createRepairs(program, 350, (i) => ({ price: 1000 + i, issue2: i === 0 ? 'Batterie' : undefined }));
      const page = await openPage(browser, `${program.url}#/historique`);
      await page.getByTestId('repair-row').first().waitFor();
      const download = page.waitForEvent('download');
      await page.getByTestId('export').click();
      const file = await download;
      assert.match(file.suggestedFilename(), /^reparations-week-\d{4}-\d{2}-\d{2}\.csv$/);
      const bytes = readFileSync(await file.path());
      assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
      const lines = bytes.toString('utf8').slice(1).split('\r\n');
      assert.equal(lines.length, 201);
      assert.equal(lines[0], 'Référence;Date;Téléphone;Client;Modèle;Panne;Réparateur;Pièce(s) changée(s);Prix réparation;Coût pièces;Versé;Reste;Bénéfice;Statut;IMEI / N° de série');
      assert.ok(lines.slice(1).every((l) => l.split(';').length === 15));
      assert.ok(lines.slice(1).every((l) => l.endsWith(';Déposé;')), 'no IMEI taken');
    } finally {
      await program.stop();
    }
  });

  it('an exported text that a spreadsheet would run as a formula starts with an apostrophe; a negative margin stays a number', async () => {
    const program = await startReadyProgram();
    try {
      const [made] = await createRepairs(program, 1, () => ({
        customerName: '=HYPERLINK("http://x","y")', deviceModel: '@Model', price: 1000, partCost: 1500,
      }));
      assert.ok(made.margin < 0, JSON.stringify(made));
      const page = await openPage(browser, `${program.url}#/historique`);
      await page.getByTestId('repair-row').first().waitFor();
      const download = page.waitForEvent('download');
      await page.getByTestId('export').click();
      const file = await download;
      const lines = readFileSync(await file.path(), 'utf8').replace(/^\uFEFF/, '').split('\r\n');
      const cells = lines.find((l) => l.startsWith(`${made.reference};`)).split(';');
      assert.equal(cells[3], '"\'=HYPERLINK(""http://x"",""y"")"');
      assert.equal(cells[4], "'@Model");
      assert.equal(cells[12], String(made.margin));
    } finally {
      await program.stop();
    }
  });

  it('a card marked "PICKED_UP" from the menu leaves the board', async () => {
    const program = await startReadyProgram();
    try {
      const [made] = await createRepairs(program, 2);
      const page = await openPage(browser, `${program.url}#/reparations`);
      await card(page, made.reference).waitFor();
      await card(page, made.reference).getByRole('button', { name: 'Changer le statut' }).click();
      await page.getByRole('menuitem', { name: 'Récupéré par le client' }).click();
      await card(page, made.reference).waitFor({ state: 'detached' });
      assert.equal(await page.getByTestId('board-card').count(), 1);
      assert.equal((await program.api(`/repairs/${made.id}`)).body.status, 'PICKED_UP');
    } finally {
      await program.stop();
    }
  });

  it('the drawer reads right to left in Arabic', async () => {
    const program = await startReadyProgram();
    try {
      await program.api('/store/profile', { method: 'PATCH', body: { storeName: 'محل الأمل' } });
      await createRepairs(program, 1, () => ({ customerName: 'أمين', price: 8500, deposit: 2000, partCost: 3800, partLabel: 'شاشة' }));
      const page = await openPage(browser, `${program.url}#/historique`, { width: 1366, height: 1000 });
      await page.evaluate(() => localStorage.setItem('norvane.lang', 'ar'));
      await page.reload();
      await page.getByTestId('repair-row').first().click();
      const details = page.getByTestId('details-card');
      await details.getByText('أمين').waitFor();
      const drawerBox = await page.getByTestId('finance-card').boundingBox();
      assert.ok(drawerBox.x < 200, `the drawer opens on the left in Arabic (x ${drawerBox.x})`);
      assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('[data-testid="details-card"]')).direction), 'rtl');
      await page.waitForTimeout(300);
      await screenshot(page, 'drawer-ar');
    } finally {
      await program.stop();
    }
  });
});
