import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { launchBrowser, openPage, screenshot, startReadyProgram } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const HOUR = 3600 * 1000;
// Noon in the shop's zone (UTC+1) `daysAgo` days back, as the interface would send it.
function shopNoon(daysAgo) {
  const now = new Date(Date.now() + HOUR);
  const d = new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), now.getUTCDate() - daysAgo, 11, 0, 0));
  // Today's noon may still be ahead: an action time must not lie in the future.
  return (d.getTime() > Date.now() ? new Date(Date.now() - 60 * 1000) : d).toISOString().replace(/\.\d{3}Z$/, 'Z');
}

// A week of activity: yesterday has more deposits than today, nothing failed
// yesterday and today's margin has no previous value to compare with.
async function seedWeek(program) {
  const plan = [
    { daysAgo: 0, price: 5000, cost: 1500, done: true },
    { daysAgo: 0, price: 3000, notRepaired: true },
    { daysAgo: 1, price: 4000 },
    { daysAgo: 1, price: 2000 },
    { daysAgo: 1, price: 2500 },
    { daysAgo: 3, price: 6000, cost: 2000, done: true, doneDaysAgo: 2 },
    { daysAgo: 5, price: 8000, done: true, doneDaysAgo: 4 },
    { daysAgo: 6 },
  ];
  for (const [i, p] of plan.entries()) {
    const at = shopNoon(p.daysAgo);
    const r = await program.api('/repairs', {
      method: 'POST',
      body: {
        deviceModel: `Phone ${i}`, issue: 'Écran', technicianName: 'Karim', customerName: `Client ${i}`,
        customerPhone: `05510000${String(i).padStart(2, '0')}`, price: p.price, at,
        ...(p.cost ? { partCost: p.cost, partLabel: 'Écran' } : {}),
      },
    });
    assert.equal(r.status, 201, JSON.stringify(r.body));
    if (p.done) {
      const when = shopNoon(p.doneDaysAgo ?? p.daysAgo);
      await program.api(`/repairs/${r.body.id}/status`, { method: 'POST', body: { status: 'COMPLETED', at: when } });
      await program.api(`/repairs/${r.body.id}/payments`, { method: 'POST', body: { amount: p.price, at: when } });
    }
    if (p.notRepaired) {
      await program.api(`/repairs/${r.body.id}/status`, { method: 'POST', body: { status: 'NOT_REPAIRED', reason: 'Pièce indisponible', at } });
    }
  }
}

// The colour of a difference line's figure as [r, g, b], whatever notation the
// style sheet used.
function toRgb(el) {
  const canvas = document.createElement('canvas');
  canvas.width = 1;
  canvas.height = 1;
  const ctx = canvas.getContext('2d');
  ctx.fillStyle = getComputedStyle(el.firstElementChild).color;
  ctx.fillRect(0, 0, 1, 1);
  return Array.from(ctx.getImageData(0, 0, 1, 1).data.slice(0, 3));
}

const digits = (text) => text.replace(/[^\d-]/g, '');

