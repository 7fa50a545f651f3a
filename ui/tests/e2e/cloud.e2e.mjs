// A shop and its cloud account, with the real norvane-cloud on a real
// PostgreSQL: the first PC is connected from the settings card with a
// pairing code and its repairs reach the service; a second PC, with an
// empty data folder, recovers the shop from its first-run screen and then
// answers every repair exactly as the first does, and prints the customer's
// tracking address on the deposit ticket.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BarcodeFormat } from '@zxing/library';
import { launchBrowser, openPage, screenshot, startProgram } from './harness.mjs';
import { startCloud, startForwarder, until } from './cloud.mjs';
import { decode, pdfText, printToPdf, raster, stubPrint } from './printouts.mjs';

const SHOP = 'Atelier Bab El Oued';
const TRACKING_CODE = /^[23456789ABCDEFGHJKMNPQRSTUVWXYZ]{21}$/;
// The service's export page; a shop of more records comes back in several.
const EXPORT_PAGE = 500;
// The program finds its service and token where pairing stores them, never in the environment.
const UNPAIRED = { env: { NORVANE_SERVER: '', NORVANE_TOKEN: '' } };

// The first run, whatever screen opens it: a choice to start afresh, or the shop's details at once.
async function throughFirstRun(page, shopName) {
  const start = page.getByRole('button', { name: 'Commencer', exact: true });
  const shop = page.getByTestId('welcome-shop');
  await start.or(shop).first().waitFor();
  if (!(await shop.isVisible())) {
    await start.click();
    await shop.waitFor();
  }
  await shop.locator('input[name="name"]').fill(shopName);
  await shop.locator('input[name="technician1"]').fill('Karim');
  await ((await start.isVisible()) ? start : shop.getByRole('button', { name: 'Suivant' })).click();
  await page.getByTestId('welcome').getByRole('button', { name: 'Suivant' }).click();
  await page.getByTestId('guide').getByRole('button', { name: 'Passer' }).click();
  await page.locator('main [data-page]').waitFor();
}

const accountCard = (page) => page.locator('section').filter({ has: page.getByRole('heading', { name: 'Compte en ligne' }) });

async function ok(program, path, { method = 'POST', body, want = 200 } = {}) {
  const r = await program.api(path, { method, body });
  assert.equal(r.status, want, `${method} ${path}: ${JSON.stringify(r.body)}`);
  return r.body;
}

// Repairs with a life behind them: payments, costs, status changes, notes,
// one taken back, one deleted. Their ids.
async function shopLife(program) {
  const take = (body) => ok(program, '/repairs', { body: { technicianName: 'Karim', ...body }, want: 201 });
  const a = await take({ deviceModel: 'Galaxy A52', issue: 'Batterie', customerName: 'Yacine', customerPhone: '0661 11 22 33',
    price: 4500, deposit: 1000 });
  await ok(program, `/repairs/${a.id}/status`, { body: { status: 'IN_PROGRESS' } });
  await ok(program, `/repairs/${a.id}/costs`, { body: { type: 'PART', label: 'Batterie 5000 mAh', amount: 1800 } });
  await ok(program, `/repairs/${a.id}/status`, { body: { status: 'COMPLETED' } });
  await ok(program, `/repairs/${a.id}/payments`, { body: { amount: 3500, method: 'CASH' } });
  await ok(program, `/repairs/${a.id}/status`, { body: { status: 'PICKED_UP' } });

  const b = await take({ deviceModel: 'Redmi Note 11', issue: 'Écran cassé', issue2: 'Connecteur de charge',
    customerName: 'سارة', customerPhone: '0770 98 76 54', price: 9000, partLabel: 'Écran AMOLED', partCost: 4200 });
  await ok(program, `/repairs/${b.id}/costs`, { body: { type: 'OTHER', label: 'Transport', amount: 300 } });
  await ok(program, `/repairs/${b.id}`, { method: 'PATCH', body: { notes: 'Client rappelé le matin' } });
  const paid = await ok(program, `/repairs/${b.id}/payments`, { body: { amount: 2000, method: 'CASH' } });
  await ok(program, `/repairs/${b.id}/payments/${paid.payments.at(-1).id}`, { method: 'DELETE' });
  await ok(program, `/repairs/${b.id}/status`, { body: { status: 'QUEUED' } });

  const c = await take({ deviceModel: 'iPhone 11', issue: 'Flash', customerName: 'Mourad' });
  await ok(program, `/repairs/${c.id}/status`, { body: { status: 'NOT_REPAIRED', reason: 'Carte mère hors service' } });

  const gone = await take({ deviceModel: 'Nokia 105', issue: 'Clavier', customerName: 'Erreur de saisie' });
  await ok(program, `/repairs/${gone.id}`, { method: 'DELETE' });

  // The newest: the one the second PC prints.
  const d = await take({ deviceModel: 'Galaxy S21', issue: 'Vitre arrière', customerName: 'Élodie',
    customerPhone: '0551 23 45 67', price: 7000, deposit: 2000 });
  return [a.id, b.id, c.id, gone.id, d.id];
}

