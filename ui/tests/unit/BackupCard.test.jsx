import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { refused, stubApi } from './support/fakeApi.js';
import { BackupCard, MAX_RESTORE_BYTES, SHOWN_ARCHIVES } from '../../src/settings/BackupCard.jsx';
import { SettingsScreen } from '../../src/settings/SettingsScreen.jsx';
import { StatusContext } from '../../src/shared/StatusContext.js';
import { setLang } from '../../src/lib/i18n.js';
import { notify } from '../../src/widgets/notify.jsx';

vi.mock('../../src/widgets/notify.jsx', () => ({ notify: vi.fn() }));

const ARCHIVES = [
  { name: 'norvane-2026-12-21.nrvbak', size: 12345, at: '2026-12-21T10:00:00Z', repairs: 39 },
  { name: 'norvane-2026-12-20.nrvbak', size: 3_500_000, at: '2026-12-20T23:30:00Z', repairs: 0 },
  { name: 'norvane-2026-12-19.nrvbak', size: 200, at: '', repairs: null },
];

// The fake program: `now` repairs in the store, the archives above, and
// `answer(method, path, body)` for anything a case wants to answer itself.
function serve({ items = ARCHIVES, now = 3, answer = () => undefined } = {}) {
  return stubApi((method, path, body) => {
    const own = answer(method, path, body);
    if (own) return own;
    if (path === '/backup/list') return [200, { items }];
    if (path.startsWith('/repairs?')) return [200, { items: [], total: now, page: 1, pageSize: 1 }];
    if (path === '/backup/now') return [200, { ok: true, path: '/home/x/norvane-2026-12-21.nrvbak' }];
    if (path === '/backup/restore') return [200, { ok: true, repairs: 39, safety: 'norvane-2026-12-21-avant.nrvbak' }];
    if (path === '/store/profile') return [200, { name: 'Atelier', technicians: [], deviceModels: [], issuePresets: [] }];
    if (path === '/status') return [200, { pinEnabled: false, appVersion: '1.0.0' }];
    return [404, { message: 'NOT_FOUND', statusCode: 404 }];
  });
}

function show() {
  const onRestored = vi.fn();
  const reloadStatus = vi.fn();
  const user = userEvent.setup();
  render(
    <StatusContext.Provider value={{ status: null, reloadStatus }}>
      <BackupCard onRestored={onRestored} />
    </StatusContext.Provider>,
  );
  return { user, onRestored, reloadStatus, card: screen.getByTestId('backup-card') };
}

const rows = () => screen.findAllByTestId('backup-item');
const row = async (name) => (await rows()).find((r) => r.dataset.name === name);
const posts = (calls) => calls.filter((c) => c.method !== 'GET');
const listLoads = (calls) => calls.filter((c) => c.path === '/backup/list').length;

async function openFromList(user, name) {
  await user.click(within(await row(name)).getByRole('button', { name: 'Restaurer' }));
  const dialog = screen.getByRole('dialog', { name: 'Restaurer une sauvegarde' });
  // The confirmation waits for today's count.
  await within(dialog).findByTestId('restore-safety');
  return dialog;
}

async function openFromFile(user, file) {
  await user.upload(screen.getByTestId('restore-file'), file);
  return screen.getByRole('dialog', { name: 'Restaurer une sauvegarde' });
}

const archiveFile = (name = 'copie.nrvbak') => new File([new Uint8Array([0x50, 0x4b, 3, 4])], name, { type: '' });

