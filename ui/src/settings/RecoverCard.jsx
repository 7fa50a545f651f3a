// Bringing a shop's records back from its online account: the address and a
// pairing code, then the fetch's progress, asked every half second, until
// it is done (onDone(repairs)) or failed (its reason, and the form again for
// another try). A recovery already running when the panel appears
// (resume, or found so at mount) shows its progress at once.
//
// Props: defaultAddress; resume; notice (what the user must know before
// starting, drawn above the buttons); submitLabel; danger (the start button
// looks destructive); onCancel (a way back, none when absent); onDone.
import { useEffect, useRef, useState } from 'react';
import { CloudDownload } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { apiRequest, errorText } from '../lib/api.js';
import { RECOVER_POLL_MS, recoveryStep } from '../lib/cloud.js';
import { Num } from '../widgets/Num.jsx';
import { AccountFields } from './AccountFields.jsx';
import { usePoll } from '../lib/usePoll.js';

// received of total; plain integers, so "N / M" reads the same in both languages.
export function RecoverProgress({ received, total }) {
  const { t } = useI18n();
  const share = total > 0 ? Math.min(100, (received / total) * 100) : 0;
  return (
    <div data-testid="recover-running">
      <p className="fs-14 font-semibold text-ink">{t('cloud.recoverRunning')}</p>
      <div
        role="progressbar"
        aria-label={t('cloud.recoverProgress')}
        aria-valuemin={0}
        aria-valuenow={received}
        aria-valuemax={total}
        data-testid="recover-progress"
        className="mt-3 h-2.5 overflow-hidden rounded-full bg-slate-100"
      >
        <div className="h-full rounded-full bg-brand transition-[width]" style={{ width: `${share}%` }} />
      </div>
      <p className="fs-13 mt-2 text-slate-600">
        <Num>{`${received} / ${total}`}</Num> <span>{t('cloud.recoverRecords')}</span>
      </p>
      <p className="fs-12 mt-3 text-slate-500">{t('cloud.recoverKeepOpen')}</p>
    </div>
  );
}

export function RecoverCard({
  defaultAddress = '', resume = false, notice = null, submitLabel, danger = false, onCancel, onDone,
}) {
  const { t } = useI18n();
  const [fields, setFields] = useState({ address: defaultAddress, code: '' });
  // null: not asked yet; else a recoveryStep.
  const [step, setStep] = useState(resume ? { kind: 'running', received: 0, total: 0 } : null);
  const [failure, setFailure] = useState(null);
  const [sending, setSending] = useState(false);
  const finished = useRef(onDone);
  finished.current = onDone;
  const watching = step?.kind === 'running';

  // The address arrives after the panel when the account is asked late.
  useEffect(() => {
    setFields((f) => (f.address === '' && defaultAddress ? { ...f, address: defaultAddress } : f));
  }, [defaultAddress]);

  // A recovery started earlier (a reload in the middle of one) shows its
  // progress; one that ended before this screen is no news to it.
  useEffect(() => {
    if (resume) return undefined;
    let alive = true;
    apiRequest('/cloud/recover').then(
      (reply) => {
        if (!alive) return;
        const s = recoveryStep(reply);
        setStep((now) => now ?? (s.kind === 'running' ? s : { kind: 'idle' }));
      },
      () => { if (alive) setStep((now) => now ?? { kind: 'idle' }); },
    );
    return () => { alive = false; };
  }, [resume]);

  usePoll(async (alive) => {
    let reply;
    try {
      reply = await apiRequest('/cloud/recover');
    } catch {
      return; // The next poll asks again.
    }
    if (!alive.current) return;
    const s = recoveryStep(reply);
    // Idle: the program has not taken it up yet.
    if (s.kind === 'running' || s.kind === 'idle') {
      if (s.kind === 'running') setStep(s);
      return;
    }
    if (s.kind === 'failed') {
      setFailure(s.error);
      setStep({ kind: 'idle' });
      return;
    }
    setStep(s);
    finished.current?.(s.repairs);
  }, RECOVER_POLL_MS, watching);

  const start = async (e) => {
    e.preventDefault();
    setFailure(null);
    setSending(true);
    try {
      await apiRequest('/cloud/recover', { method: 'POST', body: { address: fields.address.trim(), code: fields.code } });
    } catch (err) {
      setSending(false);
      setFailure(err?.code ?? 'ERROR');
      return;
    }
    setSending(false);
    setStep({ kind: 'running', received: 0, total: 0 });
  };

  if (step?.kind === 'running') return <RecoverProgress received={step.received} total={step.total} />;
  if (step?.kind === 'done') {
    return (
      <p role="status" data-testid="recover-done" className="fs-14 font-semibold text-ink">
        {t('cloud.recoverDone', { n: step.repairs })}
      </p>
    );
  }
  return (
    <form onSubmit={start} data-testid="recover-form">
      <AccountFields
        idPrefix="recover"
        address={fields.address}
        code={fields.code}
        disabled={sending || step === null}
        onChange={(f) => { setFields(f); setFailure(null); }}
      />
      {failure && (
        <div role="alert" data-testid="recover-error" className="fs-13 mt-4 rounded-xl bg-danger-soft px-4 py-3 text-danger">
          <p className="font-semibold">{t('cloud.recoverFailed')}</p>
          <p className="mt-0.5">{errorText(failure)}</p>
        </div>
      )}
      {notice}
      <div className="mt-5 flex flex-wrap items-center justify-end gap-2">
        {onCancel && (
          <button type="button" className="btn btn-ghost" onClick={onCancel} disabled={sending}>{t('common.cancel')}</button>
        )}
        <button
          type="submit"
          className={`btn ${danger ? 'btn-danger' : 'btn-primary'}`}
          disabled={sending || step === null || fields.code.trim() === ''}
        >
          <CloudDownload size={16} />
          {submitLabel ?? t('cloud.recoverStart')}
        </button>
      </div>
    </form>
  );
}
