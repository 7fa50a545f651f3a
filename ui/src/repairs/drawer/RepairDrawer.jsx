// The side panel for one repair: status, details (view and edit), money
// (costs, payments, amount paid, balance), history, ticket printing and
// deletion. Props: id (the repair to show; falsy keeps the panel closed),
// onClose(), onChange(repair) called with every repair the server returns,
// onDeleted(id) once the server has deleted the shown repair (before onClose).
// The panel reloads the repair each time it opens (a failed first load offers
// Réessayer); every action's reply replaces the shown copy, and a refused
// action changes nothing on screen.
//
// This file is the shell: loading, the head, the action helper the cards
// share, the status card and deletion; the other cards live in their own
// files.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Smartphone, Trash2 } from 'lucide-react';
import { useI18n } from '../../lib/i18n.js';
import { apiRequest, errorText } from '../../lib/api.js';
import { useResource } from '../../lib/useResource.js';
import { CloseButton, Drawer } from '../../widgets/Drawer.jsx';
import { Loaded } from '../../widgets/Loaded.jsx';
import { StatusBadge } from '../../widgets/StatusBadge.jsx';
import { Num } from '../../widgets/Num.jsx';
import { notify } from '../../widgets/notify.jsx';
import { StatusControl } from '../controls/index.js';
import { Card } from '../../widgets/Card.jsx';
import { DetailsCard } from './DetailsCard.jsx';
import { FinanceCard } from './FinanceCard.jsx';
import { HistoryTimeline } from './HistoryTimeline.jsx';
import { NotifiedMark, NotifyControl } from '../controls/index.js';
import { withUnlockCode } from '../rules/index.js';

function StatusCard({ repair, onChange }) {
  const { t } = useI18n();
  return (
    <Card look="panel" testId="status-card">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <div className="flex flex-col gap-1.5">
          <span className="fs-11 font-medium uppercase tracking-wide text-slate-400">{t('repair.status')}</span>
          <StatusBadge status={repair.status} />
          {repair.status === 'NOT_REPAIRED' && repair.notRepairedReason && (
            <p className="fs-13 text-red-600" data-testid="not-repaired-reason">{repair.notRepairedReason}</p>
          )}
        </div>
        <StatusControl repair={repair} onChange={onChange} />
      </div>
      <div className="mt-3 flex flex-wrap items-center justify-between gap-2 border-t border-slate-100 pt-3">
        <NotifyControl repair={repair} onChange={onChange} />
        <NotifiedMark repair={repair} />
      </div>
    </Card>
  );
}

export function RepairDrawer({ id, onClose, onChange, onDeleted }) {
  const { t } = useI18n();
  // Another repair, or the same one opened again, starts from the spinner.
  const resource = useResource(id ? `/repairs/${id}` : null, undefined, { keep: false });
  const { data: repair, error, setData: setRepair } = resource;
  const [busy, setBusy] = useState(false);
  const shownId = useRef(id);

  useEffect(() => { shownId.current = id; }, [id]);
  useEffect(() => { if (error) notify(errorText(error), 'err'); }, [error]);

  // A reply for a repair no longer shown still reaches the screen's list.
  const apply = useCallback((updated, sentBody) => {
    if (updated?.id === shownId.current) setRepair((shown) => withUnlockCode(shown, updated, sentBody));
    onChange?.(updated);
  }, [onChange]);

  // Runs one action on the shown repair; the updated repair, or null after
  // the error toast.
  const run = useCallback(async (path, options) => {
    setBusy(true);
    try {
      const updated = await apiRequest(`/repairs/${shownId.current}${path}`, options);
      apply(updated, options?.body);
      return updated;
    } catch (err) {
      notify(errorText(err), 'err');
      return null;
    } finally {
      setBusy(false);
    }
  }, [apply]);

  const remove = async () => {
    if (!window.confirm(t('repair.deleteConfirm'))) return;
    setBusy(true);
    try {
      await apiRequest(`/repairs/${repair.id}`, { method: 'DELETE' });
      notify(t('repair.deleted'));
      onDeleted?.(repair.id);
      onClose?.();
    } catch (err) {
      notify(errorText(err), 'err');
    } finally {
      setBusy(false);
    }
  };

  return (
    <Drawer open={Boolean(id)} onClose={onClose} label={repair?.reference ?? t('common.details')}>
      <header className="sticky top-0 z-10 flex items-center gap-3 border-b border-slate-200 bg-white px-5 py-4">
        <span className="flex size-10 shrink-0 items-center justify-center rounded-xl bg-brand-soft text-brand">
          <Smartphone size={20} />
        </span>
        <div className="min-w-0 flex-1">
          <h2 className="truncate text-base font-bold text-ink" data-testid="drawer-model">{repair ? repair.deviceModel : '…'}</h2>
          {repair && <p className="fs-12 text-slate-500"><Num>#{repair.reference}</Num></p>}
        </div>
        <CloseButton />
      </header>
      <Loaded resource={resource}>
        {() => (
          <div key={repair.id} className="flex flex-col gap-4 p-5">
            <StatusCard repair={repair} onChange={apply} />
            <DetailsCard repair={repair} run={run} busy={busy} />
            <FinanceCard repair={repair} run={run} busy={busy} />
            <HistoryTimeline repair={repair} />
            <button type="button" className="btn btn-danger w-full" disabled={busy} onClick={remove}>
              <Trash2 size={16} />
              {t('common.delete')}
            </button>
          </div>
        )}
      </Loaded>
    </Drawer>
  );
}
