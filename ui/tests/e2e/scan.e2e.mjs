// Scan to open: a reference typed at a barcode scanner's speed and ended by
// Enter opens that repair, from the board's, the history's and the
// customers' search and from the header's field (Ctrl+K, F2), in every form
// a scanner may type it; slow typing keeps each field's own search. The keys
// carry planned time stamps (keys.mjs), so a busy machine types as fast as a
// quiet one; one test types with the machine's own timing.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, screenshot, startReadyProgram } from './harness.mjs';
import { HAND_KEY_MS, scan as scanKeys, typeByHand } from './keys.mjs';
import { SCAN_GAP_MS } from '../../src/widgets/keyBurst.js';

let browser;
let program;
// TR-0001 … TR-0035, "Model 1" … "Model 35", all on the board.
before(async () => {
  browser = await launchBrowser();
  program = await startReadyProgram();
  for (let i = 1; i <= 35; i += 1) {
    const r = await program.api('/repairs', {
      method: 'POST',
      body: { deviceModel: `Model ${i}`, issue: 'Flash', technicianName: 'Karim', customerName: `Client ${i}`, customerPhone: `06600000${String(i).padStart(2, '0')}` },
    });
    assert.equal(r.status, 201, JSON.stringify(r.body));
    assert.equal(r.body.reference, `TR-${String(i).padStart(4, '0')}`);
  }
});
after(async () => {
  await browser?.close();
  await program?.stop();
});

// Every form in which TR-0034 may arrive: as printed, in lower case, the
// number alone, and from a US-layout scanner on an AZERTY PC.
const FORMS = ['TR-0034', 'tr-0034', '0034', '34', 'TR)àà"\''];

// A scanner's keys come a few milliseconds apart, the Enter straight after.
async function scan(page, field, text) {
  await field.focus();
  await scanKeys(page, text);
}

// The search requests a page sends, by their "q".
function searches(page) {
  const seen = [];
  page.on('request', (r) => {
    const u = new URL(r.url());
    if (u.pathname === '/api/repairs') seen.push(u.searchParams.get('q') ?? '');
  });
  return seen;
}

const drawer = (page) => page.getByRole('dialog').filter({ has: page.getByTestId('drawer-model') });

async function expectOpened(page, field, model) {
  await drawer(page).getByTestId('drawer-model').filter({ hasText: new RegExp(`^${model}$`) }).waitFor();
  assert.equal(await field.inputValue(), '', 'the field is emptied');
  await page.keyboard.press('Escape');
  await drawer(page).waitFor({ state: 'detached' });
}

async function withPage(hash, name, body) {
  const page = await openPage(browser, `${program.url}${hash}`);
  try {
    await body(page);
    assert.deepEqual(page.errors ?? [], []);
  } catch (e) {
    await screenshot(page, `failure-scan-${name}`);
    throw e;
  } finally {
    await page.context().close();
  }
}

