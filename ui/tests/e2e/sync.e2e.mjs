import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, startFakeCloud, startReadyProgram } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const bannerText = (page) => page.getByTestId('sync-banner').textContent();
async function bannerMatches(page, pattern) {
  await page.waitForFunction(
    (source) => new RegExp(source).test(document.querySelector('[data-testid="sync-banner"]')?.textContent ?? ''),
    pattern.source,
    { timeout: 25000 },
  );
}

describe('sync banner and connection line', () => {
  it('follow the worker: up to date, offline with the pending count, up to date again with the time', async () => {
    const cloud = await startFakeCloud();
    const program = await startReadyProgram({ env: { NORVANE_SERVER: cloud.url, NORVANE_TOKEN: 'e2e-token' } });
    try {
      const page = await openPage(browser, program.url);
      await bannerMatches(page, /^À jour — toutes les données sont sur le serveur\./);
      assert.equal((await page.getByTestId('connection').textContent()).trim(), 'En ligne');

      cloud.reply = { status: 503, body: () => ({ ok: false }) };
      await program.api('/store/profile', { method: 'PATCH', body: { storeName: 'Hors réseau' } });
      await bannerMatches(page, /^Hors ligne — données enregistrées sur ce PC · \d+ en attente$/);
      await page.getByTestId('connection').filter({ hasText: 'Hors ligne' }).waitFor({ timeout: 20000 });

      cloud.reply = { status: 200, body: (n) => ({ ok: true, accepted: n }) };
      await program.api('/store/profile', { method: 'PATCH', body: { storeName: 'De retour' } });
      await bannerMatches(page, /^À jour — toutes les données sont sur le serveur\. · \d{2}:\d{2}$/);
      assert.ok(cloud.requests.some((r) => r.path === '/api/software/sync'));
      assert.match(await bannerText(page), / · \d{2}:\d{2}$/);
    } finally {
      await program.stop();
      await cloud.stop();
    }
  });
});
