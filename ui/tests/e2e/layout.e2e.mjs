// Layout on the shop's two screen sizes, in both languages, measured in the
// real browser: what must stay on screen, uncut and in reading order.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, screenshot, startReadyProgram } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const SIZES = [[1366, 768], [1920, 1080]];
const LANGS = ['fr', 'ar'];
const SHOP = 'Phone Repair Service El Harrach';
const ADDRESS = '12 rue des Frères Bouadou, Alger';

// Two repairs per board column, with long Latin names and full phones.
async function seed(program) {
  await program.api('/store/profile', {
    method: 'PATCH',
    body: { storeName: SHOP, address: ADDRESS, technicians: ['Karim', 'Yacine'] },
  });
  const statuses = ['DEPOSITED', 'QUEUED', 'IN_PROGRESS', 'WAITING_PART', 'COMPLETED'];
  let i = 0;
  for (const status of statuses) {
    for (let k = 0; k < 2; k += 1) {
      const r = await program.api('/repairs', {
        method: 'POST',
        body: {
          deviceModel: `Samsung Galaxy A5${i}`, issue: 'Écran cassé', technicianName: k ? 'Yacine' : 'Karim',
          customerName: `Mohamed Benali ${i}`, customerPhone: `066145789${i}`, price: 12500, partLabel: 'Écran', partCost: 4000,
        },
      });
      assert.equal(r.status, 201, JSON.stringify(r.body));
      if (status !== 'DEPOSITED') {
        const s = await program.api(`/repairs/${r.body.id}/status`, { method: 'POST', body: { status } });
        assert.equal(s.status, 200, JSON.stringify(s.body));
      }
      i += 1;
    }
  }
}

async function go(page, hash) {
  await page.evaluate((h) => { window.location.hash = h; }, hash);
}

const rect = (locator) => locator.evaluate((el) => {
  const r = el.getBoundingClientRect();
  return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width };
});

// Whether an element shows its whole text (nothing cut by overflow).
const uncut = (locator) => locator.evaluate((el) => el.scrollWidth <= el.clientWidth);

async function checkDashboard(page, width) {
  await page.getByTestId('card-deposited').waitFor();
  const ids = ['card-deposited', 'card-completed', 'card-open', 'card-notRepaired'];
  if (width >= 1920) ids.push('card-balance');
  const rects = await Promise.all(ids.map((id) => rect(page.getByTestId(id))));
  for (const [n, r] of rects.entries()) {
    assert.ok(Math.abs(r.top - rects[0].top) < 1, `${ids[n]} is on the first row (${r.top} vs ${rects[0].top})`);
    assert.ok(r.left >= 0 && r.right <= width, `${ids[n]} is within the window`);
  }
  // "Dernières réparations": its lines read whole, not one letter each.
  const latest = page.getByTestId('latest-item').first();
  await latest.waitFor();
  const model = latest.locator('span[dir="auto"]').first();
  assert.ok(await uncut(model), 'the model of a latest repair is not cut');
  assert.ok((await rect(page.getByTestId('latest-card'))).width >= 320, 'the latest repairs card has room');
}

async function checkHistory(page, lang) {
  const row = page.getByTestId('repair-row').first();
  await row.waitFor();
  const scroller = page.getByTestId('repair-table-scroller');
  const box = await rect(scroller);
  const viewport = page.viewportSize();
  const inView = async (where) => {
    for (const id of ['row-reference', 'row-actions']) {
      const r = await rect(row.getByTestId(id));
      assert.ok(r.left >= box.left - 0.5 && r.right <= box.right + 0.5, `${lang} ${where}: ${id} inside the table's box`);
      assert.ok(r.left >= 0 && r.right <= viewport.width, `${lang} ${where}: ${id} inside the window`);
    }
  };
  await inView('at rest');
  // Sideways to the far end: negative in right-to-left, as browsers count it.
  const scrolled = await scroller.evaluate((el) => {
    const far = el.scrollWidth - el.clientWidth;
    el.scrollLeft = getComputedStyle(el).direction === 'rtl' ? -far : far;
    return { far, at: Math.abs(el.scrollLeft) };
  });
  if (scrolled.far > 0) assert.ok(scrolled.at > 0, 'the table scrolled');
  await inView('scrolled to the far end');
  // The header stack leaves room for rows: several within the first screen.
  const rows = await page.getByTestId('repair-row').evaluateAll((trs) => trs.filter((tr) => tr.getBoundingClientRect().bottom <= window.innerHeight).length);
  return rows;
}

