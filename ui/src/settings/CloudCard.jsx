// The shop's online account on the settings page. Not connected: the
// service's address and a pairing code, "connect this PC". Connected: the
// shop's name in the account, the last push it accepted, what waits, and
// "disconnect" (after a confirmation: the access is forgotten, the repairs
// stay). Set by NORVANE_SERVER / NORVANE_TOKEN, the card only says so.
// Always: recovering the shop's records from the account, behind the same
// warning as an archive's restore. onRestored: the records were replaced.
import { useEffect, useState } from 'react';
import { CloudDownload, Link2, Unlink } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { apiRequest, errorText } from '../lib/api.js';
import { useResource } from '../lib/useResource.js';
import { useStatus } from '../shared/StatusContext.js';
import { AccountFields } from './AccountFields.jsx';
import { RecoverCard } from './RecoverCard.jsx';
import { Card } from '../widgets/Card.jsx';
import { Loaded } from '../widgets/Loaded.jsx';
import { Num } from '../widgets/Num.jsx';
import { notify } from '../widgets/notify.jsx';

function Fact({ label, testid, children }) {
  return (
    <div className="flex items-baseline justify-between gap-4 py-1.5">
      <dt className="fs-13 shrink-0 text-slate-600">{label}</dt>
      <dd className="fs-14 min-w-0 break-words text-end font-semibold text-ink" data-testid={testid}>{children}</dd>
    </div>
  );
}

function AccountFacts({ account }) {
  const { t, num, ago, dateTime } = useI18n();
  return (
    <dl className="rounded-xl border border-slate-200 bg-slate-50 px-4 py-2" data-testid="cloud-facts">
      {/* The name is the shop's own text: it runs in its own direction. */}
      <Fact label={t('cloud.shop')} testid="cloud-shop"><bdi dir="auto">{account.shop || '—'}</bdi></Fact>
      <Fact label={t('cloud.address')} testid="cloud-address"><Num className="break-all">{account.address}</Num></Fact>
      <Fact label={t('cloud.lastSync')} testid="cloud-last-sync">
        {account.lastSync
          ? <span title={dateTime(account.lastSync)}>{ago(account.lastSync)}</span>
          : <span className="font-normal text-slate-500">{t('cloud.neverSync')}</span>}
      </Fact>
      <Fact label={t('cloud.pending')} testid="cloud-pending"><Num>{num(Number(account.pending) || 0)}</Num></Fact>
    </dl>
  );
}

// What a recovery replaces, worded as for an archive's restore.
function RecoverNotice() {
  const { t, num } = useI18n();
  const count = useResource('/repairs', { period: 'all', pageSize: 1 });
  let current;
  if (count.data !== undefined) current = Number.isFinite(count.data?.total) ? count.data.total : null;
  else if (count.error) current = null;
  let safety = t('soft.restoreSafetyIf');
  if (current > 0) safety = t('soft.restoreSafety');
  else if (current === 0) safety = t('soft.restoreNoSafety');
  return (
    <div className="mt-4" data-testid="recover-notice">
      {current > 0 && (
        <p className="fs-13 text-slate-700">
          {t('soft.restoreCountNow')} : <Num className="font-semibold">{num(current)}</Num>
        </p>
      )}
      <p className="fs-13 mt-2 text-slate-700">{t('cloud.recoverReplace')}</p>
      <p className="fs-13 mt-2 text-slate-700" data-testid="restore-safety">{safety}</p>
    </div>
  );
}

