import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, screenshot, startProgram, startReadyProgram } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const visible = (page, text) => page.getByText(text, { exact: true }).first().waitFor();

describe('first run', () => {
  it('without a PIN: the shop’s details, welcome, the five slides, then the frame on the dashboard', async () => {
    const program = await startProgram();
    try {
      const page = await openPage(browser, program.url);
      const shop = page.getByTestId('welcome-shop');
      await shop.locator('input[name="name"]').waitFor();
      assert.equal(await shop.locator('input[name="name"]').evaluate((el) => el === document.activeElement), true);
      assert.equal(await shop.locator('input[name="name"]').getAttribute('placeholder'), 'ex. Atelier Phone Plus');
      await shop.locator('input[name="name"]').fill('Atelier El Harrach');
      await shop.locator('input[name="phone"]').fill('0555 12 34 56');
      await shop.locator('input[name="technician1"]').fill('Karim');
      await shop.locator('input[name="technician2"]').fill('يوسف');
      await screenshot(page, 'welcome-shop');
      await page.getByRole('button', { name: 'Suivant' }).click();
      await page.getByTestId('welcome').waitFor();
      const { body: profile } = await program.api('/store/profile');
      assert.equal(profile.name, 'Atelier El Harrach');
      assert.equal(profile.phone, '0555 12 34 56');
      assert.deepEqual(profile.technicians, ['Karim', 'يوسف']);
      await visible(page, 'Commençons');
      await screenshot(page, 'welcome');
      await page.getByRole('button', { name: 'Suivant' }).click();
      const steps = ['Tableau de bord', 'Atelier', 'Nouvelle réparation', 'Historique et rapports', 'Synchronisation'];
      for (const [i, title] of steps.entries()) {
        await page.getByTestId('guide').getByText(title, { exact: true }).waitFor();
        assert.equal((await page.getByTestId('guide-step').textContent()).replace(/\s+/g, ' ').trim(), `Étape ${i + 1} / 5`);
        assert.equal(await page.locator('[data-filled="true"]').count(), i + 1);
        assert.equal(await page.getByRole('button', { name: 'Précédent' }).count(), i === 0 ? 0 : 1);
        if (i === 2) await screenshot(page, 'guide');
        if (i < 4) await page.getByRole('button', { name: 'Suivant' }).click();
      }
      assert.equal(await page.getByRole('button', { name: 'Suivant' }).count(), 0);
      await page.getByRole('button', { name: 'Terminer' }).click();
      await page.locator('main [data-page="dashboard"]').waitFor();
      const status = await (await fetch(`${program.origin}/api/status`)).json();
      assert.equal(status.guideSeen, true);
      assert.equal(status.pinEnabled, false);
      assert.deepEqual(page.errors ?? [], []);
    } finally {
      await program.stop();
    }
  });

  it('with a PIN: a 3-digit PIN keeps the card, 4 digits sets it; skip leads to the frame; a reload locks', async () => {
    const program = await startProgram();
    try {
      const page = await openPage(browser, program.url);
      // The shop's details are skipped: nothing is saved.
      await page.getByTestId('welcome-shop-skip').click();
      await visible(page, 'Commençons');
      const pin = page.locator('#welcome-pin');
      await pin.pressSequentially('12a3');
      assert.equal(await pin.inputValue(), '123');
      await page.getByRole('button', { name: 'Suivant' }).click();
      // The card stays and says why.
      await page.getByTestId('welcome-pin-problem').filter({ hasText: 'Le code PIN doit contenir 4 à 6 chiffres.' }).waitFor();
      assert.equal(await page.getByTestId('welcome').count(), 1);
      assert.equal(await page.getByTestId('guide').count(), 0);
      // Focusing the field again puts the caret first: the fourth digit goes last.
      await pin.press('End');
      await pin.pressSequentially('4');
      assert.equal(await pin.inputValue(), '1234');
      await page.getByRole('button', { name: 'Suivant' }).click();
      await page.getByTestId('guide').waitFor();
      await page.getByRole('button', { name: 'Passer' }).click();
      await page.locator('main [data-page]').waitFor();
      const status = await (await fetch(`${program.origin}/api/status`)).json();
      assert.equal(status.pinEnabled, true);
      // The session that set the PIN stays open until the page loads again,
      // which locks it on the server as well as on the screen.
      assert.equal((await program.api('/notifications')).status, 200);
      const locked = page.waitForResponse((r) => r.url().endsWith('/api/session/lock'));
      await page.reload();
      await page.getByTestId('lock-screen').waitFor();
      assert.equal((await locked).status(), 200);
      assert.deepEqual((await program.api('/notifications')).body, { message: 'PIN_REQUIRED', statusCode: 423 });
      await page.getByTestId('lock-screen').locator('input').fill('1234');
      await page.keyboard.press('Enter');
      await page.locator('main [data-page]').waitFor();
      assert.equal((await program.api('/notifications')).status, 200);
    } finally {
      await program.stop();
    }
  });

  it('with a PIN and the guide not seen, the lock screen comes first, then the first run', async () => {
    const program = await startProgram();
    try {
      await program.api('/pin/set', { method: 'POST', body: { pin: '2468' } });
      const page = await openPage(browser, program.url);
      await page.getByTestId('lock-screen').waitFor();
      await page.getByTestId('lock-screen').locator('input').fill('2468');
      await page.getByRole('button', { name: 'Déverrouiller' }).click();
      await page.getByTestId('welcome-shop').waitFor();
    } finally {
      await program.stop();
    }
  });
});