describe('BackupCard', () => {
  beforeEach(() => vi.mocked(notify).mockClear());
  afterEach(() => { vi.unstubAllGlobals(); setLang('fr'); });

  describe('the list of archives', () => {
    it.each([
      ['fr', [
        ['21/12/2026 11:00', 'norvane-2026-12-21.nrvbak', '12 Ko', 'Réparations : 39'],
        ['21/12/2026 00:30', 'norvane-2026-12-20.nrvbak', '3,3 Mo', 'Réparations : 0'],
        ['—', 'norvane-2026-12-19.nrvbak', '1 Ko', 'Réparations : —'],
      ]],
      ['ar', [
        ['21/12/2026 11:00', 'norvane-2026-12-21.nrvbak', '12 ك.ب', 'التصليحات: 39'],
        ['21/12/2026 00:30', 'norvane-2026-12-20.nrvbak', '3,3 م.ب', 'التصليحات: 0'],
        ['—', 'norvane-2026-12-19.nrvbak', '1 ك.ب', 'التصليحات: —'],
      ]],
    ])('in %s shows date, name, size and repairs (a dash when unreadable), newest first', async (lang, want) => {
      setLang(lang);
      serve();
      show();
      const texts = (await rows()).map((r) => [...r.querySelectorAll('p')].map((p) => p.textContent));
      expect(texts.map(([at, name, meta]) => [at, name, ...meta.split(' · ')])).toEqual(want);
      const button = lang === 'fr' ? 'Restaurer' : 'استعادة';
      for (const r of await rows()) expect(within(r).getByRole('button', { name: button })).toBeTruthy();
    });

    it.each([
      ['fr', 'Avant une restauration'],
      ['ar', 'قبل استعادة'],
    ])('in %s marks the archives written before a restore', async (lang, tag) => {
      setLang(lang);
      const safety = { name: 'norvane-2026-12-21-avant-restauration-103000.nrvbak', size: 2048, at: '2026-12-21T09:30:00Z', repairs: 12, safety: true };
      serve({ items: [safety, ...ARCHIVES.map((a) => ({ ...a, safety: false }))] });
      show();
      const all = await rows();
      expect(all.map((r) => r.dataset.name)).toEqual([safety.name, ...ARCHIVES.map((a) => a.name)]);
      expect(within(all[0]).getByTestId('backup-safety').textContent).toBe(tag);
      for (const r of all.slice(1)) expect(within(r).queryByTestId('backup-safety')).toBeNull();
    });

    it.each([
      ['no archive yet', () => [200, { items: [] }], 'Aucune sauvegarde pour l\'instant.'],
      ['a list that cannot be read', () => [500, { message: 'disk', statusCode: 500 }], 'La liste des sauvegardes n\'a pas pu être lue.'],
    ])('%s says so', async (_, reply, text) => {
      serve({ answer: (m, path) => (path === '/backup/list' ? reply() : undefined) });
      show();
      expect(await within(screen.getByTestId('backup-list')).findByText(text)).toBeTruthy();
      expect(screen.queryAllByTestId('backup-item')).toHaveLength(0);
    });

    it(`shows the ${SHOWN_ARCHIVES} latest until asked for all`, async () => {
      const items = Array.from({ length: 8 }, (_, i) => ({ name: `norvane-2026-12-${String(28 - i).padStart(2, '0')}.nrvbak`, size: 1024, at: '', repairs: i }));
      serve({ items });
      const { user } = show();
      expect((await rows()).map((r) => r.dataset.name)).toEqual(items.slice(0, SHOWN_ARCHIVES).map((x) => x.name));
      await user.click(screen.getByRole('button', { name: 'Voir tout (8)' }));
      expect((await rows()).map((r) => r.dataset.name)).toEqual(items.map((x) => x.name));
      expect(screen.queryByRole('button', { name: /Voir tout/ })).toBeNull();
    });

    it('is read again after a backup now, whether it worked or not', async () => {
      let fail = false;
      const calls = serve({ answer: (m, path) => (path === '/backup/now' && fail ? refused('disk full') : undefined) });
      const { user, card } = show();
      await rows();
      await user.click(within(card).getByRole('button', { name: 'Sauvegarder maintenant' }));
      await waitFor(() => expect(listLoads(calls)).toBe(2));
      expect(notify).toHaveBeenCalledWith('Sauvegarde créée — \u2066/home/x/norvane-2026-12-21.nrvbak\u2069');
      fail = true;
      await user.click(within(card).getByRole('button', { name: 'Sauvegarder maintenant' }));
      await waitFor(() => expect(listLoads(calls)).toBe(3));
      expect(notify).toHaveBeenLastCalledWith('Échec de la sauvegarde', 'err');
    });
  });

  describe('the confirmation', () => {
    const SAFETY = 'Une sauvegarde de sécurité de l\'état actuel sera d\'abord créée.';
    const NO_SAFETY = 'Le magasin ne contient aucune réparation : aucune sauvegarde de sécurité n\'est nécessaire.';
    const SAFETY_IF = 'Si le magasin contient des réparations, une sauvegarde de sécurité de l\'état actuel sera d\'abord créée.';
    it.each([
      ['an archive with repairs', 'norvane-2026-12-21.nrvbak', 3, '3', '39', SAFETY],
      ['an archive of none', 'norvane-2026-12-20.nrvbak', 3, '3', '0', SAFETY],
      ['an unreadable archive', 'norvane-2026-12-19.nrvbak', 3, '3', 'Inconnu : la sauvegarde n\'a pas pu être lue', SAFETY],
      ['a store of one repair', 'norvane-2026-12-21.nrvbak', 1, '1', '39', SAFETY],
      ['an empty store', 'norvane-2026-12-21.nrvbak', 0, '0', '39', NO_SAFETY],
      ['a count that cannot be read', 'norvane-2026-12-21.nrvbak', null, '—', '39', SAFETY_IF],
      ['a picked file', null, 3, '3', 'Inconnu jusqu\'à la vérification du fichier', SAFETY],
    ])('for %s says what is replaced and whether a safety backup comes first', async (_, name, now, current, incoming, safety) => {
      const calls = serve({
        now,
        answer: (m, path) => (path.startsWith('/repairs?') && now === null ? [500, { message: 'x' }] : undefined),
      });
      const { user } = show();
      await rows();
      let dialog;
      if (name) {
        dialog = await openFromList(user, name);
      } else {
        dialog = await openFromFile(user, archiveFile());
        await within(dialog).findByTestId('restore-safety');
      }
      expect(within(dialog).getByText(name ?? 'copie.nrvbak')).toBeTruthy();
      expect(within(dialog).getByTestId('restore-current').textContent).toBe(current);
      expect(within(dialog).getByTestId('restore-incoming').textContent).toBe(incoming);
      expect(within(dialog).getByText('Les réparations et les informations du magasin seront remplacées par celles de la sauvegarde.')).toBeTruthy();
      expect(within(dialog).getByTestId('restore-safety').textContent).toBe(safety);
      // Today's count comes from every repair, not a page or a period of them.
      const count = calls.find((c) => c.path.startsWith('/repairs?'));
      expect(Object.fromEntries(new URLSearchParams(count.path.split('?')[1]))).toEqual({ period: 'all', pageSize: '1' });
      expect(posts(calls)).toEqual([]);
    });

    it('can be confirmed only once the count is known', async () => {
      let release;
      const counted = new Promise((r) => { release = r; });
      let holding = false;
      const calls = serve({
        answer: (method, path) => (holding && path.startsWith('/repairs?')
          ? counted.then(() => [200, { items: [], total: 3, page: 1, pageSize: 1 }])
          : undefined),
      });
      const { user } = show();
      await rows();
      // Hold the count back: the confirm button waits for it.
      holding = true;
      await user.click(within(await row('norvane-2026-12-21.nrvbak')).getByRole('button', { name: 'Restaurer' }));
      const dialog = screen.getByRole('dialog');
      const confirm = within(dialog).getByRole('button', { name: 'Restaurer' });
      expect(confirm.disabled).toBe(true);
      expect(within(dialog).getByTestId('restore-current').querySelector('[role=progressbar]')).toBeTruthy();
      release();
      await waitFor(() => expect(confirm.disabled).toBe(false));
      expect(posts(calls)).toEqual([]);
    });

    it.each([
      ['the cancel button', async (user, dialog) => user.click(within(dialog).getByRole('button', { name: 'Annuler' }))],
      ['the close button', async (user, dialog) => user.click(within(dialog).getByRole('button', { name: 'Fermer' }))],
      ['Escape', async (user) => user.keyboard('{Escape}')],
    ])('closed with %s sends nothing', async (_, close) => {
      const calls = serve();
      const { user, onRestored, reloadStatus } = show();
      await rows();
      for (const open of [() => openFromList(user, 'norvane-2026-12-21.nrvbak'), () => openFromFile(user, archiveFile())]) {
        const dialog = await open();
        await within(dialog).findByTestId('restore-safety');
        await close(user, dialog);
        expect(screen.queryByRole('dialog')).toBeNull();
      }
      expect(posts(calls)).toEqual([]);
      expect(onRestored).not.toHaveBeenCalled();
      expect(reloadStatus).not.toHaveBeenCalled();
      expect(notify).not.toHaveBeenCalled();
    });
  });

  describe('restoring', () => {
    it('an archive of the list sends its name as JSON, then tells, reloads and hands over', async () => {
      const calls = serve();
      const { user, onRestored, reloadStatus } = show();
      await rows();
      const dialog = await openFromList(user, 'norvane-2026-12-21.nrvbak');
      await user.click(within(dialog).getByRole('button', { name: 'Restaurer' }));
      await waitFor(() => expect(onRestored).toHaveBeenCalledTimes(1));
      expect(posts(calls)).toEqual([{ method: 'POST', path: '/backup/restore', body: { name: 'norvane-2026-12-21.nrvbak' } }]);
      expect(notify).toHaveBeenCalledWith('Sauvegarde restaurée — réparations : 39 — état précédent gardé dans norvane-2026-12-21-avant.nrvbak');
      expect(reloadStatus).toHaveBeenCalledTimes(1);
      await waitFor(() => expect(listLoads(calls)).toBe(2));
      expect(screen.queryByRole('dialog')).toBeNull();
    });

    it('a picked file sends its bytes as a ZIP', async () => {
      const calls = serve();
      const { user, onRestored } = show();
      await rows();
      const file = archiveFile('ancien-pc.zip');
      const dialog = await openFromFile(user, file);
      await within(dialog).findByTestId('restore-safety');
      await user.click(within(dialog).getByRole('button', { name: 'Restaurer' }));
      await waitFor(() => expect(onRestored).toHaveBeenCalledTimes(1));
      const [sent] = posts(calls);
      expect(sent).toMatchObject({ method: 'POST', path: '/backup/restore', contentType: 'application/zip' });
      expect(sent.body).toBe(file);
      // The same file picked again opens the dialog again.
      await openFromFile(user, file);
    });

    it('without a safety archive the message names none', async () => {
      serve({ answer: (m, path) => (path === '/backup/restore' ? [200, { ok: true, repairs: 1, safety: '' }] : undefined) });
      const { user, onRestored } = show();
      await rows();
      await user.click(within(await openFromList(user, 'norvane-2026-12-21.nrvbak')).getByRole('button', { name: 'Restaurer' }));
      await waitFor(() => expect(onRestored).toHaveBeenCalled());
      expect(notify).toHaveBeenCalledWith('Sauvegarde restaurée — réparations : 1');
    });

    it.each([
      ['fr', 400, { message: 'BACKUP_INVALID', statusCode: 400 }, 'Cette sauvegarde est endommagée ou n\'est pas une sauvegarde Norvane. Rien n\'a été modifié.'],
      ['fr', 404, { message: 'BACKUP_NOT_FOUND', statusCode: 404 }, 'Cette sauvegarde ne se trouve plus dans le dossier des sauvegardes.'],
      ['fr', 413, { message: 'BACKUP_TOO_LARGE', statusCode: 413 }, 'Fichier trop volumineux : 256 Mo au maximum.'],
      ['fr', 413, 'Payload Too Large', 'Fichier trop volumineux : 256 Mo au maximum.'],
      ['fr', 400, { message: 'database or disk is full', statusCode: 400 }, 'database or disk is full'],
      ['fr', 409, { message: 'RESTORE_RUNNING', statusCode: 409 }, 'Une restauration est déjà en cours : attendez qu\'elle se termine. Rien n\'a été modifié.'],
      ['ar', 400, { message: 'BACKUP_INVALID', statusCode: 400 }, 'هذه النسخة تالفة أو ليست نسخة احتياطية من Norvane. لم يتغيّر أي شيء.'],
      ['ar', 409, { message: 'RESTORE_RUNNING', statusCode: 409 }, 'هناك استعادة جارية بالفعل: انتظر حتى تنتهي. لم يتغيّر أي شيء.'],
      ['ar', 400, { message: 'database or disk is full', statusCode: 400 }, 'database or disk is full'],
    ])('in %s a %s reply %j is told in the dialog', async (lang, status, reply, text) => {
      setLang(lang);
      serve({ answer: (m, path) => (path === '/backup/restore' ? [status, reply] : undefined) });
      const { user, onRestored, reloadStatus } = show();
      await rows();
      const confirmName = lang === 'fr' ? 'Restaurer' : 'استعادة';
      await user.click(within(await row('norvane-2026-12-21.nrvbak')).getByRole('button', { name: confirmName }));
      const dialog = screen.getByRole('dialog');
      await within(dialog).findByTestId('restore-safety');
      await user.click(within(dialog).getByRole('button', { name: confirmName }));
      const alert = await within(dialog).findByTestId('restore-error');
      expect(alert.querySelectorAll('p')[0].textContent).toBe(lang === 'fr' ? 'Échec de la restauration' : 'فشلت الاستعادة');
      expect(alert.querySelectorAll('p')[1].textContent).toBe(text);
      expect(within(dialog).queryByRole('button', { name: confirmName })).toBeNull();
      expect(onRestored).not.toHaveBeenCalled();
      expect(reloadStatus).not.toHaveBeenCalled();
      expect(notify).not.toHaveBeenCalled();
      await user.click(within(dialog).getAllByRole('button', { name: lang === 'fr' ? 'Fermer' : 'إغلاق' }).at(-1));
      expect(screen.queryByRole('dialog')).toBeNull();
    });

    it('a failure in the dialog follows a change of language', async () => {
      serve({ answer: (m, path) => (path === '/backup/restore' ? refused('BACKUP_INVALID') : undefined) });
      const { user } = show();
      await rows();
      await user.click(within(await openFromList(user, 'norvane-2026-12-21.nrvbak')).getByRole('button', { name: 'Restaurer' }));
      const alert = await screen.findByTestId('restore-error');
      act(() => setLang('ar'));
      expect(alert.textContent).toBe('فشلت الاستعادةهذه النسخة تالفة أو ليست نسخة احتياطية من Norvane. لم يتغيّر أي شيء.');
    });

    it('a file over the limit is refused before anything is sent', async () => {
      const calls = serve();
      const { user } = show();
      await rows();
      const big = archiveFile('enorme.nrvbak');
      Object.defineProperty(big, 'size', { value: MAX_RESTORE_BYTES + 1 });
      const dialog = await openFromFile(user, big);
      expect(within(dialog).getByTestId('restore-error').textContent).toContain('Fichier trop volumineux : 256 Mo au maximum.');
      expect(within(dialog).queryByRole('button', { name: 'Restaurer' })).toBeNull();
      expect(posts(calls)).toEqual([]);
    });
  });

  it('on the settings page a restore builds the profile form afresh', async () => {
    let name = 'Avant';
    const calls = serve({
      answer: (m, path) => {
        if (path === '/store/profile') return [200, { name, technicians: [], deviceModels: [], issuePresets: [] }];
        if (path === '/backup/restore') { name = 'Restauré'; return undefined; }
        return undefined;
      },
    });
    const user = userEvent.setup();
    render(
      <StatusContext.Provider value={{ status: null, reloadStatus: () => {} }}>
        <SettingsScreen />
      </StatusContext.Provider>,
    );
    const field = () => screen.getByTestId('profile-card').querySelector('[name=name]');
    await waitFor(() => expect(field()?.value).toBe('Avant'));
    await user.type(field(), ' modifié');
    await rows();
    await user.click(within(await openFromList(user, 'norvane-2026-12-21.nrvbak')).getByRole('button', { name: 'Restaurer' }));
    await waitFor(() => expect(field()?.value).toBe('Restauré'));
    expect(calls.filter((c) => c.path === '/store/profile')).toHaveLength(2);
  });
});
