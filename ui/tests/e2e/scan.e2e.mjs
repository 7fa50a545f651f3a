// Scan to open: a reference typed at a barcode scanner's speed and ended by
// Enter opens that repair, from the board's, the history's and the
// customers' search and from the header's field (Ctrl+K, F2), in every form
// a scanner may type it; slow typing keeps each field's own search.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, screenshot, startReadyProgram } from './harness.mjs';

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
  await page.keyboard.type(text, { delay: 2 });
  await page.keyboard.press('Enter');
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
        await page.keyboard.type(form, { delay: 2 });
        await page.keyboard.press('Enter');
        await expectOpened(page, field, 'Model 34');
      }
    });
  });

  it("a repair changed in the header's drawer shows its change on the page once the drawer closes", async () => {
    await withPage('#/reparations', 'header-change', async (page) => {
      const column = (status) => page.locator(`[data-testid="board-column"][data-status="${status}"]`);
      await column('DEPOSITED').getByTestId('board-card').filter({ hasText: '#TR-0001' }).waitFor();
      await page.keyboard.press('F2');
      await page.keyboard.type('TR-0001', { delay: 2 });
      await page.keyboard.press('Enter');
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

  it("slow typing and Enter keep each field's own search", async () => {
    await withPage('#/reparations', 'slow', async (page) => {
      const seen = searches(page);
      const field = page.locator('[data-page="reparations"] input[name=q]');
      await page.getByTestId('board-card').first().waitFor();
      // The board filters on the text and opens nothing.
      const reply = page.waitForResponse((r) => new URL(r.url()).searchParams.get('q') === 'TR-0034');
      await field.focus();
      await page.keyboard.type('TR-0034', { delay: 150 });
      await page.keyboard.press('Enter');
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
      await page.keyboard.type('tr-0033', { delay: 150 });
      await page.keyboard.press('Enter');
      await drawer(page).getByTestId('drawer-model').filter({ hasText: /^Model 33$/ }).waitFor();
      assert.equal(await history.inputValue(), 'tr-0033');
      assert.deepEqual(seen.filter((q) => q.startsWith('-')), [], 'no reference lookup');
    });
  });
});