describe('lock screen', () => {
  it('a wrong PIN shows the error and empties the input; the right one returns to the open page', async () => {
    const program = await startReadyProgram();
    try {
      await program.api('/pin/set', { method: 'POST', body: { pin: '1234' } });
      const page = await openPage(browser, `${program.url}#/rapports`);
      const lock = page.getByTestId('lock-screen');
      await lock.waitFor();
      const input = lock.locator('input');
      assert.equal(await input.evaluate((el) => el === document.activeElement), true);
      await input.pressSequentially('12x34567');
      assert.equal(await input.inputValue(), '123456');
      await page.keyboard.press('Enter');
      await visible(page, 'Code PIN incorrect');
      assert.equal(await input.inputValue(), '');
      await screenshot(page, 'lock-screen');
      await input.pressSequentially('1');
      assert.equal(await page.getByText('Code PIN incorrect').count(), 0);
      await input.fill('1234');
      await page.getByRole('button', { name: 'Déverrouiller' }).click();
      await page.locator('main [data-page="rapports"]').waitFor();

      // Locking from the sidebar keeps the page; the button says what it does.
      await page.getByRole('button', { name: 'Verrouiller maintenant' }).click();
      await lock.waitFor();
      await lock.locator('input').fill('1234');
      await page.keyboard.press('Enter');
      await page.locator('main [data-page="rapports"]').waitFor();
      assert.ok(page.url().endsWith('#/rapports'));
    } finally {
      await program.stop();
    }
  });

  it('a call the server refuses for want of the PIN shows the lock screen, then the page carries on', async () => {
    const program = await startReadyProgram();
    try {
      await program.api('/pin/set', { method: 'POST', body: { pin: '1234' } });
      const page = await openPage(browser, `${program.url}#/clients`);
      const lock = page.getByTestId('lock-screen');
      await lock.locator('input').fill('1234');
      await page.keyboard.press('Enter');
      await page.locator('main [data-page="clients"]').waitFor();

      // The session is shut behind the interface's back (as "lock now" in
      // another window of the same run would): the next call meets 423.
      assert.equal((await program.api('/session/lock', { method: 'POST' })).status, 200);
      const refused = page.waitForResponse((r) => r.url().includes('/api/repairs') && r.status() === 423);
      await page.locator('nav a', { hasText: 'Réparations' }).click();
      await refused;
      await lock.waitFor();
      assert.equal(await page.locator('main').count(), 0);
      await screenshot(page, 'lock-screen-after-423');
      await lock.locator('input').fill('1234');
      await page.keyboard.press('Enter');
      await page.locator('main [data-page="reparations"]').waitFor();
      assert.ok(page.url().endsWith('#/reparations'));
      assert.equal((await program.api('/repairs')).status, 200);
    } finally {
      await program.stop();
    }
  });

  it('after five wrong PINs the next try is refused with the wait counting down and the form shut', async () => {
    const program = await startReadyProgram();
    try {
      await program.api('/pin/set', { method: 'POST', body: { pin: '1234' } });
      const page = await openPage(browser, program.url);
      const lock = page.getByTestId('lock-screen');
      await lock.waitFor();
      const input = lock.locator('input');
      const wrong = page.getByText('Code PIN incorrect', { exact: true });
      // Wrong PINs until one is refused unchecked: after the fifth each
      // wrong answer doubles the wait, so however slow the machine, one
      // soon falls inside it.
      let seen = null;
      for (let i = 0; i < 16 && !seen; i += 1) {
        await input.fill('9999');
        await wrong.waitFor({ state: 'detached' });
        await page.keyboard.press('Enter');
        // Read in one go as the answer appears: the first waits are short.
        const answer = await (await page.waitForFunction(() => {
          const wait = document.querySelector('[data-testid="pin-wait"]');
          if (wait) {
            const form = wait.closest('form');
            return {
              text: wait.textContent,
              input: form.querySelector('input').disabled,
              button: form.querySelector('button[type="submit"]').disabled,
              alert: form.querySelector('[role="alert"]')?.textContent ?? null,
            };
          }
          return document.body.textContent.includes('Code PIN incorrect') ? 'wrong' : null;
        })).jsonValue();
        if (answer !== 'wrong') seen = answer;
      }
      assert.ok(seen, 'a wait was shown');
      assert.match(seen.text, /^Trop de codes PIN incorrects\. Réessayez dans \d+ s\.$/);
      assert.deepEqual({ input: seen.input, button: seen.button, alert: seen.alert }, { input: true, button: true, alert: null });
      assert.equal(await page.locator('main').count(), 0);
      assert.equal((await program.api('/status')).body.pinEnabled, true);
    } finally {
      await program.stop();
    }
  });
});

