import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { launchBrowser, openPage, screenshot, startReadyProgram } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const IMEI = '356938035643809';
const BAD_IMEI = '356938035643808';

// The texts each language shows, as the user reads them.
const TEXTS = {
  fr: {
    newRepair: 'Nouvelle réparation', create: 'Créer le dossier', close: 'Fermer', print: 'Imprimer le ticket',
    pattern: 'Schéma', dot: (n) => `Point ${n}`, show: 'Afficher', edit: 'Modifier', save: 'Enregistrer',
    settingsSave: 'Enregistrer',
    ticketImei: 'IMEI / N° série', ticketHeading: 'État à la réception', ticketStates: 'Écran rayé, Sans tiroir SIM',
    ticketTerms: 'Garantie : 30 jours à compter du retrait',
    terms90: 'Garantie : 90 jours à compter du retrait',
    erased: 'Code effacé à la remise au client.',
    under: (d) => `Sous garantie jusqu'au ${d}`,
    open: 'Ouvrir le dossier',
    csvImei: 'IMEI / N° de série',
  },
  ar: {
    newRepair: 'تصليح جديد', create: 'إنشاء الملف', close: 'إغلاق', print: 'طباعة الوصل',
    pattern: 'نمط', dot: (n) => `النقطة ${n}`, show: 'إظهار', edit: 'تعديل', save: 'حفظ',
    settingsSave: 'حفظ',
    ticketImei: 'IMEI / الرقم التسلسلي', ticketHeading: 'الحالة عند الاستلام', ticketStates: 'شاشة مخدوشة، بدون درج الشريحة',
    ticketTerms: 'الضمان: 30 يوماً ابتداءً من تسليم الجهاز',
    terms90: 'الضمان: 90 يوماً ابتداءً من تسليم الجهاز',
    erased: 'مُحي الرمز عند التسليم للزبون.',
    under: (d) => `تحت الضمان حتى ${d}`,
    open: 'فتح الملف',
    csvImei: 'IMEI / الرقم التسلسلي',
  },
};

// A real print dialog would hold the test: each print records the
// document's text, then ends as a browser's dialog does.
const stubPrint = (page) => page.context().addInitScript(() => {
  window.print = () => {
    (window.top.printed ??= []).push({
      text: document.body.innerText,
      rows: [...document.querySelectorAll('.row')].map((row) => [row.querySelector('.l').textContent, row.querySelector('.v').textContent]),
    });
    window.dispatchEvent(new Event('afterprint'));
  };
});

const shopDay = (iso) => new Intl.DateTimeFormat('fr-DZ', {
  timeZone: 'Africa/Algiers', day: '2-digit', month: '2-digit', year: 'numeric',
}).format(new Date(iso));

async function inLanguage(browser_, program, lang, hash) {
  const page = await openPage(browser_, `${program.url}${hash}`);
  await stubPrint(page);
  await page.evaluate((l) => localStorage.setItem('norvane.lang', l), lang);
  await page.reload();
  return page;
}

