import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, openPage, screenshot, startReadyProgram } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const toast = (page, text) => page.getByRole('status').filter({ hasText: text }).first().waitFor();
const errorToast = (page, text) => page.getByRole('alert').filter({ hasText: text }).first().waitFor();

async function openSettings(program, width = 1366) {
  const page = await openPage(browser, `${program.url}#/parametres`, { width, height: 900 });
  await page.getByTestId('profile-card').locator('form').waitFor();
  return page;
}

describe('settings', () => {
  it('the profile is saved, cleaned by the server and read back after a reload', async () => {
    const program = await startReadyProgram();
    try {
      const initial = (await program.api('/store/profile')).body;
      const initialQuote = initial.showQuoteToCustomer;
      const page = await openSettings(program);
      const card = page.getByTestId('profile-card');
      await card.locator('[name=name]').fill('Atelier Phone Plus');
      await card.locator('[name=address]').fill('12 rue Larbi Ben Mhidi');
      await card.locator('[name=city]').fill('Oran');
      await card.locator('[name=phone]').fill('0550 12 34 56');
      await card.locator('[name=email]').fill('');
      await card.locator('[name=openingHours]').fill('Sam–Jeu : 9h00 – 19h00');
      await card.locator('[name=technician1]').fill('  Karim  ');
      await card.locator('[name=technician2]').fill('');
      const models = page.getByTestId('models-editor').locator('input');
      await models.fill('iPhone 11');
      await models.press('Enter');
      await models.fill('IPHONE 11');
      await models.press('Enter');
      await models.fill('Galaxy   A52');
      await models.press(',');
      const issues = page.getByTestId('issues-editor').locator('input');
      await issues.fill('flash + frp');
      await issues.press('Enter');
      await issues.fill('Écran cassé');
      await issues.press('Enter');
      await card.getByRole('switch').click();

      const patch = page.waitForRequest((r) => r.url().endsWith('/api/store/profile') && r.method() === 'PATCH');
      await card.getByRole('button', { name: 'Enregistrer' }).click();
      const body = (await patch).postDataJSON();
      assert.deepEqual(body.technicians, ['Karim']);
      assert.equal('email' in body, false);
      assert.equal(body.storeName, 'Atelier Phone Plus');
      await toast(page, 'Modifications enregistrées');
      await screenshot(page, 'settings-fr');

      const saved = (await program.api('/store/profile')).body;
      assert.equal(saved.name, 'Atelier Phone Plus');
      assert.deepEqual(saved.technicians, ['Karim']);
      assert.deepEqual(saved.deviceModels, ['iPhone 11', 'Galaxy A52']);
      // The defaults hold "Flash + FRP" already, so only the new entry is added.
      assert.ok(initial.issuePresets.includes('Flash + FRP'));
      assert.deepEqual(saved.issuePresets, [...initial.issuePresets, 'Écran cassé']);
      assert.equal(saved.showQuoteToCustomer, !initialQuote);

      await page.reload();
      await page.getByTestId('profile-card').locator('form').waitFor();
      assert.equal(await card.locator('[name=name]').inputValue(), 'Atelier Phone Plus');
      assert.equal(await card.locator('[name=city]').inputValue(), 'Oran');
      assert.equal(await card.locator('[name=technician1]').inputValue(), 'Karim');
      assert.deepEqual(await page.getByTestId('models-editor').getByTestId('tag').allTextContents(), ['iPhone 11', 'Galaxy A52']);
      assert.equal(await card.getByRole('switch').getAttribute('aria-checked'), String(saved.showQuoteToCustomer));
      // The sidebar follows the new name with the next status poll or reload.
      await page.getByTestId('store-name').filter({ hasText: 'Atelier Phone Plus' }).waitFor();
    } finally {
      await program.stop();
    }
  });

  it('the PIN: a 3-digit PIN is refused here, 4 digits set it; change and removal need the current one', async () => {
    const program = await startReadyProgram();
    try {
      const page = await openSettings(program);
      const card = page.getByTestId('pin-card');
      await card.getByText('Définir un code PIN').waitFor();
      assert.equal(await card.locator('#pin-current').count(), 0);
      const requests = [];
      page.on('request', (r) => { if (r.url().endsWith('/api/pin/set')) requests.push(r.postDataJSON()); });
      const verify = async (pin) => (await (await fetch(`${program.origin}/api/pin/verify`, { method: 'POST', body: JSON.stringify({ pin }) })).json()).ok;
      const saveButton = card.getByRole('button', { name: 'Enregistrer' });

      await card.locator('#pin').fill('123');
      await saveButton.click();
      await errorToast(page, 'Le code PIN doit contenir 4 à 6 chiffres.');
      assert.deepEqual(requests, []);

      await card.locator('#pin').fill('4321');
      await saveButton.click();
      await toast(page, 'Modifications enregistrées');
      await card.getByText('Nouveau code PIN').waitFor();
      await card.getByText('Code PIN actuel').waitFor();
      assert.equal(await card.locator('#pin').inputValue(), '');
      assert.equal(await verify('4321'), true);
      // The session that set the PIN stays open.
      assert.equal((await program.api('/store/profile')).status, 200);

      // Without the current PIN nothing is sent; a wrong one the server refuses.
      await card.locator('#pin').fill('987654');
      await saveButton.click();
      await errorToast(page, "Saisissez d'abord le code PIN actuel.");
      assert.equal(requests.length, 1);
      await card.locator('#pin-current').fill('1111');
      await saveButton.click();
      await errorToast(page, 'Code PIN actuel incorrect.');
      assert.deepEqual(requests.at(-1), { pin: '987654', current: '1111' });
      assert.equal(await card.locator('#pin-current').inputValue(), '');
      assert.equal(await verify('4321'), true);

      await card.locator('#pin-current').fill('4321');
      const changed = page.waitForResponse((r) => r.url().endsWith('/api/pin/set'));
      await saveButton.click();
      assert.equal((await changed).status(), 200);
      assert.deepEqual(requests.at(-1), { pin: '987654', current: '4321' });
      assert.equal(await verify('987654'), true);

      await card.locator('#pin-current').fill('987654');
      await card.getByRole('button', { name: 'Désactiver' }).click();
      await card.getByText('Définir un code PIN').waitFor();
      assert.equal((await (await fetch(`${program.origin}/api/status`)).json()).pinEnabled, false);
      assert.deepEqual(requests.at(-1), { pin: '', current: '987654' });

      // An empty save clears the PIN as well.
      await program.api('/pin/set', { method: 'POST', body: { pin: '1111' } });
      await page.reload();
      await page.getByTestId('lock-screen').locator('input').fill('1111');
      await page.keyboard.press('Enter');
      await card.getByText('Nouveau code PIN').waitFor();
      await card.locator('#pin-current').fill('1111');
      await saveButton.click();
      await card.getByText('Définir un code PIN').waitFor();
      assert.equal((await (await fetch(`${program.origin}/api/status`)).json()).pinEnabled, false);
      assert.deepEqual(requests.at(-1), { pin: '', current: '1111' });
    } finally {
      await program.stop();
    }
  });

  it('a backup now shows the path of the new file', async () => {
    const program = await startReadyProgram();
    try {
      const page = await openSettings(program);
      await page.getByTestId('backup-card').getByRole('button', { name: 'Sauvegarder maintenant' }).click();
      const message = page.getByRole('status').filter({ hasText: 'Sauvegarde créée — ' }).first();
      await message.waitFor();
      const text = await message.textContent();
      // The path comes isolated left to right (LRI … PDI), for Arabic.
      const isolated = text.split(' — ')[1];
      assert.match(isolated, /^\u2066.*\u2069$/);
      const path = isolated.slice(1, -1);
      // The day's first archive has the day's name; one written after it
      // (the start-up backup may come first) adds the time and never
      // replaces it.
      assert.match(path, /Documents\/Norvane Software\/Sauvegardes\/norvane-\d{4}-\d{2}-\d{2}(-\d{6}(-\d+)?)?\.nrvbak$/);
      assert.ok(path.startsWith(join(program.root, 'home')));
      assert.ok(existsSync(path));
    } finally {
      await program.stop();
    }
  });

  it('the language list switches at once and sends the choice to the profile', async () => {
    const program = await startReadyProgram();
    try {
      const page = await openSettings(program, 1920);
      const patch = page.waitForRequest((r) => r.url().endsWith('/api/store/profile') && r.method() === 'PATCH');
      await page.locator('#language').selectOption('ar');
      assert.deepEqual((await patch).postDataJSON(), { lang: 'ar' });
      await page.getByText('إعدادات المحل').waitFor();
      assert.equal(await page.evaluate(() => document.documentElement.dir), 'rtl');
      await page.waitForTimeout(300);
      await screenshot(page, 'settings-ar');
    } finally {
      await program.stop();
    }
  });
});
