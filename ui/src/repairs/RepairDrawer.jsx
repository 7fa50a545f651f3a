// The side panel for one repair: status, details (view and edit), money
// (costs, payments, amount paid, balance), history, ticket printing and
// deletion. Props: id (the repair to show; falsy keeps the panel closed),
// onClose(), onChange(repair) called with every repair the server returns
// and, after a deletion, with a copy whose id is "deleted:" + the old id.
// The panel reloads the repair each time it opens; every action's reply
// replaces the shown copy, and a refused action changes nothing on screen.
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  Check, CheckCircle2, Pencil, Plus, Printer, Smartphone, Trash2, TriangleAlert, Wallet, X,
} from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { apiRequest, errorText } from '../lib/api.js';
import { parseAmount, unreadableAmount } from '../lib/format.js';
import { STATUS_COLORS } from '../lib/statuses.js';
import { useStatus } from '../frame/StatusContext.js';
import { Drawer } from '../widgets/Drawer.jsx';
import { Spinner } from '../widgets/Spinner.jsx';
import { StatusBadge } from '../widgets/StatusBadge.jsx';
import { CallButton } from '../widgets/CallButton.jsx';
import { Num } from '../widgets/Num.jsx';
import { notify } from '../widgets/notify.jsx';
import { DELETED_PREFIX } from './patchItems.js';
import { useShopLists } from './shopLists.js';
import { hasPrice } from './statusFlow.js';
import { StatusControl } from './StatusControl.jsx';
import { TechnicianPicker } from './TechnicianPicker.jsx';
import { printDepositTicket } from './depositTicket.js';

const isFullyPaid = (repair) => repair.paymentStatus === 'PAID' && hasPrice(repair);
const issuesText = (repair) => [repair.issue, repair.issue2, repair.issue3].filter(Boolean).join('  +  ');

export function editForm(repair) {
  return {
    deviceModel: repair.deviceModel ?? '',
    issue: repair.issue ?? '',
    issue2: repair.issue2 ?? '',
    issue3: repair.issue3 ?? '',
    customerPhone: repair.customer?.phone ?? '',
    customerName: repair.customer?.name ?? '',
    price: hasPrice(repair) ? String(repair.price) : '',
    notes: repair.notes ?? '',
    technicianName: repair.technicianName ?? '',
  };
}

// Texts go as typed so a field can be emptied; an empty technician is left
// out because the server refuses to remove one; an empty price is null,
// which removes the price.
export function editBody(form) {
  const body = {
    deviceModel: form.deviceModel,
    issue: form.issue,
    issue2: form.issue2,
    issue3: form.issue3,
    customerName: form.customerName,
    customerPhone: form.customerPhone,
    notes: form.notes,
  };
  const technician = form.technicianName.trim();
  if (technician) body.technicianName = technician;
  body.price = parseAmount(form.price);
  return body;
}

function Card({ testId, title, action, children }) {
  return (
    <section className="card p-5" data-testid={testId}>
      {(title || action) && (
        <div className="mb-4 flex items-center justify-between gap-3">
          <h3 className="fs-14 font-bold text-ink">{title}</h3>
          {action}
        </div>
      )}
      {children}
    </section>
  );
}

function Info({ label, full, children }) {
  return (
    <div className={full ? 'col-span-2' : ''}>
      <dt className="fs-11 font-medium uppercase tracking-wide text-slate-400">{label}</dt>
      <dd className="fs-14 mt-0.5 break-words text-ink">{children}</dd>
    </div>
  );
}

function Field({ label, full, children }) {
  return (
    <div className={full ? 'sm:col-span-2' : ''}>
      <label className="label">{label}{children}</label>
    </div>
  );
}

function StatusCard({ repair, onChange }) {
  const { t } = useI18n();
  return (
    <Card testId="status-card">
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
    </Card>
  );
}

