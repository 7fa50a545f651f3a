// The repair's money card: billed, cost and margin tiles, the costs (each
// removable) with the form to add one, the amount paid (editable until
// paid), the remaining balance, the fully-paid notice and the
// payments. Props: repair, busy, run(path, options) (the panel's action
// helper: resolves to the updated repair, or null after an error toast).
// A form is cleared or closed only when its action succeeded.
import { useState } from 'react';
import { Check, CheckCircle2, Pencil, Plus, TriangleAlert, X } from 'lucide-react';
import { useI18n } from '../../lib/i18n.js';
import { parseAmount } from '../../lib/format.js';
import { Num } from '../../widgets/Num.jsx';
import { Card } from '../../widgets/Card.jsx';
import { Tile } from '../../widgets/Tile.jsx';
import { RemoveButton } from './drawerParts.jsx';
import { PaymentsSection, isFullyPaid } from './PaymentsSection.jsx';

function CostsSection({ repair, run, busy }) {
  const { t, money } = useI18n();
  const [type, setType] = useState('PART');
  const [label, setLabel] = useState('');
  const [amount, setAmount] = useState('');
  const add = async (e) => {
    e.preventDefault();
    const value = parseAmount(amount);
    if (value === null) return;
    const body = { type };
    if (label.trim()) body.label = label.trim();
    body.amount = value;
    if (await run('/costs', { method: 'POST', body })) {
      setType('PART');
      setLabel('');
      setAmount('');
    }
  };
  return (
    <div className="mt-4">
      <p className="fs-12 mb-2 font-semibold text-slate-600">{t('repair.costs')}</p>
      <ul className="divide-y divide-slate-100">
        {repair.costs.map((cost) => {
          const typeText = t(`repair.costType.${cost.type === 'OTHER' ? 'OTHER' : 'PART'}`);
          return (
            <li key={cost.id} className="flex items-center justify-between gap-2 py-1.5 fs-13" data-testid="cost-row">
              <span className="min-w-0 truncate text-ink">
                {cost.label || typeText} <span className="text-slate-400">· {typeText}</span>
              </span>
              <span className="flex items-center gap-1">
                <Num className="font-semibold">{money(cost.amount)}</Num>
                <RemoveButton label={`${t('common.delete')} — ${cost.label || typeText}`} disabled={busy} onClick={() => run(`/costs/${cost.id}`, { method: 'DELETE' })} />
              </span>
            </li>
          );
        })}
      </ul>
      <form onSubmit={add} className="mt-2 flex items-center gap-2">
        <select className="input w-auto pe-8" name="costType" aria-label={t('repair.costs')} value={type} onChange={(e) => setType(e.target.value)}>
          <option value="PART">{t('repair.costType.PART')}</option>
          <option value="OTHER">{t('repair.costType.OTHER')}</option>
        </select>
        <input className="input min-w-0 flex-1" name="costLabel" placeholder={t('repair.costLabel')} value={label} onChange={(e) => setLabel(e.target.value)} />
        <input className="input w-[112px] shrink-0" name="costAmount" inputMode="decimal" placeholder={t('repair.amount')} value={amount} onChange={(e) => setAmount(e.target.value)} />
        <button type="submit" className="btn btn-soft w-10 shrink-0 px-0" aria-label={`${t('repair.costs')} +`} disabled={busy}>
          <Plus size={16} />
        </button>
      </form>
    </div>
  );
}

function PaidTile({ repair, run, busy }) {
  const { t, money } = useI18n();
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState('');
  const open = () => {
    setText(String(repair.amountPaid ?? 0));
    setEditing(true);
  };
  const [invalid, setInvalid] = useState(false);
  // Nothing readable is sent as nothing: null would be taken as 0 and erase
  // what was paid.
  const confirm = async (e) => {
    e.preventDefault();
    const paid = parseAmount(text);
    if (paid === null) {
      setInvalid(true);
      return;
    }
    if (await run('/paid', { method: 'POST', body: { paid } })) setEditing(false);
  };
  const editLink = repair.paymentStatus !== 'PAID' && !editing && (
    <button type="button" className="text-brand hover:text-brand-dark" aria-label={t('common.edit')} title={t('common.edit')} onClick={open}>
      <Pencil size={13} />
    </button>
  );
  return (
    <Tile label={t('repair.paidShort')} testId="paid-tile" extra={editLink}>
      {editing ? (
        <form onSubmit={confirm} className="flex items-center gap-1">
          <input
            className={`input h-8 min-w-0 flex-1 ${invalid ? 'border-red-500 ring-2 ring-red-100' : ''}`}
            name="paidAmount"
            inputMode="decimal"
            autoFocus
            aria-invalid={invalid || undefined}
            value={text}
            onChange={(e) => { setText(e.target.value); setInvalid(false); }}
          />
          <button type="submit" className="rounded-lg p-1.5 text-emerald-600 hover:bg-emerald-50" aria-label={t('common.confirm')} disabled={busy}><Check size={16} /></button>
          <button type="button" className="rounded-lg p-1.5 text-slate-400 hover:bg-slate-100" aria-label={t('common.cancel')} onClick={() => setEditing(false)}><X size={16} /></button>
        </form>
      ) : <Num>{money(repair.amountPaid)}</Num>}
    </Tile>
  );
}

export function FinanceCard({ repair, run, busy }) {
  const { t, money } = useI18n();
  const marginTone = repair.margin === null || repair.margin === undefined || repair.margin >= 0 ? 'text-emerald-600' : 'text-red-600';
  return (
    <Card look="panel" testId="finance-card" title={t('repair.finance')} action={<span className="fs-11 text-slate-400">{t('repair.marginInfo')}</span>}>
      <div className="grid grid-cols-3 gap-2">
        <Tile label={t('repair.billed')} testId="billed-tile"><Num>{money(repair.price)}</Num></Tile>
        <Tile label={t('repair.cost')} testId="cost-tile"><Num>{money(repair.totalCost)}</Num></Tile>
        <Tile label={t('repair.margin')} testId="margin-tile" tone={marginTone}><Num>{money(repair.margin)}</Num></Tile>
      </div>
      <CostsSection repair={repair} run={run} busy={busy} />
      <div className="mt-4 grid grid-cols-2 gap-2">
        <PaidTile repair={repair} run={run} busy={busy} />
        <Tile
          label={t('repair.remaining')}
          testId="remaining-tile"
          extra={repair.paymentStatus === 'PARTIAL' && (
            <span role="img" aria-label={t('repair.partialTip')} title={t('repair.partialTip')} className="text-amber-500">
              <TriangleAlert size={14} />
            </span>
          )}
        >
          <Num>{money(repair.balance)}</Num>
        </Tile>
      </div>
      {isFullyPaid(repair) && (
        <p className="mt-3 flex items-center gap-2 rounded-xl bg-emerald-50 px-3 py-2 fs-13 font-medium text-emerald-700" data-testid="payment-locked">
          <CheckCircle2 size={16} />
          {t('repair.paymentLocked')}
        </p>
      )}
      <PaymentsSection repair={repair} run={run} busy={busy} />
    </Card>
  );
}