export function CloudCard({ onRestored = () => {} }) {
  const { t } = useI18n();
  const { reloadStatus } = useStatus();
  const account = useResource('/cloud');
  const a = account.data;
  // 'view', 'disconnect' (asking to confirm) or 'recover'.
  const [mode, setMode] = useState('view');
  const [fields, setFields] = useState(null);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState(null);

  useEffect(() => {
    if (a && fields === null) setFields({ address: String(a.address ?? ''), code: '' });
  }, [a, fields]);

  const connect = async (e) => {
    e.preventDefault();
    setBusy(true);
    setFailure(null);
    try {
      const reply = await apiRequest('/cloud/connect', { method: 'POST', body: { address: fields.address.trim(), code: fields.code } });
      notify(t('cloud.connected', { shop: reply?.shop ?? '' }));
      setFields((f) => ({ ...f, code: '' }));
      account.reload();
    } catch (err) {
      setFailure(err?.code ?? 'ERROR');
    } finally {
      setBusy(false);
    }
  };

  const disconnect = async () => {
    setBusy(true);
    try {
      await apiRequest('/cloud/disconnect', { method: 'POST' });
      notify(t('cloud.disconnected'));
      setMode('view');
      account.reload();
    } catch (err) {
      notify(errorText(err), 'err');
    } finally {
      setBusy(false);
    }
  };

  const recovered = (repairs) => {
    notify(t('cloud.recoverDone', { n: repairs }));
    setMode('view');
    setFields(null);
    account.reload();
    reloadStatus();
    onRestored();
  };

  let body;
  if (!a || !fields) {
    body = <Loaded resource={{ ...account, data: undefined }} waiting={<p className="fs-13 py-2 text-slate-500">…</p>} />;
  } else if (mode === 'recover') {
    body = (
      <>
        <h3 className="fs-14 mb-1 font-semibold text-ink">{t('cloud.recoverTitle')}</h3>
        <p className="fs-13 mb-4 text-slate-500">{t('cloud.recoverSub')}</p>
        <RecoverCard
          defaultAddress={fields.address}
          notice={<RecoverNotice />}
          submitLabel={t('cloud.recoverConfirm')}
          danger
          onCancel={() => setMode('view')}
          onDone={recovered}
        />
      </>
    );
  } else {
    body = (
      <>
        {a.fromEnvironment && (
          <p className="fs-13 mb-4 rounded-xl bg-brand-soft px-4 py-3 text-slate-700" data-testid="cloud-environment">
            {t('cloud.fromEnvironment')}
          </p>
        )}
        {a.connected ? (
          <>
            {!a.fromEnvironment && <p className="fs-13 mb-4 text-slate-500">{t('cloud.connectedHelp')}</p>}
            <AccountFacts account={a} />
            {!a.fromEnvironment && mode === 'view' && (
              <div className="mt-4 flex justify-end">
                <button type="button" className="btn btn-ghost text-danger border-red-200 hover:bg-danger-soft" onClick={() => setMode('disconnect')}>
                  <Unlink size={16} />{t('cloud.disconnect')}
                </button>
              </div>
            )}
            {!a.fromEnvironment && mode === 'disconnect' && (
              <div className="mt-4 rounded-xl border border-red-200 bg-red-50 px-4 py-3" role="group" data-testid="cloud-disconnect-confirm">
                <p className="fs-13 font-semibold text-red-800">{t('cloud.disconnectTitle')}</p>
                <p className="fs-13 mt-1 text-red-800">{t('cloud.disconnectText')}</p>
                <div className="mt-3 flex justify-end gap-2">
                  <button type="button" className="btn btn-ghost" onClick={() => setMode('view')} disabled={busy}>{t('common.cancel')}</button>
                  {/* The same words as the button it replaces: one "disconnect" on the card at a time. */}
                  <button type="button" className="btn btn-danger" onClick={disconnect} disabled={busy}>
                    <Unlink size={16} />{t('cloud.disconnect')}
                  </button>
                </div>
              </div>
            )}
          </>
        ) : !a.fromEnvironment && (
          <form onSubmit={connect} data-testid="cloud-connect">
            <p className="fs-13 mb-4 text-slate-500">{t('cloud.help')}</p>
            <AccountFields
              address={fields.address}
              code={fields.code}
              disabled={busy}
              onChange={(f) => { setFields(f); setFailure(null); }}
            />
            {failure && (
              <p role="alert" data-testid="cloud-error" className="fs-13 mt-4 rounded-xl bg-danger-soft px-4 py-3 text-danger">
                {errorText(failure)}
              </p>
            )}
            <div className="mt-4 flex justify-end">
              <button type="submit" className="btn btn-primary" disabled={busy || fields.code.trim() === ''}>
                <Link2 size={16} />{t('cloud.connect')}
              </button>
            </div>
          </form>
        )}
        <div className="mt-5 border-t border-slate-100 pt-4">
          <p className="fs-12 mb-2 text-slate-500">{t('cloud.recoverOffer')}</p>
          <button type="button" className="btn btn-ghost" onClick={() => setMode('recover')} disabled={busy}>
            <CloudDownload size={16} />{t('cloud.recoverTitle')}
          </button>
        </div>
      </>
    );
  }

  return <Card look="roomy" title={t('cloud.title')} testId="cloud-card">{body}</Card>;
}