function DetailsView({ repair, shopName }) {
  const { t, lang, dateTime } = useI18n();
  const phone = repair.customer?.phone;
  return (
    <>
      <dl className="grid grid-cols-2 gap-x-4 gap-y-3">
        <Info label={t('repair.issue')} full><span className="whitespace-pre-wrap">{issuesText(repair)}</span></Info>
        <Info label={t('repair.customer')}>{repair.customer?.name || t('repair.anonymous')}</Info>
        <Info label={t('common.phone')}>
          <span className="inline-flex items-center gap-2">
            {phone ? <Num>{phone}</Num> : '—'}
            <CallButton phone={phone} />
          </span>
        </Info>
        <Info label={t('repair.technician')}>{repair.technicianName || '—'}</Info>
        <Info label={t('repair.created')}><Num>{dateTime(repair.createdAt)}</Num></Info>
        <Info label={t('repair.store')}>{shopName || '—'}</Info>
        {repair.notes && <Info label={t('repair.notes')} full><span className="whitespace-pre-wrap">{repair.notes}</span></Info>}
      </dl>
      <div className="mt-4 flex items-center justify-between gap-3 rounded-xl bg-slate-50 px-4 py-3">
        <span className="fs-13 text-slate-600">{t('repair.print')}</span>
        <button type="button" className="btn btn-ghost h-9" onClick={() => printDepositTicket(repair, shopName, lang)}>
          <Printer size={16} />
          {t('repair.print')}
        </button>
      </div>
    </>
  );
}

function DetailsEdit({ repair, busy, onCancel, onSave }) {
  const { t } = useI18n();
  const { technicians } = useShopLists();
  const [form, setForm] = useState(() => editForm(repair));
  const [priceInvalid, setPriceInvalid] = useState(false);
  const text = (name) => ({
    name,
    value: form[name],
    onChange: (e) => {
      setForm((f) => ({ ...f, [name]: e.target.value }));
      if (name === 'price') setPriceInvalid(false);
    },
  });
  const submit = (e) => {
    e.preventDefault();
    // An emptied price removes it; a mistyped one ("8500DA") must not.
    if (unreadableAmount(form.price)) {
      setPriceInvalid(true);
      return;
    }
    onSave(editBody(form));
  };
  return (
    <form onSubmit={submit} className="grid gap-4 sm:grid-cols-2">
      <Field label={t('repair.model')}><input className="input mt-1.5" {...text('deviceModel')} /></Field>
      <Field label={t('repair.issue')}><input className="input mt-1.5" placeholder={t('repair.issuePh')} {...text('issue')} /></Field>
      <Field label={t('repair.issue2')}><input className="input mt-1.5" {...text('issue2')} /></Field>
      <Field label={t('repair.issue3')}><input className="input mt-1.5" {...text('issue3')} /></Field>
      <Field label={t('repair.phoneOptional')}><input className="input mt-1.5" type="tel" inputMode="tel" {...text('customerPhone')} /></Field>
      <Field label={t('repair.customerName')}><input className="input mt-1.5" {...text('customerName')} /></Field>
      <Field label={t('repair.billed')}><input className={`input mt-1.5 ${priceInvalid ? 'border-red-500 ring-2 ring-red-100' : ''}`} inputMode="decimal" aria-invalid={priceInvalid || undefined} {...text('price')} /></Field>
      <div className="sm:col-span-2">
        <span className="label">{t('repair.technician')}</span>
        <TechnicianPicker
          technicians={technicians}
          value={form.technicianName}
          onChange={(name) => setForm((f) => ({ ...f, technicianName: name }))}
        />
      </div>
      <Field label={t('repair.notes')} full><textarea className="input mt-1.5 h-20 py-2" {...text('notes')} /></Field>
      <div className="flex justify-end gap-2 sm:col-span-2">
        <button type="button" className="btn btn-ghost" onClick={onCancel}>{t('common.cancel')}</button>
        <button type="submit" className="btn btn-primary" disabled={busy}>{t('common.save')}</button>
      </div>
    </form>
  );
}

function DetailsCard({ repair, run, busy }) {
  const { t } = useI18n();
  const { status } = useStatus();
  const [editing, setEditing] = useState(false);
  const shopName = repair.store?.name || status?.storeName || '';
  const save = async (body) => {
    if (await run('', { method: 'PATCH', body })) {
      setEditing(false);
      notify(t('common.saved'));
    }
  };
  const editLink = !editing && (
    <button type="button" className="inline-flex items-center gap-1 fs-13 font-semibold text-brand hover:underline" onClick={() => setEditing(true)}>
      <Pencil size={14} />
      {t('common.edit')}
    </button>
  );
  return (
    <Card testId="details-card" title={t('common.details')} action={editLink}>
      {editing
        ? <DetailsEdit repair={repair} busy={busy} onCancel={() => setEditing(false)} onSave={save} />
        : <DetailsView repair={repair} shopName={shopName} />}
    </Card>
  );
}