async function checkBoard(page, lang, width) {
  await page.getByTestId('board-card').first().waitFor();
  const board = await rect(page.getByTestId('board'));
  const done = page.locator('[data-testid="board-column"][data-status="COMPLETED"]');
  const r = await rect(done);
  if (width >= 1366) {
    assert.ok(r.left >= board.left - 0.5 && r.right <= board.right + 0.5, `${lang} ${width}: "Terminé" is within the board (${JSON.stringify(r)} in ${JSON.stringify(board)})`);
  }
  for (const card of await page.getByTestId('board-card').all()) {
    assert.ok(await uncut(card.getByTestId('card-phone')), `${lang} ${width}: a phone on a card is whole`);
    const phone = await rect(card.getByTestId('card-phone'));
    const c = await rect(card);
    assert.ok(phone.left >= c.left && phone.right <= c.right, 'the phone lies inside its card');
    assert.match(await card.getByTestId('card-customer').textContent(), /^Mohamed Benali \d$/);
  }
}

// Every element of a panel lies within the window sideways, and nothing in
// it is cut; returns the texts that are.
const overflowing = (locator) => locator.evaluate((panel) => {
  const out = [];
  for (const el of panel.querySelectorAll('*')) {
    const r = el.getBoundingClientRect();
    if (r.width === 0 || getComputedStyle(el).overflow === 'visible') continue;
    if (el.scrollWidth > el.clientWidth + 1 && !['INPUT', 'SELECT', 'TEXTAREA'].includes(el.tagName) && el.textContent.trim()) {
      out.push(el.textContent.trim().slice(0, 40));
    }
  }
  const p = panel.getBoundingClientRect();
  if (p.left < -0.5 || p.right > window.innerWidth + 0.5) out.push(`panel ${p.left}..${p.right}`);
  return out;
});

const inWindow = (locator) => locator.evaluate((el) => {
  const r = el.getBoundingClientRect();
  return r.top >= 0 && r.bottom <= window.innerHeight && r.left >= 0 && r.right <= window.innerWidth;
});

async function checkDrawer(page, lang) {
  await page.getByTestId('repair-row').first().click();
  const drawer = page.locator('aside[role="dialog"]');
  await drawer.getByText('0661 45 78 99', { exact: true }).waitFor();
  assert.deepEqual(await overflowing(drawer), [], `${lang}: nothing cut in the drawer`);
  assert.ok(await inWindow(drawer.getByRole('button', { name: lang === 'fr' ? 'Fermer' : 'إغلاق' }).first()), `${lang}: the drawer's close button is on screen`);
  await screenshot(page, `layout-drawer-${lang}-1366`);
  await page.keyboard.press('Escape');
  await drawer.waitFor({ state: 'detached' });
}

async function checkIntake(page, lang) {
  await page.getByRole('button', { name: lang === 'fr' ? 'Nouvelle réparation' : 'تصليح جديد' }).first().click();
  const dialog = page.locator('[role="dialog"]', { has: page.getByTestId('dialog-footer') });
  await dialog.getByTestId('dialog-footer').waitFor();
  assert.deepEqual(await overflowing(dialog), [], `${lang}: nothing cut in the intake dialog`);
  assert.ok(await inWindow(dialog.locator('[data-testid="dialog-footer"] button[type="submit"]')), `${lang}: the intake's submit button is on screen`);
  await screenshot(page, `layout-intake-${lang}-1366`);
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
}

