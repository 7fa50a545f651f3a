import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, openPage, screenshot, startReadyProgram } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const toast = (page, text) => page.getByRole('status').filter({ hasText: text }).first();

async function takeIn(program, models) {
  await program.api('/store/profile', { method: 'PATCH', body: { technicians: ['Karim'] } });
  for (const [i, deviceModel] of models.entries()) {
    const r = await program.api('/repairs', {
      method: 'POST',
      body: { deviceModel, issue: 'Flash', technicianName: 'Karim', customerPhone: `05510000${String(i).padStart(2, '0')}` },
    });
    assert.equal(r.status, 201, JSON.stringify(r.body));
  }
}

async function openSettings(program) {
  const page = await openPage(browser, `${program.url}#/parametres`, { width: 1366, height: 900 });
  await page.getByTestId('profile-card').locator('form').waitFor();
  return page;
}

// The history page's rows once the list holds exactly `count` of them.
async function historyModels(page, count) {
  await page.evaluate(() => { window.location.hash = '#/historique'; });
  await page.waitForFunction((n) => document.querySelectorAll('[data-testid="repair-row"]').length === n, count);
  const models = await page.getByTestId('repair-row').evaluateAll((rows) => rows.map((r) => r.cells[4].textContent));
  return models.sort();
}

async function liveModels(program) {
  const r = await program.api('/repairs?period=all&pageSize=100');
  return r.body.items.map((x) => x.deviceModel).sort();
}

async function pickFile(page, path) {
  const chooser = page.waitForEvent('filechooser');
  await page.getByTestId('backup-card').getByRole('button', { name: 'Restaurer depuis un fichier…' }).click();
  await (await chooser).setFiles(path);
  const dialog = page.getByRole('dialog', { name: 'Restaurer une sauvegarde' });
  await dialog.getByTestId('restore-safety').waitFor();
  return dialog;
}

describe('backup and restore', () => {
  it('an archive of the list brings back its repairs and profile, after a safety backup of the state it replaces', async () => {
    const program = await startReadyProgram();
    try {
      await takeIn(program, ['Galaxy A52', 'iPhone 11']);
      await program.api('/store/profile', { method: 'PATCH', body: { storeName: 'Atelier Avant' } });
      const page = await openSettings(program);
      const card = page.getByTestId('backup-card');
      await card.getByRole('button', { name: 'Sauvegarder maintenant' }).click();
      await toast(page, 'Sauvegarde créée').waitFor();
      // The list is read again after the backup: the archive of two repairs is there.
      const archive = card.getByTestId('backup-item').filter({ hasText: 'Réparations : 2' });
      await archive.waitFor();
      const name = await archive.getAttribute('data-name');
      assert.match(name, /\.nrvbak$/);

      await takeIn(program, ['Redmi Note 12']);
      await program.api('/store/profile', { method: 'PATCH', body: { storeName: 'Atelier Après' } });
      await page.reload();
      await page.getByTestId('profile-card').locator('form').waitFor();
      await page.getByTestId('store-name').filter({ hasText: 'Atelier Après' }).waitFor();

      await page.getByTestId('backup-item').filter({ hasText: 'Réparations : 2' }).getByRole('button', { name: 'Restaurer' }).click();
      const dialog = page.getByRole('dialog', { name: 'Restaurer une sauvegarde' });
      await dialog.getByTestId('restore-safety').waitFor();
      assert.equal(await dialog.getByTestId('restore-current').textContent(), '3');
      assert.equal(await dialog.getByTestId('restore-incoming').textContent(), '2');
      assert.equal(await dialog.getByTestId('restore-safety').textContent(), "Une sauvegarde de sécurité de l'état actuel sera d'abord créée.");
      await screenshot(page, 'restore-dialog-fr');

      const sent = page.waitForRequest((r) => r.url().endsWith('/api/backup/restore'));
      await dialog.getByRole('button', { name: 'Restaurer' }).click();
      assert.deepEqual((await sent).postDataJSON(), { name });
      const done = toast(page, 'Sauvegarde restaurée — réparations : 2 — état précédent gardé dans ');
      await done.waitFor();
      const safety = (await done.textContent()).split('état précédent gardé dans ')[1];
      assert.match(safety, /\.nrvbak$/);
      assert.equal(await dialog.count(), 0);

      // The safety archive holds the three repairs the restore replaced.
      await page.locator(`[data-testid="backup-item"][data-name="${safety}"]`).filter({ hasText: 'Réparations : 3' }).waitFor();
      // The page shows the restored profile without a reload.
      await page.getByTestId('store-name').filter({ hasText: 'Atelier Avant' }).waitFor();
      await page.waitForFunction(() => document.querySelector('[data-testid="profile-card"] [name=name]')?.value === 'Atelier Avant');

      assert.deepEqual(await historyModels(page, 2), ['Galaxy A52', 'iPhone 11']);
      assert.deepEqual(await liveModels(program), ['Galaxy A52', 'iPhone 11']);
      assert.deepEqual(page.errors ?? [], []);
    } finally {
      await program.stop();
    }
  });

  it('a picked file is sent as a ZIP and restored; a damaged one is refused and changes nothing', async () => {
    const source = await startReadyProgram();
    const program = await startReadyProgram();
    try {
      await takeIn(source, ['Pixel 7']);
      const written = await source.api('/backup/now', { method: 'POST' });
      assert.equal(written.status, 200, JSON.stringify(written.body));
      await takeIn(program, ['Nokia 3310', 'Oppo A17']);
      const page = await openSettings(program);

      const damaged = join(program.root, 'abime.nrvbak');
      writeFileSync(damaged, Buffer.from('PK\u0003\u0004 not really an archive'));
      let dialog = await pickFile(page, damaged);
      await dialog.getByRole('button', { name: 'Restaurer' }).click();
      const refusal = dialog.getByTestId('restore-error');
      await refusal.waitFor();
      assert.equal(
        await refusal.textContent(),
        "Échec de la restaurationCette sauvegarde est endommagée ou n'est pas une sauvegarde Norvane. Rien n'a été modifié.",
      );
      await dialog.getByRole('button', { name: 'Fermer' }).last().click();
      assert.deepEqual(await liveModels(program), ['Nokia 3310', 'Oppo A17']);

      dialog = await pickFile(page, written.body.path);
      assert.equal(await dialog.getByTestId('restore-current').textContent(), '2');
      assert.equal(await dialog.getByTestId('restore-incoming').textContent(), "Inconnu jusqu'à la vérification du fichier");
      const sent = page.waitForRequest((r) => r.url().endsWith('/api/backup/restore'));
      await dialog.getByRole('button', { name: 'Restaurer' }).click();
      const request = await sent;
      // The browser does not hand a file's bytes to the test; the server
      // restoring them as an archive shows they went out whole.
      assert.equal(request.headers()['content-type'], 'application/zip');
      await toast(page, 'Sauvegarde restaurée — réparations : 1').waitFor();

      assert.deepEqual(await historyModels(page, 1), ['Pixel 7']);
      assert.deepEqual(await liveModels(program), ['Pixel 7']);
    } finally {
      await program.stop();
      await source.stop();
    }
  });
});