describe('scan to open', () => {
  it("the board's search opens TR-0034 from each form a scanner types, and empties itself", async () => {
    await withPage('#/reparations', 'board', async (page) => {
      const field = page.locator('[data-page="reparations"] input[name=q]');
      await page.getByTestId('board-card').first().waitFor();
      for (const form of FORMS) {
        await scan(page, field, form);
        await expectOpened(page, field, 'Model 34');
      }
    });
  });

  it('the header field opens it too, reached with Ctrl+K or F2 from any page', async () => {
    await withPage('#/rapports', 'header', async (page) => {
      const field = page.getByTestId('header-search').locator('input[name=find]');
      await field.waitFor();
      for (const [i, form] of FORMS.entries()) {
        await page.locator('main').click({ position: { x: 5, y: 5 } });
        await page.keyboard.press(i % 2 ? 'F2' : 'Control+k');
        await page.waitForFunction(() => document.activeElement?.name === 'find');
        await scanKeys(page, form);
        await expectOpened(page, field, 'Model 34');
      }
    });
  });

  it("a repair changed in the header's drawer shows its change on the page once the drawer closes", async () => {
    await withPage('#/reparations', 'header-change', async (page) => {
      const column = (status) => page.locator(`[data-testid="board-column"][data-status="${status}"]`);
      await column('DEPOSITED').getByTestId('board-card').filter({ hasText: '#TR-0001' }).waitFor();
      await page.keyboard.press('F2');
      await page.waitForFunction(() => document.activeElement?.name === 'find');
      await scanKeys(page, 'TR-0001');
      await drawer(page).getByTestId('drawer-model').filter({ hasText: /^Model 1$/ }).waitFor();
      const moved = page.waitForResponse((r) => r.url().endsWith('/status') && r.ok());
      await drawer(page).getByTestId('status-card').getByRole('button', { name: 'En attente', exact: true }).click();
      await moved;
      await page.keyboard.press('Escape');
      await column('QUEUED').getByTestId('board-card').filter({ hasText: '#TR-0001' }).waitFor();
      assert.equal(await column('DEPOSITED').getByTestId('board-card').filter({ hasText: '#TR-0001' }).count(), 0);
    });
  });

  it("the history's and the customers' searches open a scanned reference", async () => {
    await withPage('#/historique', 'history', async (page) => {
      const field = page.getByTestId('repair-list').locator('input[name=q]');
      await page.getByTestId('repair-row').first().waitFor();
      await scan(page, field, 'TR)àé');
      await expectOpened(page, field, 'Model 2');
      await page.goto(`${program.url}#/clients`);
      const customers = page.locator('[data-page="clients"] input[name=q]');
      await page.getByTestId('customer-row').first().waitFor();
      await scan(page, customers, 'tr-0035');
      await expectOpened(page, customers, 'Model 35');
    });
  });

  it('a reference that matches nothing says so, and no drawer opens', async () => {
    await withPage('#/reparations', 'not-found', async (page) => {
      await page.getByTestId('board-card').first().waitFor();
      const board = page.locator('[data-page="reparations"] input[name=q]');
      const header = page.getByTestId('header-search').locator('input[name=find]');
      for (const [field, form, shown] of [[board, 'TR-0999', 'TR-0999'], [header, 'TR)ç_è-', 'TR-9876'], [header, '999', '0999']]) {
        await scan(page, field, form);
        await page.getByText(`Aucune réparation ne porte la référence ${shown}`).first().waitFor();
        assert.equal(await drawer(page).count(), 0, form);
      }
    });
  });

  // The one test on the machine's own clock: keys sent by page.keyboard are
  // stamped when the browser takes them, as a real keyboard's are. A person's
  // pauses only grow on a busy machine, so that half always runs; a scanner's
  // speed is shown only where this machine types fast enough, which the keys'
  // own time stamps tell before anything is judged.
  it("on the machine's own clock: a person's typing filters, keys at full speed open the repair", async (t) => {
    await withPage('#/reparations', 'real-clock', async (page) => {
      const field = page.locator('[data-page="reparations"] input[name=q]');
      await page.getByTestId('board-card').first().waitFor();
      await page.evaluate(() => {
        window.keyTimes = [];
        window.addEventListener('keydown', (e) => window.keyTimes.push(e.timeStamp), true);
      });
      // The gaps between the key presses the page saw since the last clear.
      const gaps = () => page.evaluate(() => window.keyTimes.slice(1).map((at, i) => at - window.keyTimes[i]));
      const clear = () => page.evaluate(() => { window.keyTimes.length = 0; });
      const cannot = (what, gap) => `this machine delivered ${what} ${Math.round(gap)} ms apart, more than a scanner's `
        + `${SCAN_GAP_MS} ms: the scan on the real clock cannot be shown here (the tests with stamped keys show it)`;

      await field.focus();
      await page.keyboard.type('TR-0034', { delay: HAND_KEY_MS });
      await page.keyboard.press('Enter', { delay: HAND_KEY_MS });
      const slow = await gaps();
      assert.ok(slow.length === 7 && slow.every((g) => g > SCAN_GAP_MS), `a person's keys: ${slow}`);
      await page.waitForFunction(() => {
        const cards = [...document.querySelectorAll('[data-testid="board-card"]')];
        return cards.length === 1 && cards[0].textContent.includes('Model 34');
      });
      assert.equal(await field.inputValue(), 'TR-0034');
      assert.equal(await drawer(page).count(), 0);

      await field.fill('');
      await clear();
      await page.keyboard.type('TR-0034');
      const fast = await gaps();
      assert.equal(fast.length, 6, `the keys seen: ${fast}`);
      if (Math.max(...fast) > SCAN_GAP_MS) {
        t.skip(cannot('keys up to', Math.max(...fast)));
        return;
      }
      await page.keyboard.press('Enter');
      const enter = (await gaps()).at(-1);
      if (enter > SCAN_GAP_MS) {
        t.skip(cannot('the last key and the Enter', enter));
        return;
      }
      await expectOpened(page, field, 'Model 34');
    });
  });

  it("slow typing and Enter keep each field's own search", async () => {
    await withPage('#/reparations', 'slow', async (page) => {
      const seen = searches(page);
      const field = page.locator('[data-page="reparations"] input[name=q]');
      await page.getByTestId('board-card').first().waitFor();
      // The board filters on the text and opens nothing.
      const reply = page.waitForResponse((r) => new URL(r.url()).searchParams.get('q') === 'TR-0034');
      await field.focus();
      await typeByHand(page, 'TR-0034', { enter: true });
      await reply;
      await page.waitForFunction(() => {
        const cards = [...document.querySelectorAll('[data-testid="board-card"]')];
        return cards.length === 1 && cards[0].textContent.includes('Model 34');
      });
      assert.equal(await field.inputValue(), 'TR-0034');
      assert.equal(await drawer(page).count(), 0);
      assert.deepEqual(seen.filter((q) => q.startsWith('-')), [], 'no reference lookup');

      // The history opens an exact reference on Enter, as before, and keeps the text.
      await page.goto(`${program.url}#/historique`);
      const history = page.getByTestId('repair-list').locator('input[name=q]');
      await page.getByTestId('repair-row').first().waitFor();
      await history.focus();
      await typeByHand(page, 'tr-0033', { enter: true });
      await drawer(page).getByTestId('drawer-model').filter({ hasText: /^Model 33$/ }).waitFor();
      assert.equal(await history.inputValue(), 'tr-0033');
      assert.deepEqual(seen.filter((q) => q.startsWith('-')), [], 'no reference lookup');
    });
  });
});