describe('layout at 1366 and 1920 px', () => {
  it('keeps the cards, the table ends and the board on screen in both languages', async () => {
    const program = await startReadyProgram();
    try {
      await seed(program);
      for (const lang of LANGS) {
        const page = await openPage(browser, `${program.url}#/dashboard`, { width: 1366, height: 768 });
        try {
          if (lang === 'ar') {
            await page.getByTestId('lang-switch').getByText('ع').click();
            await page.waitForFunction(() => document.documentElement.dir === 'rtl');
          }
          for (const [width, height] of SIZES) {
            await page.setViewportSize({ width, height });
            await go(page, '#/dashboard');
            await checkDashboard(page, width);
            await screenshot(page, `layout-dashboard-${lang}-${width}`);

            await go(page, '#/reparations');
            await checkBoard(page, lang, width);
            if (width === 1366) await screenshot(page, `layout-board-${lang}-1366`);

            await go(page, '#/historique');
            const rows = await checkHistory(page, lang);
            if (width === 1366) {
              assert.ok(rows >= 7, `${lang}: ${rows} rows on the first screen at 1366×768`);
              await screenshot(page, `layout-history-${lang}-1366-scrolled`);
              await page.getByTestId('repair-table-scroller').evaluate((el) => { el.scrollLeft = 0; });
              await screenshot(page, `layout-history-${lang}-1366`);
              await checkDrawer(page, lang);
              await checkIntake(page, lang);
            }
          }
          assert.deepEqual(page.errors ?? [], []);
        } finally {
          await page.context().close();
        }
      }
    } finally {
      await program.stop();
    }
  });

  it('lays Latin shop text out left to right inside the Arabic interface', async () => {
    const program = await startReadyProgram();
    try {
      await program.api('/store/profile', { method: 'PATCH', body: { storeName: SHOP, address: ADDRESS } });
      const page = await openPage(browser, `${program.url}#/parametres`, { width: 1366, height: 768 });
      try {
        await page.getByTestId('lang-switch').getByText('ع').click();
        await page.waitForFunction(() => document.documentElement.dir === 'rtl');
        const name = page.getByTestId('store-name');
        await name.filter({ hasText: SHOP }).waitFor();
        assert.equal(await name.getAttribute('dir'), 'auto');
        // The name's first letter is on screen at its left end: a cut, if any, falls at its end.
        const start = await name.evaluate((el) => {
          const range = document.createRange();
          range.setStart(el.firstChild, 0);
          range.setEnd(el.firstChild, 1);
          const letter = range.getBoundingClientRect();
          const box = el.getBoundingClientRect();
          return { direction: getComputedStyle(el).direction, inside: letter.left >= box.left - 0.5 && letter.right <= box.right + 0.5 };
        });
        assert.deepEqual(start, { direction: 'ltr', inside: true });

        const address = page.locator('input[name="address"]');
        await address.waitFor();
        assert.equal(await address.inputValue(), ADDRESS);
        assert.equal(await address.getAttribute('dir'), 'auto');
        assert.equal(await address.evaluate((el) => getComputedStyle(el).direction), 'ltr', '"12 rue…" starts with its number');

        const about = page.getByTestId('about-version');
        await about.filter({ hasText: /v\d/ }).waitFor();
        // "Norvane Software" then its version, in that order on screen.
        const order = await about.evaluate((el) => {
          const name = el.querySelector('b').getBoundingClientRect();
          const range = document.createRange();
          range.selectNodeContents(el.lastChild);
          return { text: el.textContent, nameFirst: name.right <= range.getBoundingClientRect().left + 0.5 };
        });
        assert.match(order.text, /^Norvane Software v\d+\.\d+\.\d+/);
        assert.equal(order.nameFirst, true);
        assert.deepEqual(page.errors ?? [], []);
      } finally {
        await page.context().close();
      }
    } finally {
      await program.stop();
    }
  });
});
