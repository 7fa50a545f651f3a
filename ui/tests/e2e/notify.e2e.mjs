// Telling the customer through the real program: the message and its exact
// WhatsApp and SMS links for each status and language, the notified mark,
// the mark of a ready repair nobody told, the template editor, and the
// customer's page reached from the directory and from the intake dialog.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, startReadyProgram } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const NBSP = '\u00A0';
const DAY = 86400 * 1000;
// Percent-encoding of every byte but A-Z a-z 0-9 - . _ ~, as the links carry text.
const enc = (s) => encodeURIComponent(s).replace(/[!'()*]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`);
const iso = (ms) => new Date(ms).toISOString().replace(/\.\d{3}Z$/, 'Z');

// Links with a target of their own go to the system's programs: here each is
// recorded instead, and no window may open.
async function recordLinks(page) {
  await page.context().addInitScript(() => {
    document.addEventListener('click', (e) => {
      const a = e.target instanceof Element ? e.target.closest('a[target="_blank"]') : null;
      if (!a) return;
      e.preventDefault();
      (window.opened ??= []).push(a.getAttribute('href'));
    }, true);
  });
  const popups = [];
  page.context().on('page', (p) => popups.push(p.url()));
  return popups;
}

async function take(program, body) {
  const r = await program.api('/repairs', {
    method: 'POST',
    body: { deviceModel: 'iPhone 12', issue: 'Écran', technicianName: 'Karim', ...body },
  });
  assert.equal(r.status, 201, JSON.stringify(r.body));
  return r.body;
}

async function setStatus(program, id, status, at) {
  const r = await program.api(`/repairs/${id}/status`, { method: 'POST', body: { status, ...(at ? { at } : {}) } });
  assert.equal(r.status, 200, JSON.stringify(r.body));
  return r.body;
}

const SHOP = { storeName: 'Atelier Oran', phone: '0550 11 22 33', openingHours: '9h-19h' };
const MESSAGES = {
  COMPLETED: {
    fr: `Bonjour Amine, votre iPhone 12 est prêt. Vous pouvez venir le récupérer avec le ticket TR-0001. Reste à payer : 7${NBSP}500 DA.\nAtelier Oran 0550 11 22 33\n9h-19h`,
    ar: `مرحبا Amine، جهازك iPhone 12 جاهز. يمكنك المجيء لاستلامه بالوصل TR-0001. الباقي للدفع: 7${NBSP}500 د.ج.\nAtelier Oran 0550 11 22 33\n9h-19h`,
  },
  NOT_REPAIRED: {
    fr: "Bonjour Amine, nous n'avons pas pu réparer votre iPhone 12 (ticket TR-0001). Vous pouvez venir le récupérer.\nAtelier Oran 0550 11 22 33\n9h-19h",
    ar: 'مرحبا Amine، للأسف لم نتمكن من تصليح جهازك iPhone 12 (الوصل TR-0001). يمكنك المجيء لاستلامه.\nAtelier Oran 0550 11 22 33\n9h-19h',
  },
};
const NOTIFIED = { fr: "Prévenu à l'instant", ar: 'تم الإعلام الآن' };

describe('telling the customer', () => {
  for (const status of ['COMPLETED', 'NOT_REPAIRED']) {
    for (const lang of ['fr', 'ar']) {
      for (const channel of ['whatsapp', 'sms']) {
        it(`${status}, ${lang}, ${channel}: the drawer offers the exact link, and choosing it records the channel`, async () => {
          const program = await startReadyProgram();
          try {
            await program.api('/store/profile', { method: 'PATCH', body: SHOP });
            const made = await take(program, { customerName: 'Amine', customerPhone: '0551 23 45 67', price: 8500, deposit: 1000, customerLanguage: lang });
            await setStatus(program, made.id, status);
            const page = await openPage(browser, `${program.url}#/historique`);
            const popups = await recordLinks(page);
            // The interface stays French: the message follows the customer's language.
            await page.reload();
            await page.getByTestId('repair-row').first().click();
            const card = page.getByTestId('status-card');
            await card.getByTestId('notify-button').click();
            const menu = page.getByTestId('notify-menu');
            const text = MESSAGES[status][lang];
            await menu.getByTestId('notify-text').filter({ hasText: 'Amine' }).waitFor();
            assert.equal(await menu.getByTestId('notify-text').textContent(), text);
            const links = {
              whatsapp: `https://wa.me/213551234567?text=${enc(text)}`,
              sms: `sms:+213551234567?body=${enc(text)}`,
            };
            for (const c of ['whatsapp', 'sms']) {
              assert.equal(await menu.locator(`a[data-channel="${c}"]`).getAttribute('href'), links[c], c);
            }
            await menu.locator(`a[data-channel="${channel}"]`).click();
            await card.getByTestId('notified-mark').filter({ hasText: NOTIFIED.fr }).waitFor();
            assert.deepEqual(await page.evaluate(() => window.opened), [links[channel]]);
            const stored = (await program.api(`/repairs/${made.id}`)).body;
            assert.equal(stored.status, status, 'no status change');
            assert.ok(stored.notifiedAt, 'notifiedAt set');
            assert.equal(stored.history.at(-1).note, channel === 'sms' ? 'Client prévenu par SMS' : 'Client prévenu par WhatsApp');
            await page.getByTestId('history-card').getByText('Client prévenu', { exact: true }).waitFor();
            assert.deepEqual(popups, [], 'no window opened');
            assert.deepEqual(page.errors ?? [], []);
          } finally {
            await program.stop();
          }
        });
      }
    }
  }

  it('the choice is disabled with its reason for a phone that is not one, and for nothing to tell', async () => {
    const program = await startReadyProgram();
    try {
      const bad = await take(program, { customerPhone: '12 34', deviceModel: 'Bad phone' });
      await setStatus(program, bad.id, 'COMPLETED');
      await take(program, { customerPhone: '0551234567', deviceModel: 'Open one' });
      const page = await openPage(browser, `${program.url}#/historique`);
      for (const [model, reason] of [['Bad phone', "Ce numéro n'est pas un numéro de téléphone valide."],
        ['Open one', 'Rien à annoncer : un message part quand la réparation est terminée ou non réparable.']]) {
        await page.getByTestId('repair-row').filter({ hasText: model }).click();
        const card = page.getByTestId('status-card');
        assert.equal(await card.getByTestId('notify-button').isDisabled(), true, model);
        assert.equal(await card.getByTestId('notify-reason').textContent(), reason);
        await page.keyboard.press('Escape');
        await card.waitFor({ state: 'detached' });
      }
    } finally {
      await program.stop();
    }
  });

  it('a repair ready for 3 days and not told is marked on the board and the dashboard, until the customer is told from the card', async () => {
    const program = await startReadyProgram();
    try {
      const now = Date.now();
      const late = await take(program, { customerName: 'Amine', customerPhone: '0551234567', deviceModel: 'Late one', at: iso(now - 5 * DAY) });
      await setStatus(program, late.id, 'COMPLETED', iso(now - 4 * DAY));
      const fresh = await take(program, { customerPhone: '0661234567', deviceModel: 'Fresh one' });
      await setStatus(program, fresh.id, 'COMPLETED');
      const page = await openPage(browser, `${program.url}#/dashboard`);
      const popups = await recordLinks(page);
      await page.reload();
      const line = (model) => page.getByTestId('latest-item').filter({ hasText: model });
      await line('Late one').getByTestId('overdue-mark').filter({ hasText: 'Prêt depuis 4 j' }).waitFor();
      assert.equal(await line('Fresh one').getByTestId('overdue-mark').count(), 0);

      await page.goto(`${program.url}#/reparations`);
      const card = (model) => page.getByTestId('board-card').filter({ hasText: model });
      await card('Late one').getByTestId('overdue-mark').waitFor();
      assert.equal(await card('Fresh one').getByTestId('overdue-mark').count(), 0);
      await card('Late one').getByTestId('notify-button').click();
      const menu = page.getByTestId('notify-menu');
      await menu.getByTestId('notify-text').filter({ hasText: 'Late one' }).waitFor();
      await menu.locator('a[data-channel="whatsapp"]').click();
      await card('Late one').getByTestId('notified-mark').filter({ hasText: "Prévenu à l'instant" }).waitFor();
      assert.equal(await card('Late one').getByTestId('overdue-mark').count(), 0);
      // The press on the card's button opened no drawer.
      assert.equal(await page.getByTestId('status-card').count(), 0);
      const opened = await page.evaluate(() => window.opened);
      assert.equal(opened.length, 1);
      assert.ok(opened[0].startsWith('https://wa.me/213551234567?text='), opened[0]);

      await page.goto(`${program.url}#/dashboard`);
      await line('Late one').waitFor();
      assert.equal(await line('Late one').getByTestId('overdue-mark').count(), 0);
      assert.deepEqual(popups, []);
    } finally {
      await program.stop();
    }
  });

  it('the settings page edits a template with a preview, and the message uses it', async () => {
    const program = await startReadyProgram();
    try {
      await program.api('/store/profile', { method: 'PATCH', body: SHOP });
      const made = await take(program, { customerName: 'Amine', customerPhone: '0551234567', price: 3000, customerLanguage: 'ar' });
      await setStatus(program, made.id, 'COMPLETED');
      const page = await openPage(browser, `${program.url}#/parametres`);
      const editor = page.getByTestId('templates-card');
      await editor.getByRole('button', { name: 'Arabe' }).click();
      const area = editor.locator('textarea[name="template"]');
      await area.fill('جاهز {client} {code} ');
      await editor.locator('button[data-placeholder="reste"]').click();
      await editor.getByTestId('template-preview').filter({ hasText: `جاهز Amine {code} 2${NBSP}500 د.ج` }).waitFor();
      await editor.getByTestId('templates-save').click();
      await page.getByText('Modifications enregistrées').first().waitFor();
      const message = (await program.api(`/repairs/${made.id}/message`)).body;
      assert.equal(message.text, `جاهز Amine {code} 3${NBSP}000 د.ج`);
      assert.equal(message.sms, `sms:+213551234567?body=${enc(message.text)}`);
      // Back to the default text.
      await editor.getByRole('button', { name: 'Texte par défaut' }).click();
      await editor.getByTestId('template-preview').filter({ hasText: 'مرحبا Amine' }).waitFor();
      assert.equal((await program.api(`/repairs/${made.id}/message`)).body.text.startsWith('مرحبا Amine، جهازك iPhone 12 جاهز.'), true);
    } finally {
      await program.stop();
    }
  });
});

describe("the customer's page", () => {
  it('a directory row opens the customer: name, phone and its buttons, every repair newest first, totals paid and owed', async () => {
    const program = await startReadyProgram();
    try {
      const now = Date.now();
      const oldest = await take(program, { customerName: 'Amine', customerPhone: '0551234567', deviceModel: 'Galaxy A52', price: 5000, deposit: 5000, at: iso(now - 6 * DAY) });
      await setStatus(program, oldest.id, 'PICKED_UP', iso(now - 5 * DAY));
      const failed = await take(program, { customerPhone: '+213 551 23 45 67', deviceModel: 'Redmi 9', price: 4000, at: iso(now - 3 * DAY) });
      await setStatus(program, failed.id, 'NOT_REPAIRED', iso(now - 2 * DAY));
      const newest = await take(program, { customerName: 'Amine B', customerPhone: '0551 23 45 67', deviceModel: 'iPhone 12', price: 3000, deposit: 500 });
      await take(program, { customerName: 'Sara', customerPhone: '0661000000', deviceModel: 'Other' });
      const page = await openPage(browser, `${program.url}#/clients`);
      const popups = await recordLinks(page);
      await page.reload();
      await page.getByTestId('customer-row').filter({ hasText: 'Amine B' }).click();
      const customer = page.getByTestId('customer-page');
      await customer.getByTestId('customer-repair').nth(2).waitFor();
      assert.equal(await customer.getByTestId('customer-name').textContent(), 'Amine B');
      assert.equal(await customer.getByTestId('customer-phone').textContent(), '0551 23 45 67');
      assert.equal(await customer.locator('a[href="tel:0551234567"]').count(), 1);
      assert.equal(await customer.getByTestId('customer-whatsapp').getAttribute('href'), 'https://wa.me/213551234567');
      assert.equal(await customer.getByTestId('customer-sms').getAttribute('href'), 'sms:+213551234567');
      const rows = await customer.getByTestId('customer-repair').evaluateAll((trs) => trs.map((tr) => tr.dataset.id));
      assert.deepEqual(rows, [newest.id, failed.id, oldest.id]);
      const left = await customer.getByTestId('customer-repair-left').allTextContents();
      assert.deepEqual(left.map((s) => s.replace(/\s/g, ' ')), ['2 500 DA', '—', '—']);
      const statuses = await customer.getByTestId('customer-repair').allTextContents();
      assert.ok(statuses[0].includes('Déposé') && statuses[1].includes('Non réparé') && statuses[2].includes('Récupéré'), statuses.join(' | '));
      assert.equal((await customer.getByTestId('customer-spent').textContent()).replace(/\s/g, ' '), 'Total payé5 500 DA');
      assert.equal((await customer.getByTestId('customer-owed').textContent()).replace(/\s/g, ' '), 'Reste dû2 500 DA');
      assert.equal(await customer.getByTestId('customer-count').textContent(), 'Réparations3');
      // A repair opens its drawer; the address names the customer, so it can be reopened.
      assert.equal(new URL(page.url()).hash, '#/clients/0551234567');
      await customer.getByTestId('customer-repair').first().click();
      await page.getByTestId('drawer-model').filter({ hasText: 'iPhone 12' }).waitFor();
      await page.keyboard.press('Escape');
      await page.getByTestId('drawer-model').waitFor({ state: 'detached' });
      await customer.getByText('Tous les clients').click();
      await page.getByTestId('customer-row').nth(1).waitFor();
      assert.deepEqual(popups, []);
      assert.deepEqual(page.errors ?? [], []);
    } finally {
      await program.stop();
    }
  });

  it('at intake, a phone with a repair in the shop or money owed says so, with a link to the customer', async () => {
    const program = await startReadyProgram();
    try {
      await take(program, { customerName: 'Amine', customerPhone: '0551234567', price: 3000, deposit: 1000 });
      const page = await openPage(browser, `${program.url}#/reparations`);
      await page.getByRole('button', { name: 'Nouvelle réparation' }).click();
      const dialog = page.getByRole('dialog');
      const phone = dialog.locator('input[name="customerPhone"]');
      await phone.fill('0661 00 00 00');
      // A known phone, typed another way, shows the notice; an unknown one none.
      await phone.fill('+213 551 23 45 67');
      const notice = dialog.getByTestId('known-customer');
      await notice.waitFor();
      const text = (await notice.textContent()).replace(/\s/g, ' ');
      assert.ok(text.includes('1 réparation(s) en cours') && text.includes('2 000 DA'), text);
      await phone.fill('0661 00 00 00');
      await notice.waitFor({ state: 'detached' });
      await phone.fill('0551234567');
      await notice.getByText('Voir le client').click();
      // The customer shows over the dialog, whose form stays as typed.
      const panel = page.getByTestId('customer-page');
      await panel.getByTestId('customer-repair').waitFor();
      assert.equal(await panel.getByTestId('customer-name').textContent(), 'Amine');
      assert.equal(await panel.getByText('Tous les clients').count(), 0);
      await page.keyboard.press('Escape');
      await panel.waitFor({ state: 'detached' });
      assert.equal(await dialog.locator('input[name="customerPhone"]').inputValue(), '0551234567');
      assert.equal(await page.getByTestId('discard-question').count(), 0);
    } finally {
      await program.stop();
    }
  });

  it('the language chosen at intake is the customer\'s', async () => {
    const program = await startReadyProgram();
    try {
      const page = await openPage(browser, `${program.url}#/reparations`);
      await page.getByRole('button', { name: 'Nouvelle réparation' }).click();
      const dialog = page.getByRole('dialog');
      assert.equal(await dialog.locator('[data-testid="customer-language"] button[aria-pressed="true"]').getAttribute('data-lang'), 'fr');
      await dialog.locator('input[name="deviceModel"]').fill('Galaxy A52');
      await dialog.locator('input[name="issue"]').fill('Écran');
      await dialog.locator('input[name="technicianName"]').fill('Karim');
      await dialog.locator('[data-testid="customer-language"] button[data-lang="ar"]').click();
      await dialog.getByRole('button', { name: 'Créer le dossier' }).click();
      await dialog.getByRole('button', { name: 'Imprimer le ticket' }).waitFor();
      const list = (await program.api('/repairs?period=all')).body;
      assert.equal(list.items[0].customerLanguage, 'ar');
    } finally {
      await program.stop();
    }
  });
});
