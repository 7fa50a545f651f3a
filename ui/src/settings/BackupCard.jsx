// The backup card: a backup on demand, the latest archives of the backup
// folder, and restoring one of them or a file the user picks. Nothing is sent
// for a restore before the user has seen what it replaces and confirmed.
import { useRef, useState } from 'react';
import { FileUp, Info, RotateCcw, Save } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { apiRequest } from '../lib/api.js';
import { useResource } from '../lib/useResource.js';
import { useStatus } from '../shared/StatusContext.js';
import { Dialog } from '../widgets/Dialog.jsx';
import { Num } from '../widgets/Num.jsx';
import { Spinner } from '../widgets/Spinner.jsx';
import { notify } from '../widgets/notify.jsx';
import { Card } from '../widgets/Card.jsx';

// The server refuses larger uploads; a file past it is refused here before
// hundreds of megabytes cross the loopback for nothing.
export const MAX_RESTORE_BYTES = 256 * 1024 * 1024;
// The folder keeps 30: the card shows the latest few until asked for all.
export const SHOWN_ARCHIVES = 5;

// A translated text for the codes the dictionary knows, the server's own
// words otherwise: an unexpected failure must still say what happened.
export function restoreErrorText(t, error) {
  const code = error?.status === 413 ? 'BACKUP_TOO_LARGE' : String(error?.code ?? error?.message ?? error);
  const key = `errors.${code}`;
  const text = t(key);
  return text === key ? code : text;
}

function Count({ label, testid, children }) {
  return (
    <div className="flex items-center justify-between gap-4 py-1.5">
      <dt className="fs-13 text-slate-600">{label}</dt>
      <dd className="fs-14 font-semibold text-ink text-end" data-testid={testid}>{children}</dd>
    </div>
  );
}

// source: { name, repairs } for an archive of the list, { file } for a pick.
function RestoreDialog({ source, onClose, onRestored }) {
  const { t, num } = useI18n();
  // The repairs the database holds now: undefined while asked, null when unknown.
  const count = useResource('/repairs', { period: 'all', pageSize: 1 });
  let current;
  if (count.data !== undefined) current = Number.isFinite(count.data?.total) ? count.data.total : null;
  else if (count.error) current = null;
  const [busy, setBusy] = useState(false);
  // Kept as the failure itself, so the text follows a change of language.
  const [error, setError] = useState(
    source.file && source.file.size > MAX_RESTORE_BYTES ? { code: 'BACKUP_TOO_LARGE' } : null,
  );

  const confirm = async () => {
    setBusy(true);
    try {
      const reply = source.file
        ? await apiRequest('/backup/restore', { method: 'POST', bytes: source.file, contentType: 'application/zip' })
        : await apiRequest('/backup/restore', { method: 'POST', body: { name: source.name } });
      onRestored(reply ?? {});
    } catch (err) {
      setError(err ?? { code: 'ERROR' });
      setBusy(false);
    }
  };

  let incoming;
  if (source.file) incoming = <span className="font-normal text-slate-500">{t('soft.restoreFileUnknown')}</span>;
  else if (source.repairs === null || source.repairs === undefined) incoming = <span className="font-normal text-slate-500">{t('soft.restoreUnreadable')}</span>;
  else incoming = <Num>{num(source.repairs)}</Num>;

  let safety = t('soft.restoreSafetyIf');
  if (current > 0) safety = t('soft.restoreSafety');
  else if (current === 0) safety = t('soft.restoreNoSafety');

  return (
    <Dialog
      open
      onClose={busy ? () => {} : onClose}
      title={t('soft.restoreTitle')}
      subtitle={<Num className="break-all">{source.file ? source.file.name : source.name}</Num>}
    >
      <dl className="rounded-xl border border-slate-200 bg-slate-50 px-4 py-2" data-testid="restore-counts">
        <Count label={t('soft.restoreCountNow')} testid="restore-current">
          {current === undefined ? <Spinner size={16} /> : <Num>{num(current)}</Num>}
        </Count>
        <Count label={t('soft.restoreCountArchive')} testid="restore-incoming">{incoming}</Count>
      </dl>
      <p className="fs-13 mt-4 text-slate-700">{t('soft.restoreReplace')}</p>
      {current !== undefined && <p className="fs-13 mt-2 text-slate-700" data-testid="restore-safety">{safety}</p>}
      {error && (
        <div className="fs-13 mt-4 rounded-xl bg-danger-soft px-4 py-3 text-danger" role="alert" data-testid="restore-error">
          <p className="font-semibold">{t('soft.restoreFailed')}</p>
          <p className="mt-0.5">{restoreErrorText(t, error)}</p>
        </div>
      )}
      <div className="mt-5 flex justify-end gap-2">
        {error ? (
          <button type="button" className="btn btn-ghost" onClick={onClose}>{t('common.close')}</button>
        ) : (
          <>
            <button type="button" className="btn btn-ghost" onClick={onClose} disabled={busy}>{t('common.cancel')}</button>
            {/* Waits for today's count: the user confirms knowing what is replaced. */}
            <button type="button" className="btn btn-danger" onClick={confirm} disabled={busy || current === undefined}>
              {busy ? <Spinner size={16} className="text-danger" /> : <RotateCcw size={16} />}
              {t('soft.restore')}
            </button>
          </>
        )}
      </div>
    </Dialog>
  );
}