function Tile({ label, tone = 'text-ink', testId, children, extra }) {
  return (
    <div className="rounded-xl bg-slate-50 px-3 py-2.5" data-testid={testId}>
      <div className="flex items-center justify-between gap-2">
        <span className="fs-11 font-medium uppercase tracking-wide text-slate-400">{label}</span>
        {extra}
      </div>
      <div className={`mt-1 fs-14 font-bold ${tone}`}>{children}</div>
    </div>
  );
}

function RemoveButton({ label, disabled, onClick }) {
  return (
    <button type="button" aria-label={label} title={label} disabled={disabled} onClick={onClick}
      className="rounded-lg p-1.5 text-slate-400 hover:bg-red-50 hover:text-red-600 disabled:opacity-50">
      <X size={14} />
    </button>
  );
}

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

const PAYMENT_TONES = { PAID: 'text-emerald-600', PARTIAL: 'text-amber-600' };

function PaymentsSection({ repair, run, busy }) {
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

function FinanceCard({ repair, run, busy }) {
  const { t, money } = useI18n();
  const marginTone = repair.margin === null || repair.margin === undefined || repair.margin >= 0 ? 'text-emerald-600' : 'text-red-600';
  return (
    <Card testId="finance-card" title={t('repair.finance')} action={<span className="fs-11 text-slate-400">{t('repair.marginInfo')}</span>}>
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

function HistoryCard({ repair }) {
  const { t, dateTime } = useI18n();
  return (
    <Card testId="history-card" title={t('repair.history')}>
      <ol className="ms-1.5 border-s border-slate-200">
        {repair.history.map((event) => (
          <li key={event.id} className="relative pb-4 ps-5 last:pb-0">
            <span className="absolute -start-[5px] top-1.5 size-2.5 rounded-full" style={{ background: STATUS_COLORS[event.toStatus] ?? '#94A3B8' }} />
            <p className="fs-13 font-medium text-ink">{t(`statusLong.${event.toStatus}`)}</p>
            <p className="fs-12 text-slate-500"><Num>{dateTime(event.createdAt)}</Num></p>
            {event.note && <p className="fs-11 text-slate-400">{event.note}</p>}
          </li>
        ))}
      </ol>
    </Card>
  );
}

export function RepairDrawer({ id, onClose, onChange }) {
  const { t } = useI18n();
  const [repair, setRepair] = useState(null);
  const [loading, setLoading] = useState(false);
  const [busy, setBusy] = useState(false);
  const shownId = useRef(id);

  useEffect(() => {
    shownId.current = id;
    setRepair(null);
    if (!id) return undefined;
    let live = true;
    setLoading(true);
    apiRequest(`/repairs/${id}`).then(
      (value) => { if (live) setRepair(value); },
      (err) => { if (live) notify(errorText(err), 'err'); },
    ).finally(() => { if (live) setLoading(false); });
    return () => { live = false; };
  }, [id]);

  // A reply for a repair no longer shown still reaches the screen's list.
  const apply = useCallback((updated) => {
    if (updated?.id === shownId.current) setRepair(updated);
    onChange?.(updated);
  }, [onChange]);

  // Runs one action on the shown repair; the updated repair, or null after
  // the error toast.
  const run = useCallback(async (path, options) => {
    setBusy(true);
    try {
      const updated = await apiRequest(`/repairs/${shownId.current}${path}`, options);
      apply(updated);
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
      onChange?.({ ...repair, id: DELETED_PREFIX + repair.id });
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
        <button type="button" className="rounded-lg p-1.5 text-slate-400 hover:bg-slate-100" aria-label={t('common.close')} onClick={onClose}>
          <X size={18} />
        </button>
      </header>
      {loading && !repair && <div className="flex justify-center py-16"><Spinner /></div>}
      {repair && (
        <div key={repair.id} className="flex flex-col gap-4 p-5">
          <StatusCard repair={repair} onChange={apply} />
          <DetailsCard repair={repair} run={run} busy={busy} />
          <FinanceCard repair={repair} run={run} busy={busy} />
          <HistoryCard repair={repair} />
          <button type="button" className="btn btn-danger w-full" disabled={busy} onClick={remove}>
            <Trash2 size={16} />
            {t('common.delete')}
          </button>
        </div>
      )}
    </Drawer>
  );
}
