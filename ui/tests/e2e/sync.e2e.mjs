import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, startFakeCloud, startReadyProgram } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const line = (page, text) => page.getByTestId('connection').filter({ hasText: text }).waitFor({ timeout: 25000 });
const banner = (page, kind) => page.locator(`[data-testid="sync-banner"][data-kind="${kind}"]`).waitFor({ timeout: 25000 });
const noBanner = (page) => page.getByTestId('sync-banner').waitFor({ state: 'detached', timeout: 25000 });
const change = (program, name) => program.api('/store/profile', { method: 'PATCH', body: { storeName: name } });

describe('sync indicators follow the worker', () => {
  it('without a cloud account: a quiet "Données sur ce PC" and no banner', async () => {
    const program = await startReadyProgram();
    try {
      const page = await openPage(browser, program.url);
      // The line and the banner come from the same reply.
      await line(page, 'Données sur ce PC');
      assert.equal(await page.getByTestId('sync-banner').count(), 0);
    } finally {
      await program.stop();
    }
  });

  it('with one: no banner while all is well, a banner while the cloud refuses, gone when it accepts again', async () => {
    const cloud = await startFakeCloud();
    const program = await startReadyProgram({ env: { NORVANE_SERVER: cloud.url, NORVANE_TOKEN: 'e2e-token' } });
    try {
      const page = await openPage(browser, program.url);
      await line(page, 'En ligne');
      assert.equal(await page.getByTestId('sync-banner').count(), 0);

      cloud.reply = { status: 200, body: () => ({ ok: false, error: 'SHOP_SUSPENDED' }) };
      await change(program, 'Refusé');
      await banner(page, 'refused');
      assert.match(await page.getByTestId('sync-banner').textContent(), /refuse les envois \(SHOP_SUSPENDED\)/);

      cloud.reply = { status: 200, body: (n) => ({ ok: true, accepted: n }) };
      await change(program, 'De retour');
      await noBanner(page);
      await line(page, 'En ligne');
      assert.ok(cloud.requests.some((r) => r.path === '/api/software/sync'));
    } finally {
      await program.stop();
      await cloud.stop();
    }
  });

  it('with one that was never reached: offline, and a banner asking to check the connection', async () => {
    const cloud = await startFakeCloud();
    cloud.reply = { status: 503, body: () => ({ ok: false }) };
    const program = await startReadyProgram({ env: { NORVANE_SERVER: cloud.url, NORVANE_TOKEN: 'e2e-token' } });
    try {
      const page = await openPage(browser, program.url);
      await change(program, 'Hors réseau');
      await banner(page, 'stalled');
      await line(page, 'Hors ligne');
      assert.match(await page.getByTestId('sync-banner').textContent(), /^Rien n'a encore pu être envoyé au serveur · \d+ en attente/);
    } finally {
      await program.stop();
      await cloud.stop();
    }
  });
});