describe('dashboard', () => {
  it('shows the figures of the document, the difference lines and a hidden null margin delta', async () => {
    const program = await startReadyProgram();
    try {
      await seedWeek(program);
      const doc = (await program.api('/store/dashboard?period=today')).body;
      assert.equal(doc.deltas.margin, null, 'the seed gives today a margin with nothing before it');
      const page = await openPage(browser, program.url);
      await page.getByTestId('card-deposited').waitFor();

      const card = (id) => page.getByTestId(id);
      assert.ok((await card('card-deposited').textContent()).includes(String(doc.totals.deposited)));
      assert.ok((await card('card-completed').textContent()).includes(String(doc.totals.completed)));
      assert.ok((await card('card-open').textContent()).includes(String(doc.snapshot.open)));
      assert.ok((await card('card-notRepaired').textContent()).includes(String(doc.totals.notRepaired)));

      // Deposits: 2 today against 3 yesterday; not repaired: 1 against 0 (inverted colours).
      const diff = async (id) => {
        const el = card(id).getByTestId('diff');
        return { text: (await el.textContent()).replace(/\s+/g, ' ').trim(), good: await el.getAttribute('data-good') };
      };
      assert.deepEqual(await diff('card-deposited'), { text: `▼ ${doc.diffs.deposited} vs hier`, good: 'false' });
      assert.equal(doc.diffs.deposited, -1);
      assert.deepEqual(await diff('card-notRepaired'), { text: '▲ +1 vs hier', good: 'false' });
      assert.deepEqual(await diff('card-completed'), { text: `▲ +${doc.diffs.completed} vs hier`, good: 'true' });
      const red = await card('card-deposited').getByTestId('diff').evaluate(toRgb);
      const green = await card('card-completed').getByTestId('diff').evaluate(toRgb);
      assert.notEqual(red, green);
      assert.ok(red[0] > red[1] + 60, `red ${red}`);
      assert.ok(green[1] > green[0] + 60, `green ${green}`);
      assert.equal(await page.getByTestId('margin-delta').count(), 0);

      const balance = await card('card-balance').textContent();
      assert.ok(digits(balance).includes(String(doc.totals.revenue)), balance);
      assert.equal(await page.getByTestId('latest-item').count(), doc.latest.length);
      await page.getByTestId('status-ring').waitFor();
      await page.getByTestId('profit-chart').waitFor();

      // Another period: the labels change and the figures follow the document.
      const last7 = (await program.api('/store/dashboard?period=last7')).body;
      await page.locator('[data-page="dashboard"] select').first().selectOption('last7');
      await page.waitForFunction((n) => document.querySelector('[data-testid="card-deposited"]')?.textContent.includes(String(n)), last7.totals.deposited);
      assert.match(await card('card-completed').getByTestId('diff').textContent(), /vs période préc\./);
      if (last7.deltas.margin !== null) await page.getByTestId('margin-delta').waitFor();

      for (const width of [1366, 1920]) {
        await page.setViewportSize({ width, height: 1000 });
        await page.waitForTimeout(400);
        await screenshot(page, `dashboard-fr-${width}`);
      }
      await page.getByTestId('lang-switch').getByText('ع').click();
      for (const width of [1366, 1920]) {
        await page.setViewportSize({ width, height: 1000 });
        await page.waitForTimeout(400);
        await screenshot(page, `dashboard-ar-${width}`);
      }
    } finally {
      await program.stop();
    }
  });

  it('the custom range starts at today in both inputs and Apply reloads with from and to', async () => {
    const program = await startReadyProgram();
    try {
      const page = await openPage(browser, program.url);
      const select = page.locator('[data-page="dashboard"] select').first();
      await select.waitFor();
      await select.selectOption('custom');
      const from = page.locator('input[aria-label="from"]').first();
      const to = page.locator('input[aria-label="to"]').first();
      const today = await page.evaluate(() => new Intl.DateTimeFormat('en-CA', { timeZone: 'Africa/Algiers' }).format(new Date()));
      assert.equal(await from.inputValue(), today);
      assert.equal(await to.inputValue(), today);
      const yesterday = new Date(Date.parse(`${today}T12:00:00Z`) - 24 * HOUR).toISOString().slice(0, 10);
      await from.fill(yesterday);
      const request = page.waitForRequest((r) => r.url().includes('/api/store/dashboard') && r.url().includes('period=custom'));
      await page.getByRole('button', { name: 'Appliquer' }).first().click();
      const url = new URL((await request).url());
      assert.equal(url.searchParams.get('from'), yesterday);
      assert.equal(url.searchParams.get('to'), today);
    } finally {
      await program.stop();
    }
  });

  it('a custom range of more than 366 days is said under the days and never sent; the server refuses it too', async () => {
    const program = await startReadyProgram();
    try {
      const page = await openPage(browser, program.url);
      const select = page.locator('[data-page="dashboard"] select').first();
      await select.waitFor();
      await select.selectOption('custom');
      const from = page.locator('input[aria-label="from"]').first();
      const today = await page.evaluate(() => new Intl.DateTimeFormat('en-CA', { timeZone: 'Africa/Algiers' }).format(new Date()));
      const daysBefore = (n) => new Date(Date.parse(`${today}T12:00:00Z`) - n * 24 * HOUR).toISOString().slice(0, 10);
      const asked = [];
      page.on('request', (r) => { if (r.url().includes('/api/store/dashboard')) asked.push(new URL(r.url()).searchParams.get('from')); });
      await from.fill(daysBefore(366));
      const error = page.getByTestId('period-error').first();
      await error.waitFor();
      assert.equal(await error.textContent(), 'Période trop longue : 366 jours au maximum.');
      const apply = page.getByRole('button', { name: 'Appliquer' }).first();
      assert.equal(await apply.isDisabled(), true);
      await screenshot(page, 'dashboard-period-too-long');
      await from.fill(daysBefore(365));
      const request = page.waitForRequest((r) => r.url().includes('/api/store/dashboard') && r.url().includes(`from=${daysBefore(365)}`));
      await apply.click();
      await request;
      assert.ok(!asked.includes(daysBefore(366)), asked.join(' '));
      const refused = await program.api(`/store/dashboard?period=custom&from=${daysBefore(366)}&to=${today}`);
      assert.deepEqual(refused, { status: 400, body: { message: 'PERIOD_TOO_LONG', statusCode: 400 } });
    } finally {
      await program.stop();
    }
  });
});