// Plain intakes, enough to fill more than one page of the export.
async function moreRepairs(program, n) {
  const ids = [];
  for (let i = 0; i < n; i += 10) {
    const batch = await Promise.all(Array.from({ length: Math.min(10, n - i) }, (_, k) => ok(program, '/repairs', {
      body: { technicianName: 'Karim', deviceModel: `Galaxy A${10 + ((i + k) % 60)}`, issue: 'Batterie',
        customerName: `Client ${i + k}`, customerPhone: `0551${String(100000 + i + k)}` },
      want: 201,
    })));
    ids.push(...batch.map((r) => r.id));
  }
  return ids;
}

// Every id the repair list gives, page after page.
async function listedIds(program) {
  const ids = [];
  for (let page = 1; ; page += 1) {
    const { items, total } = await ok(program, `/repairs?period=all&pageSize=500&page=${page}`, { method: 'GET' });
    ids.push(...items.map((r) => r.id));
    if (items.length === 0 || ids.length >= total) return ids.sort();
  }
}

describe('the cloud account', () => {
  let browser;
  let cloud;
  let forwarder;
  let work;
  let shopId;
  let first;
  let second;
  const ids = [];

  before(async () => {
    browser = await launchBrowser();
    work = mkdtempSync(join(tmpdir(), 'norvane-cloud-'));
    // The second PC reaches the service through it, so a page of the export can be held.
    forwarder = await startForwarder(() => cloud.port);
    cloud = await startCloud({ hosts: [forwarder.host] });
    shopId = await cloud.createShop('gerant@bab-el-oued.dz', SHOP);
  });
  after(async () => {
    for (const step of [() => browser?.close(), () => first?.stop(), () => second?.stop(), () => forwarder?.stop(),
      () => cloud?.stop()]) {
      await step()?.catch?.((e) => console.error(e));
    }
    if (work) rmSync(work, { recursive: true, force: true });
  });

  it('is connected from the settings card with a pairing code; the sidebar says so and a repair taken in reaches the service', async () => {
    first = await startProgram(UNPAIRED);
    const page = await openPage(browser, first.url);
    try {
      await throughFirstRun(page, 'Réparation Express');
      const before = await ok(first, '/cloud', { method: 'GET' });
      assert.equal(before.connected, false, JSON.stringify(before));
      await page.getByTestId('connection').waitFor();
      assert.doesNotMatch(await page.getByTestId('connection').textContent(), /Données envoyées à votre compte/);

      await page.goto(`${first.url}#/parametres`);
      const card = accountCard(page);
      // As the owner types it off the service's screen.
      const code = (await cloud.pairingCode(shopId)).toLowerCase();
      await card.getByLabel('Adresse du service').fill(cloud.url);
      await card.getByLabel("Code d'appairage").fill(code);
      await card.getByRole('button', { name: 'Connecter ce PC' }).click();
      await card.getByText(SHOP).first().waitFor();
      await card.getByRole('button', { name: 'Déconnecter' }).waitFor();
      await page.getByTestId('connection').filter({ hasText: 'Données envoyées à votre compte' }).waitFor();
      await screenshot(page, 'cloud-connected');
      const state = await ok(first, '/cloud', { method: 'GET' });
      assert.deepEqual(Object.keys(state), ['connected', 'address', 'shop', 'lastSync', 'pending', 'fromEnvironment']);
      assert.equal(state.connected, true);
      assert.equal(state.address, cloud.url);
      assert.equal(state.shop, SHOP);
      assert.equal(state.fromEnvironment, false);

      // The settings page has no intake button: the dashboard has.
      await page.goto(`${first.url}#/dashboard`);
      await page.getByRole('button', { name: 'Nouvelle réparation' }).first().click();
      const dialog = page.getByRole('dialog');
      await dialog.locator('[name=deviceModel]').fill('iPhone 12');
      await dialog.locator('[name=issue]').fill('Écran cassé');
      await dialog.locator('[name=customerName]').fill('Amine');
      await dialog.locator('[name=customerPhone]').fill('0551 23 45 67');
      await dialog.locator('[name=price]').fill('8 500');
      await dialog.locator('[name=deposit]').fill('2 000');
      await dialog.getByRole('button', { name: 'Créer le dossier' }).click();
      await page.getByRole('status').filter({ hasText: 'Dossier TR-0001 créé' }).first().waitFor();
      const [made] = (await ok(first, '/repairs?period=all', { method: 'GET' })).items;
      ids.push(made.id);
      const view = await ok(first, `/repairs/${made.id}`, { method: 'GET' });
      assert.match(view.trackingCode, TRACKING_CODE);

      const held = await until(async () => (await cloud.records(shopId))
        .find((r) => r.kind === 'repair' && r.localId === made.id), { limit: 60000, what: 'the repair in the service' });
      assert.equal(held.deleted, false);
      assert.equal(held.data.reference, 'TR-0001');
      assert.equal(held.data.customerName, 'Amine');
      assert.equal(held.data.trackingCode, view.trackingCode);
      assert.deepEqual(page.errors ?? [], []);
    } catch (e) {
      await screenshot(page, 'failure-cloud-connect');
      throw e;
    } finally {
      await page.context().close();
    }
  });

  it('is recovered on a second, empty PC from its first-run screen, with a progress bar, view for view; its ticket carries the tracking address', async () => {
    assert.equal(ids.length, 1, 'the first PC was connected by the test before');
    ids.push(...await moreRepairs(first, EXPORT_PAGE + 20));
    ids.push(...await shopLife(first));
    const newest = ids.at(-1);
    await until(async () => {
      const s = await ok(first, '/sync/state', { method: 'GET' });
      return s.pending === 0 && s.online && !s.error;
    }, { limit: 120000, what: 'every change pushed' });
    const records = (await cloud.records(shopId)).length;
    assert.ok(records > EXPORT_PAGE + 1, `${records} records`);

    const code = await cloud.pairingCode(shopId);
    const secondPage = forwarder.hold('/api/software/export', 2);
    second = await startProgram(UNPAIRED);
    const page = await openPage(browser, second.url);
    try {
      await page.getByRole('button', { name: 'Récupérer les données de mon magasin' }).click();
      await page.getByLabel('Adresse du service').fill(forwarder.url);
      const codeField = page.getByLabel("Code d'appairage");
      await codeField.fill(code);
      await codeField.press('Enter');

      // The first page in, the second held on its way: the bar says how far it is, nothing is written yet.
      let held = false;
      secondPage.then(() => { held = true; });
      await until(async () => {
        if (held) return true;
        const s = await second.api('/cloud/recover');
        assert.ok(s.status === 200 && s.body.state !== 'failed' && s.body.state !== 'done', JSON.stringify(s));
        return false;
      }, { limit: 60000, what: 'the second export page asked for' });
      const bar = page.getByRole('progressbar').first();
      await until(async () => await bar.getAttribute('aria-valuenow') === String(EXPORT_PAGE)
        && await bar.getAttribute('aria-valuemax') === String(records), { what: 'the bar at one page' });
      await screenshot(page, 'cloud-recovering');
      const halfway = await ok(second, '/cloud/recover', { method: 'GET' });
      assert.equal(halfway.state, 'running', JSON.stringify(halfway));
      assert.equal(halfway.received, EXPORT_PAGE);
      assert.equal(halfway.total, records);
      assert.equal((await ok(second, '/repairs?period=all', { method: 'GET' })).total, 0);

      forwarder.release();
      const done = await until(async () => {
        const s = await ok(second, '/cloud/recover', { method: 'GET' });
        assert.notEqual(s.state, 'failed', JSON.stringify(s));
        return s.state === 'done' && s;
      }, { limit: 60000, what: 'the recovery done' });
      assert.equal(done.received, records);
      assert.equal(done.total, records);
      assert.equal(done.error, '');
      // The first run is over, and the PC is the shop's now.
      await page.reload();
      await page.locator('main [data-page]').waitFor();
      const account = await ok(second, '/cloud', { method: 'GET' });
      assert.equal(account.connected, true, JSON.stringify(account));
      assert.equal(account.address, forwarder.url);
      assert.equal(account.shop, SHOP);

      // Every repair, the deleted one included, answered the same way by both.
      for (const id of ids) {
        const [mine, theirs] = await Promise.all([first.api(`/repairs/${id}`), second.api(`/repairs/${id}`)]);
        assert.deepEqual(theirs, mine, id);
        if (mine.status === 200) assert.match(mine.body.trackingCode, TRACKING_CODE, id);
      }
      const listed = await listedIds(second);
      assert.deepEqual(listed, await listedIds(first));
      assert.equal(listed.length, ids.length - 1);
      assert.deepEqual(page.errors ?? [], []);
    } catch (e) {
      await screenshot(page, 'failure-cloud-recover');
      throw e;
    } finally {
      forwarder.release();
      await page.context().close();
    }

    // The ticket printed on the second PC: the counter's barcode, and the customer's own link.
    const view = await ok(second, `/repairs/${newest}`, { method: 'GET' });
    const ticketPage = await openPage(browser, `${second.url}#/historique`);
    try {
      await stubPrint(ticketPage);
      await ticketPage.reload();
      // Repairs taken in within one second have no order among themselves: find it by its reference.
      await ticketPage.getByPlaceholder('Rechercher…').fill(view.reference);
      await ticketPage.getByTestId('repair-row').filter({ hasText: view.reference }).click();
      await ticketPage.getByRole('button', { name: 'Imprimer le ticket' }).click();
      await ticketPage.waitForFunction(() => window.printed?.length === 1);
      const [html] = await ticketPage.evaluate(() => window.printed);
      const pdf = await printToPdf(ticketPage.context(), html, work, 'ticket-tracking');
      assert.ok(pdfText(pdf).includes('Suivez votre réparation'), pdfText(pdf));
      const image = raster(pdf, work);
      assert.equal(decode(image, BarcodeFormat.QR_CODE), `${forwarder.url}/s/${view.trackingCode}`);
      assert.equal(decode(image, BarcodeFormat.CODE_128), view.reference);
    } catch (e) {
      await screenshot(ticketPage, 'failure-cloud-ticket');
      throw e;
    } finally {
      await ticketPage.context().close();
    }
  });
});
