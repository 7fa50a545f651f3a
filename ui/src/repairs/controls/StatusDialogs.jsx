// The two questions a status change may ask first: why a repair was not
// repaired, and what happens to the money owed when a device is handed back.
import { useState } from 'react';
import { Check } from 'lucide-react';
import { useI18n } from '../../lib/i18n.js';
import { parseAmount } from '../../lib/format.js';
import { Dialog } from '../../widgets/Dialog.jsx';
import { Num } from '../../widgets/Num.jsx';
import { receivedAmount } from '../rules/index.js';

const AMOUNT_MARK = '\u0000';

export function ReasonDialog({ repair, onCancel, onConfirm }) {
  const { t } = useI18n();
  const [reason, setReason] = useState('');
  const submit = (e) => {
    e.preventDefault();
    const text = reason;
    setReason('');
    onConfirm(text);
  };
  return (
    <Dialog open onClose={onCancel} title={t('status.NOT_REPAIRED')} subtitle={`${repair.reference} · ${repair.deviceModel}`}>
      <form onSubmit={submit}>
        <label className="label">
          {t('repair.reason')}
          <input
            className="input mt-1.5"
            name="reason"
            autoFocus
            placeholder={t('repair.reasonPh')}
            value={reason}
            onChange={(e) => setReason(e.target.value)}
          />
        </label>
        <div className="mt-5 flex justify-end gap-2">
          <button type="button" className="btn btn-ghost" onClick={onCancel}>{t('common.cancel')}</button>
          <button type="submit" className="btn btn-danger">{t('common.confirm')}</button>
        </div>
      </form>
    </Dialog>
  );
}

// Money a dialog line shows, isolated so it reads left to right in Arabic.
function Figure({ label, value, testId, strong = false }) {
  return (
    <div className="flex items-center justify-between gap-3 py-1" data-testid={testId}>
      <dt className="text-slate-600">{label}</dt>
      <dd><Num className={strong ? 'font-bold text-amber-700' : 'font-semibold text-slate-800'}>{value}</Num></dd>
    </div>
  );
}

export function PickupDialog({ repair, onCancel, onFull, onReceived, onWithoutPayment }) {
  const { t, money } = useI18n();
  const [step, setStep] = useState('ask');
  const [amount, setAmount] = useState('');
  const [error, setError] = useState(null);
  const balance = Number(repair.balance) || 0;
  const paid = Number(repair.amountPaid) || 0;
  const [before, after = ''] = t('repair.pickupQ', { amount: AMOUNT_MARK }).split(AMOUNT_MARK);
  const typed = parseAmount(amount);
  const left = typed !== null && typed > 0 && typed <= balance ? balance - typed : null;
  const submit = (e) => {
    e.preventDefault();
    const read = receivedAmount(amount, balance);
    if (read.error) {
      setError(read.error);
      return;
    }
    onReceived(read.amount);
  };
  const [leftBefore, leftAfter = ''] = t('repair.pickupAfter', { amount: AMOUNT_MARK }).split(AMOUNT_MARK);
  return (
    <Dialog open onClose={onCancel} title={t('repair.pickupTitle')} subtitle={`${repair.reference} · ${repair.deviceModel}`}>
      <dl className="rounded-xl border border-slate-200 px-4 py-2 fs-14" data-testid="pickup-figures">
        <Figure label={t('repair.price')} value={money(repair.price)} testId="pickup-price" />
        <Figure label={t('repair.paidShort')} value={money(paid)} testId="pickup-paid" />
        <Figure label={t('repair.remaining')} value={money(balance)} testId="pickup-due" strong />
      </dl>
      <p className="mt-4 fs-14 text-slate-700" data-testid="pickup-question">
        {before}<Num className="font-semibold">{money(balance)}</Num>{after}
      </p>
      <div className="mt-3 grid grid-cols-2 gap-2">
        <button type="button" className="btn btn-primary" onClick={onFull}>
          <Check size={16} />
          {t('repair.pickupFull')}
        </button>
        <button type="button" className={`btn ${step === 'received' ? 'btn-soft ring-2 ring-brand/30' : 'btn-soft'}`} aria-expanded={step === 'received'} onClick={() => setStep('received')}>
          {t('repair.pickupNo')}
        </button>
      </div>
      {step === 'received' && (
        <form onSubmit={submit} noValidate className="mt-4 rounded-xl border border-slate-200 bg-slate-50 p-4" data-testid="pickup-received">
          <label className="label">
            {t('repair.pickupReceived')}
            <input
              className={`input mt-1.5 ${error ? 'border-red-500 ring-2 ring-red-100' : ''}`}
              name="pickupReceived"
              inputMode="decimal"
              autoFocus
              autoComplete="off"
              value={amount}
              aria-invalid={error ? true : undefined}
              aria-describedby="pickup-received-note"
              onChange={(e) => { setAmount(e.target.value); setError(null); }}
            />
          </label>
          <p id="pickup-received-note" role={error ? 'alert' : undefined} className={`mt-1.5 fs-12 ${error ? 'text-red-600' : 'text-slate-500'}`} data-testid="pickup-note">
            {error
              ? t(`repair.${error}`, { amount: money(balance) })
              : left !== null && <>{leftBefore}<Num className="font-semibold">{money(left)}</Num>{leftAfter}</>}
          </p>
          <button type="submit" className="btn btn-primary mt-3 w-full">{t('repair.pickupRecord')}</button>
          <button type="button" className="btn btn-ghost mt-2 w-full" onClick={onWithoutPayment}>{t('repair.pickupWithoutPayment')}</button>
        </form>
      )}
    </Dialog>
  );
}