describe('reports', () => {
  it('list the newest day first while the CSV lists the oldest first', async () => {
    const program = await startReadyProgram();
    try {
      await seedWeek(program);
      const doc = (await program.api('/store/dashboard?period=last30')).body;
      const page = await openPage(browser, `${program.url}#/rapports`);
      await page.getByTestId('report-row').first().waitFor();
      const dates = await page.getByTestId('report-row').evaluateAll((rows) => rows.map((r) => r.dataset.date));
      assert.deepEqual(dates, doc.days.map((d) => d.date).reverse());
      assert.ok(digits(await page.getByTestId('tile-revenue').textContent()).includes(String(doc.totals.revenue)));
      await page.getByTestId('money-bars').waitFor();

      const download = page.waitForEvent('download');
      await page.getByTestId('export-finances').click();
      const file = await download;
      assert.match(file.suggestedFilename(), /^finances-\d{4}-\d{2}-\d{2}\.csv$/);
      const lines = readFileSync(await file.path(), 'utf8').replace(/^\uFEFF/, '').split('\r\n');
      assert.equal(lines[0], 'Date;Téléphones déposés;Terminées;Non réparées;Chiffre d\'affaires;Encaissé;Coût des pièces;Autre coût;Bénéfice');
      assert.deepEqual(lines.slice(1).map((l) => l.split(';')[0]), doc.days.map((d) => d.date));
      const withCost = doc.days.find((d) => d.partsCost > 0);
      const row = lines.find((l) => l.startsWith(`${withCost.date};`)).split(';');
      assert.equal(Number(row[6]), withCost.partsCost);
      assert.equal(Number(row[7]), withCost.otherCost);

      for (const lang of ['fr', 'ar']) {
        if (lang === 'ar') await page.getByTestId('lang-switch').getByText('ع').click();
        for (const width of [1366, 1920]) {
          await page.setViewportSize({ width, height: 1000 });
          await page.waitForTimeout(400);
          await screenshot(page, `reports-${lang}-${width}`);
        }
      }
    } finally {
      await program.stop();
    }
  });
});

describe('customers', () => {
  it('26 customers give two pages; a search returns to page 1', async () => {
    const program = await startReadyProgram();
    try {
      for (let i = 0; i < 26; i += 1) {
        await program.api('/repairs', {
          method: 'POST',
          body: { deviceModel: 'Phone', issue: 'Flash', technicianName: 'Karim', customerName: i === 0 ? '' : `Client ${i}`, customerPhone: `06600000${String(i).padStart(2, '0')}` },
        });
      }
      const page = await openPage(browser, `${program.url}#/clients`);
      await page.getByTestId('customer-row').first().waitFor();
      assert.equal(await page.getByTestId('customer-row').count(), 25);
      assert.equal((await page.getByTestId('pager-text').textContent()).replace(/\s+/g, ' '), 'Page 1 sur 2 · 26');
      const firstPage = await page.getByTestId('customer-row').allTextContents();
      await page.getByRole('button', { name: 'Suivant' }).click();
      await page.waitForFunction(() => document.querySelectorAll('[data-testid="customer-row"]').length === 1);
      const all = [...firstPage, ...(await page.getByTestId('customer-row').allTextContents())];
      assert.equal(all.filter((r) => r.includes('Client anonyme')).length, 1, 'the customer without a name');
      // The screen goes back to page 1 at once and sends the search a moment
      // later, so the rows are judged only once its answer is in.
      const response = page.waitForResponse((r) => r.url().includes('/api/store/customers') && r.url().includes('q=Client'));
      await page.locator('[data-page="clients"] input[name=q]').fill('Client');
      assert.match((await response).url(), /[?&]page=1(&|$)/);
      await page.waitForFunction(() => !document.querySelector('[data-testid="pager-text"]'));
      assert.equal(await page.getByTestId('customer-row').count(), 25, '25 matches fit one page');
    } finally {
      await program.stop();
    }
  });
});
