// The repair's payments: the payment state, the list of payments (each
// removable) and, until the repair is fully paid, the form to add one or to
// pay the whole balance. Props: repair, busy, run(path, options) (the
// panel's action helper: resolves to the updated repair, or null after an
// error toast). Also exports isFullyPaid(repair), the rule that locks it.
import { useState } from 'react';
import { Wallet } from 'lucide-react';
import { useI18n } from '../../lib/i18n.js';
import { parseAmount } from '../../lib/format.js';
import { Num } from '../../widgets/Num.jsx';
import { hasPrice } from '../rules/index.js';
import { RemoveButton } from './drawerParts.jsx';

export const isFullyPaid = (repair) => repair.paymentStatus === 'PAID' && hasPrice(repair);

const PAYMENT_TONES = { PAID: 'text-emerald-600', PARTIAL: 'text-amber-600' };

export function PaymentsSection({ repair, run, busy }) {
  const { t, money, dateTime } = useI18n();
  const [amount, setAmount] = useState('');
  const add = async (e) => {
    e.preventDefault();
    const value = parseAmount(amount);
    if (value === null) return;
    if (await run('/payments', { method: 'POST', body: { amount: value } })) setAmount('');
  };
  return (
    <div className="mt-4">
      <p className="fs-12 mb-2 font-semibold text-slate-600">
        {t('repair.payments')} · <span className={PAYMENT_TONES[repair.paymentStatus] ?? 'text-slate-500'} data-testid="payment-status">
          {t(`payment.${repair.paymentStatus}`)}
        </span>
      </p>
      <ul className="divide-y divide-slate-100">
        {repair.payments.map((p) => (
          <li key={p.id} className="flex items-center justify-between gap-2 py-1.5 fs-13" data-testid="payment-row">
            <span className="text-slate-600"><Num>{dateTime(p.receivedAt)}</Num> · {t(`payment.${p.method}`)}</span>
            <span className="flex items-center gap-1">
              <Num className="font-semibold text-emerald-600">+{money(p.amount)}</Num>
              <RemoveButton label={`${t('common.delete')} — ${money(p.amount)}`} disabled={busy} onClick={() => run(`/payments/${p.id}`, { method: 'DELETE' })} />
            </span>
          </li>
        ))}
      </ul>
      {!isFullyPaid(repair) && (
        <form onSubmit={add} className="mt-2 flex flex-wrap items-center gap-2" data-testid="payment-form">
          <input className="input min-w-0 flex-1" name="paymentAmount" inputMode="decimal" placeholder={t('repair.amount')} value={amount} onChange={(e) => setAmount(e.target.value)} />
          <button type="submit" className="btn btn-soft" disabled={busy}>
            <Wallet size={16} />
            {t('repair.addPayment')}
          </button>
          {repair.balance > 0 && (
            <button type="button" className="btn btn-primary" disabled={busy} onClick={() => run('/pay-balance', { method: 'POST' })}>
              {t('repair.payBalance')}
            </button>
          )}
        </form>
      )}
    </div>
  );
}
