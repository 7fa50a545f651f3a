import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, screenshot, startReadyProgram } from './harness.mjs';
import { typeByHand } from './keys.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// The intake takes a time from the past seven days only: six days ago is
// never "today", whatever day of the week the test runs on.
const sixDaysAgo = () => new Date(Date.now() - 6 * 86400e3).toISOString().replace(/\.\d+Z$/, 'Z');

async function take(program, body) {
  const r = await program.api('/repairs', { method: 'POST', body: { deviceModel: 'Galaxy A52', issue: 'Flash', technicianName: 'Karim', ...body } });
  assert.equal(r.status, 201, JSON.stringify(r.body));
  return r.body;
}

// The references the list shows once the reply to the list request that
// `act` sends (for the search `text`) has been drawn.
async function shownAfter(page, text, act) {
  const reply = page.waitForResponse((r) => {
    const u = new URL(r.url());
    return u.pathname === '/api/repairs' && (u.searchParams.get('q') ?? '') === text.trim() && !u.searchParams.has('sort');
  });
  await act();
  const body = await (await reply).json();
  const want = body.items.map((r) => r.id);
  await page.waitForFunction(
    (ids) => JSON.stringify([...document.querySelectorAll('[data-testid="repair-row"]')].map((r) => r.dataset.id)) === JSON.stringify(ids),
    want,
  );
  return body.items.map((r) => r.reference).sort();
}

const searchFor = (page, text) => shownAfter(page, text, () => page.getByTestId('repair-list').locator('[name=q]').fill(text));

// The period chips come first (in Arabic the status filters' "all" has the same name).
const pressed = (page, name) => page.getByTestId('repair-list').getByRole('button', { name, exact: true }).first().getAttribute('aria-pressed');

describe('searching the history', () => {
  it('finds older repairs from "today", ignores accents both ways and opens an exact reference on Enter, in French', async () => {
    const program = await startReadyProgram();
    let page;
    try {
      const old = await take(program, { customerName: 'Élodie Benaïssa', customerPhone: '0551234567', issue: 'Écran cassé', at: sixDaysAgo() });
      const recent = await take(program, { customerName: 'Karim', deviceModel: 'Redmi Note 8', issue: 'ecran' });
      page = await openPage(browser, `${program.url}#/historique`);
      const list = page.getByTestId('repair-list');
      await list.getByTestId('repair-row').first().waitFor();
      assert.deepEqual(await shownAfter(page, '', () => list.getByRole('button', { name: "Aujourd'hui" }).click()), [recent.reference]);

      // A name from six days ago, typed without its accents.
      assert.deepEqual(await searchFor(page, 'benaissa'), [old.reference]);
      assert.equal(await pressed(page, "Aujourd'hui"), 'false');
      assert.equal(await pressed(page, 'Tout'), 'true');
      assert.equal(await list.getByTestId('search-all-periods').textContent(), 'Recherche dans toutes les périodes');
      assert.deepEqual(await searchFor(page, '0551 23 45'), [old.reference]);
      // Accented and plain find each other.
      assert.deepEqual(await searchFor(page, 'ecran'), [old.reference, recent.reference].sort());
      assert.deepEqual(await searchFor(page, 'ÉCRAN'), [old.reference, recent.reference].sort());
      await screenshot(page, 'search-all-periods-fr');

      // The box emptied: back to today.
      assert.deepEqual(await searchFor(page, ''), [recent.reference]);
      assert.equal(await pressed(page, "Aujourd'hui"), 'true');
      assert.equal(await list.getByTestId('search-all-periods').count(), 0);

      // An exact reference typed by hand and Enter: its drawer, the text kept
      // (a scanner's burst would empty the field).
      await list.locator('[name=q]').focus();
      await typeByHand(page, old.reference.toLowerCase(), { enter: true });
      const details = page.getByTestId('details-card');
      await details.getByText('Élodie Benaïssa').waitFor();
      assert.equal(await list.locator('[name=q]').inputValue(), old.reference.toLowerCase());

      // The customer directory folds the same way.
      for (const q of ['benaissa', 'BENAÏSSA', 'elodie']) {
        const r = await program.api(`/store/customers?q=${encodeURIComponent(q)}`);
        assert.deepEqual(r.body.items.map((c) => c.name), ['Élodie Benaïssa'], q);
      }
      assert.deepEqual(page.errors ?? [], []);
    } catch (e) {
      if (page) await screenshot(page, 'failure-search-fr');
      throw e;
    } finally {
      await program.stop();
    }
  });

  it('finds Arabic names with or without harakat and tatweel, right to left, in Arabic', async () => {
    const program = await startReadyProgram();
    let page;
    try {
      const marked = await take(program, { customerName: 'مُحَمَّد الأَمِين', issue: 'شاشة', at: sixDaysAgo() });
      const plain = await take(program, { customerName: 'فاطمة', issue: 'بطارية', at: sixDaysAgo() });
      const today = await take(program, { customerName: 'كريم', issue: 'شحن' });
      page = await openPage(browser, `${program.url}#/historique`);
      await page.evaluate(() => localStorage.setItem('norvane.lang', 'ar'));
      await page.reload();
      const list = page.getByTestId('repair-list');
      await list.getByTestId('repair-row').first().waitFor();
      assert.deepEqual(await shownAfter(page, '', () => list.getByRole('button', { name: 'اليوم' }).click()), [today.reference]);

      const cases = [
        ['محمد', [marked.reference]],
        ['مُحَمَّد', [marked.reference]],
        ['مـحـمـد الأمين', [marked.reference]],
        ['فَاطِمَة', [plain.reference]],
        ['فاطـمة', [plain.reference]],
        ['فاطمه', [plain.reference]],          // ta marbuta typed as ha
        ['محمد الامين', [marked.reference]],   // alef without its hamza
      ];
      for (const [q, want] of cases) assert.deepEqual(await searchFor(page, q), want, q);
      assert.equal(await pressed(page, 'الكل'), 'true');
      assert.equal(await list.getByTestId('search-all-periods').textContent(), 'البحث في كل الفترات');
      assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('[data-testid="repair-list"]')).direction), 'rtl');
      await screenshot(page, 'search-all-periods-ar');

      assert.deepEqual(await searchFor(page, ''), [today.reference]);
      assert.equal(await pressed(page, 'اليوم'), 'true');

      await list.locator('[name=q]').focus();
      await typeByHand(page, `#${marked.reference}`, { enter: true });
      await page.getByTestId('details-card').getByText('مُحَمَّد الأَمِين').waitFor();
      assert.equal(await list.locator('[name=q]').inputValue(), `#${marked.reference}`);
      assert.deepEqual(page.errors ?? [], []);
    } catch (e) {
      if (page) await screenshot(page, 'failure-search-ar');
      throw e;
    } finally {
      await program.stop();
    }
  });
});