describe('the device at intake', () => {
  for (const lang of ['fr', 'ar']) {
    const T = TEXTS[lang];
    it(`${lang}: IMEI, pattern unlock code, condition and warranty from intake to pickup, found by the IMEI's last digits`, async () => {
      const program = await startReadyProgram();
      try {
        await program.api('/store/profile', { method: 'PATCH', body: { storeName: 'Atelier', technicians: ['Karim'] } });

        // The shop's warranty, from the settings screen.
        const page = await inLanguage(browser, program, lang, '#/parametres');
        const profile = page.getByTestId('profile-card');
        await profile.locator('[name=warrantyDays]').fill('400');
        await profile.getByRole('button', { name: T.settingsSave }).click();
        await profile.getByTestId('field-message').waitFor();
        assert.equal((await program.api('/store/profile')).body.warrantyDays, 0, 'a refused field sends nothing');
        await profile.locator('[name=warrantyDays]').fill('30');
        const saved = page.waitForResponse((r) => r.url().includes('/api/store/profile') && r.request().method() === 'PATCH');
        await profile.getByRole('button', { name: T.settingsSave }).click();
        assert.equal((await (await saved).json()).warrantyDays, 30);

        // Intake.
        await page.goto(`${program.url}#/reparations`);
        await page.locator('main [data-page="reparations"]').waitFor();
        await page.getByRole('button', { name: T.newRepair }).first().click();
        const dialog = page.getByRole('dialog');
        await dialog.locator('[name=deviceModel]').fill('iPhone 12');
        await dialog.locator('[name=issue]').fill('Écran');
        await dialog.locator('[name=customerPhone]').fill('0551 23 45 67');
        // A scanner types the number and presses Enter: the form stays.
        await dialog.locator('[name=imei]').fill(BAD_IMEI);
        await dialog.locator('[name=imei]').press('Enter');
        await dialog.getByTestId('imei-warning').waitFor();
        await dialog.locator('[name=imei]').fill(IMEI);
        await dialog.getByTestId('imei-warning').waitFor({ state: 'detached' });
        await dialog.getByRole('button', { name: T.pattern, exact: true }).click();
        for (const n of [1, 5, 9, 6]) await dialog.getByRole('button', { name: T.dot(n), exact: true }).click();
        assert.equal(await dialog.getByTestId('pattern-text').textContent(), '1-5-9-6');
        await dialog.locator('[name=condition][value=SCREEN_SCRATCHED]').check();
        await dialog.locator('[name=condition][value=NO_SIM_TRAY]').check();
        await dialog.locator('[name=conditionNote]').fill('Rayure coin');
        await screenshot(page, `device-intake-${lang}`);
        await dialog.getByRole('button', { name: T.create }).click();
        await dialog.getByText('TR-0001').first().waitFor();

        const listed = (await program.api('/repairs?period=all')).body.items[0];
        assert.equal(listed.imei, IMEI);
        assert.deepEqual(listed.condition, ['SCREEN_SCRATCHED', 'NO_SIM_TRAY']);
        assert.equal(listed.conditionNote, 'Rayure coin');
        assert.equal('warrantyDays' in listed, false, 'follows the shop');
        assert.equal('unlockCode' in listed, false);
        assert.equal((await program.api(`/repairs/${listed.id}`)).body.unlockCode, '1-5-9-6');

        // The ticket: the device, its state and the warranty; never the code.
        await dialog.getByRole('button', { name: T.print }).click();
        await page.waitForFunction(() => window.printed?.length === 1);
        const [ticket] = await page.evaluate(() => window.printed);
        assert.ok(ticket.rows.some(([l, v]) => l === T.ticketImei && v === IMEI), JSON.stringify(ticket.rows));
        for (const part of [T.ticketHeading, T.ticketStates, 'Rayure coin', T.ticketTerms]) assert.ok(ticket.text.includes(part), `${part} in ${ticket.text}`);
        assert.ok(!ticket.text.includes('1-5-9-6'), ticket.text);
        await dialog.getByRole('button', { name: T.close }).last().click();

        // Found by the last digits of its IMEI.
        await page.goto(`${program.url}#/historique`);
        const list = page.getByTestId('repair-list');
        await list.locator('[name=q]').fill('3809');
        await page.waitForFunction(() => document.querySelectorAll('[data-testid="repair-row"]').length === 1);
        // The export carries the IMEI as text, never the code.
        const download = page.waitForEvent('download');
        await list.getByTestId('export').click();
        const csv = readFileSync(await (await download).path(), 'utf8').slice(1).split('\r\n');
        assert.equal(csv.length, 2, csv.join('\n'));
        assert.ok(csv[0].endsWith(`;${T.csvImei}`), csv[0]);
        assert.ok(csv[1].endsWith(`;"=""${IMEI}"""`), csv[1]);
        assert.ok(!csv.join('').includes('1-5-9-6'));
        await list.getByTestId('repair-row').first().click();

        // The drawer: the IMEI, the code masked until shown, the state.
        const drawer = page.getByRole('dialog');
        await drawer.getByTestId('drawer-imei').waitFor();
        assert.equal(await drawer.getByTestId('drawer-imei').textContent(), IMEI);
        assert.equal(await drawer.getByTestId('unlock-code').textContent(), '•••••••');
        await drawer.getByRole('button', { name: T.show }).click();
        assert.equal(await drawer.getByTestId('unlock-code').textContent(), '1-5-9-6');
        assert.ok((await drawer.getByTestId('drawer-condition').textContent()).includes('Rayure coin'));
        assert.equal(await drawer.getByTestId('drawer-warranty').textContent(), T.ticketTerms);

        // An edit: its own warranty, one state less, the IMEI corrected and a
        // typed code in place of the pattern.
        const details = drawer.getByTestId('details-card');
        await details.getByRole('button', { name: T.edit }).click();
        await details.locator('[name=warrantyDays]').fill('90');
        await details.locator('[name=condition][value=NO_SIM_TRAY]').uncheck();
        await details.locator('[name=imei]').fill('SN-R58M');
        await details.locator('[name=unlockCode]').fill('4471-ab');
        await details.getByRole('button', { name: T.save, exact: true }).click();
        await drawer.getByTestId('drawer-warranty').filter({ hasText: T.terms90 }).waitFor();
        const edited = (await program.api(`/repairs/${listed.id}`)).body;
        assert.equal(edited.warrantyDays, 90);
        assert.deepEqual(edited.condition, ['SCREEN_SCRATCHED']);
        assert.equal(edited.imei, 'SN-R58M');
        assert.equal(edited.unlockCode, '4471-ab');
        assert.equal(await drawer.getByTestId('drawer-imei').textContent(), 'SN-R58M');
        assert.equal(await drawer.getByTestId('unlock-code').textContent(), '•••••••');
        await drawer.getByRole('button', { name: T.show }).click();
        assert.equal(await drawer.getByTestId('unlock-code').textContent(), '4471-ab');
        await screenshot(page, `device-drawer-${lang}`);

        // Handed back: the code is gone, the warranty runs.
        const picked = await program.api(`/repairs/${listed.id}/status`, { method: 'POST', body: { status: 'PICKED_UP' } });
        assert.equal(picked.status, 200);
        await page.keyboard.press('Escape');
        await drawer.waitFor({ state: 'detached' });
        // Its IMEI changed, so the list may drop it from "3809" whenever it
        // reads the list again: it is looked up by the new one.
        await list.locator('[name=q]').fill('r58m');
        const row = list.locator(`[data-testid="repair-row"][data-id="${listed.id}"]`);
        await page.waitForFunction(() => document.querySelectorAll('[data-testid="repair-row"]').length === 1);
        await row.click();
        await page.getByRole('dialog').getByTestId('unlock-erased').waitFor();
        assert.equal(await page.getByRole('dialog').getByTestId('unlock-erased').textContent(), T.erased);
        const now = (await program.api(`/repairs/${listed.id}`)).body;
        assert.equal('unlockCode' in now, false);
        assert.equal(now.underWarranty, true);
        assert.equal(await page.getByRole('dialog').getByTestId('drawer-warranty').textContent(),
          T.under(shopDay(`${now.warrantyUntil}T12:00:00Z`)));
        await page.keyboard.press('Escape');
        await page.getByRole('dialog').waitFor({ state: 'detached' });

        // The same customer with the same model again: a notice opens the earlier repair.
        await page.getByRole('button', { name: T.newRepair }).first().click();
        const again = page.getByRole('dialog');
        await again.locator('[name=customerPhone]').fill('0551234567');
        await again.locator('[name=deviceModel]').fill('IPHONE 12');
        await again.getByTestId('warranty-notice').waitFor();
        assert.ok((await again.getByTestId('warranty-notice').textContent()).includes('#TR-0001'));
        await again.getByRole('button', { name: T.open }).click();
        await page.getByTestId('drawer-model').filter({ hasText: 'iPhone 12' }).waitFor();
        await screenshot(page, `device-warranty-notice-${lang}`);
        assert.deepEqual(page.errors ?? [], []);
      } finally {
        await program.stop();
      }
    });
  }
});