describe('frame', () => {
  it('menu, unknown page ids and the language switch with its stored choice', async () => {
    const program = await startReadyProgram();
    try {
      await program.api('/store/profile', { method: 'PATCH', body: { storeName: 'Atelier Oran' } });
      const page = await openPage(browser, `${program.url}#/nowhere`);
      await page.locator('main [data-page="dashboard"]').waitFor();
      assert.equal(await page.getByTestId('store-name').textContent(), 'Atelier Oran');
      const menu = ['Tableau de bord', 'Réparations', 'Historique', 'Clients', 'Rapports', 'Paramètres'];
      assert.deepEqual(await page.locator('nav a').allTextContents(), menu);
      await page.locator('nav a', { hasText: 'Clients' }).click();
      assert.ok(page.url().endsWith('#/clients'));
      await page.locator('main [data-page="clients"]').waitFor();
      await page.evaluate(() => { window.location.hash = '#/historique'; });
      await page.locator('main [data-page="historique"] h1', { hasText: 'Historique des réparations' }).waitFor();
      await page.getByTestId('connection').waitFor();
      await screenshot(page, 'frame-fr');

      await page.getByTestId('lang-switch').getByText('ع').click();
      assert.equal(await page.evaluate(() => document.documentElement.dir), 'rtl');
      assert.equal(await page.evaluate(() => document.documentElement.lang), 'ar');
      assert.equal(await page.evaluate(() => localStorage.getItem('norvane.lang')), 'ar');
      await page.locator('main [data-page="historique"] h1', { hasText: 'سجل التصليحات' }).waitFor();
      assert.deepEqual(await page.locator('nav a').allTextContents(),
        ['لوحة التحكم', 'التصليحات', 'السجل', 'الزبائن', 'التقارير', 'الإعدادات']);
      // The sidebar sits on the right in Arabic.
      const box = await page.locator('aside').first().boundingBox();
      assert.ok(box.x > 1000, `sidebar x ${box.x}`);
      await screenshot(page, 'frame-ar');

      await page.reload();
      await page.locator('main [data-page="historique"] h1', { hasText: 'سجل التصليحات' }).waitFor();
      assert.equal(await page.evaluate(() => document.documentElement.dir), 'rtl');
      await page.getByTestId('lang-switch').getByText('FR').click();
      assert.equal(await page.evaluate(() => document.documentElement.dir), 'ltr');
      assert.equal(await page.evaluate(() => localStorage.getItem('norvane.lang')), 'fr');
      await page.locator('main [data-page="historique"] h1', { hasText: 'Historique des réparations' }).waitFor();
    } finally {
      await program.stop();
    }
  });

  it('a narrow window hides the sidebar behind the menu button', async () => {
    const program = await startReadyProgram();
    try {
      const page = await openPage(browser, program.url, { width: 900, height: 700 });
      await page.locator('main [data-page]').waitFor();
      assert.equal(await page.locator('nav a').first().isVisible(), false);
      await page.getByRole('button', { name: 'Menu' }).click();
      await page.getByRole('link', { name: 'Rapports' }).click();
      await page.locator('main [data-page="rapports"]').waitFor();
      assert.equal(await page.locator('nav a').first().isVisible(), false);
    } finally {
      await program.stop();
    }
  });

  it('a stored language other than fr or ar starts in French', async () => {
    const program = await startReadyProgram();
    try {
      const page = await openPage(browser, program.url);
      await page.locator('main [data-page]').waitFor();
      await page.evaluate(() => localStorage.setItem('norvane.lang', 'en'));
      await page.reload();
      await page.locator('main [data-page="dashboard"]').waitFor();
      assert.equal(await page.evaluate(() => document.documentElement.dir), 'ltr');
    } finally {
      await program.stop();
    }
  });

  it('without "t" in the address protected calls fail visibly while public calls work', async () => {
    const program = await startReadyProgram();
    try {
      await program.api('/store/profile', { method: 'PATCH', body: { storeName: 'Atelier Tlemcen' } });
      const page = await openPage(browser, `${program.origin}/#/parametres`);
      // The status (public) drives the frame and the store card.
      await page.getByTestId('store-name').filter({ hasText: 'Atelier Tlemcen' }).waitFor();
      await page.getByTestId('profile-card').getByTestId('load-failed').filter({ hasText: 'Le chargement a échoué.' }).waitFor();
      const noSession = await page.evaluate(async () => (await fetch('/api/store/profile', { headers: { 'X-Session': '' } })).json());
      assert.equal(noSession.message, 'NO_SESSION');
      // The version comes from the public status on the about card.
      await page.getByTestId('about-card').getByText('v1.0.0').waitFor();
    } finally {
      await program.stop();
    }
  });
});