function ArchiveRow({ item, onRestore }) {
  const { t, num, size, dateTime } = useI18n();
  return (
    <li className="flex items-center gap-3 py-2.5" data-testid="backup-item" data-name={item.name}>
      <div className="min-w-0 flex-1">
        <p className="fs-13 font-semibold text-ink">
          <Num>{dateTime(item.at)}</Num>
          {item.safety && (
            <span className="fs-12 ms-2 rounded-md bg-slate-100 px-1.5 py-0.5 font-medium text-slate-600" data-testid="backup-safety">
              {t('soft.backupSafety')}
            </span>
          )}
        </p>
        <p className="fs-12 truncate text-slate-500" title={item.name}><Num>{item.name}</Num></p>
        <p className="fs-12 text-slate-500">
          <Num>{size(item.size)}</Num>
          <span aria-hidden="true"> · </span>
          <span data-testid="backup-repairs">{t('soft.backupRepairs', { n: num(item.repairs) })}</span>
        </p>
      </div>
      <button type="button" className="btn btn-ghost shrink-0" onClick={() => onRestore(item)}>
        <RotateCcw size={14} />{t('soft.restore')}
      </button>
    </li>
  );
}

// onRestored: called after a restore so the page shows the restored data.
export function BackupCard({ onRestored = () => {} }) {
  const { t, num } = useI18n();
  const { reloadStatus } = useStatus();
  const list = useResource('/backup/list');
  const [backingUp, setBackingUp] = useState(false);
  const [source, setSource] = useState(null);
  const [showAll, setShowAll] = useState(false);
  const picker = useRef(null);

  const backup = async () => {
    setBackingUp(true);
    try {
      const r = await apiRequest('/backup/now', { method: 'POST' });
      // The path is isolated left to right (LRI … PDI): in Arabic its folders
      // would otherwise be laid out, and wrap, in right-to-left order.
      notify(`${t('soft.backupDone')} — \u2066${r?.path ?? ''}\u2069`);
    } catch {
      notify(t('soft.backupError'), 'err');
    } finally {
      setBackingUp(false);
      list.reload();
    }
  };

  const picked = (e) => {
    const file = e.target.files?.[0];
    // Cleared so that picking the same file again opens the dialog again.
    e.target.value = '';
    if (file) setSource({ file });
  };

  const restored = (reply) => {
    setSource(null);
    const done = t('soft.restoreDone', { n: num(reply.repairs) });
    notify(reply.safety ? `${done} — ${t('soft.restoreSafetyName', { name: reply.safety })}` : done);
    list.reload();
    reloadStatus();
    onRestored();
  };

  const items = Array.isArray(list.data?.items) ? list.data.items : [];
  const shown = showAll ? items : items.slice(0, SHOWN_ARCHIVES);

  return (
    <Card look="roomy" title={t('soft.backupTitle')} testId="backup-card">
      <p className="fs-13 mb-4 text-slate-500">{t('soft.backupHelp')}</p>
      <div className="flex flex-wrap gap-2">
        <button type="button" className="btn btn-primary" onClick={backup} disabled={backingUp}><Save size={16} />{t('soft.backupNow')}</button>
        <button type="button" className="btn btn-ghost" onClick={() => picker.current?.click()}><FileUp size={16} />{t('soft.restoreFile')}</button>
        <input ref={picker} type="file" accept=".nrvbak,.zip" className="hidden" data-testid="restore-file" onChange={picked} />
      </div>
      <p className="fs-12 mt-3 flex items-start gap-1.5 text-slate-400"><Info size={14} className="mt-0.5 shrink-0" />{t('soft.backupAuto')}</p>

      <h3 className="fs-13 mt-5 font-semibold text-ink">{t('soft.backupList')}</h3>
      <div className="mt-1" data-testid="backup-list">
        {list.data === undefined && list.error && <p className="fs-13 py-2 text-red-600" role="alert">{t('soft.backupListError')}</p>}
        {list.data === undefined && !list.error && <div className="flex justify-center py-4"><Spinner size={20} /></div>}
        {list.data !== undefined && items.length === 0 && <p className="fs-13 py-2 text-slate-500">{t('soft.backupNone')}</p>}
        {shown.length > 0 && (
          <ul className="divide-y divide-slate-100">
            {shown.map((item) => (
              <ArchiveRow key={item.name} item={item} onRestore={(x) => setSource({ name: x.name, repairs: x.repairs })} />
            ))}
          </ul>
        )}
        {shown.length < items.length && (
          <button type="button" className="fs-13 mt-1 font-semibold text-brand hover:underline" onClick={() => setShowAll(true)}>
            {`${t('common.seeAll')} (${num(items.length)})`}
          </button>
        )}
      </div>

      {source && <RestoreDialog source={source} onClose={() => setSource(null)} onRestored={restored} />}
    </Card>
  );
}
