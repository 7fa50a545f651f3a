// The repair's details card: a view (issues, customer, technician, dates,
// shop, notes, ticket printing, and the pickup receipt once the device went
// back) and, after "edit", a form whose save sends one PATCH. Props: repair,
// busy (an action is running), run(path, options) (the panel's action
// helper: resolves to the updated repair, or null after an error toast). A
// refused save keeps the form open as typed.
import { useState } from 'react';
import { Pencil, Printer, ReceiptText } from 'lucide-react';
import { useI18n } from '../../lib/i18n.js';
import { unreadableAmount } from '../../lib/format.js';
import { useStatus } from '../../shared/StatusContext.js';
import { CallButton } from '../../widgets/CallButton.jsx';
import { Num } from '../../widgets/Num.jsx';
import { phoneText } from '../../shared/phone.js';
import { notify } from '../../widgets/notify.jsx';
import { useUnsavedChanges } from '../../widgets/Overlay.jsx';
import { useShopLists } from '../rules/index.js';
import { TechnicianPicker } from '../controls/index.js';
import { TicketButton } from '../print/index.js';
import { printPickupReceipt } from '../print/index.js';
import { editBody, editForm } from '../rules/index.js';
import { Card } from '../../widgets/Card.jsx';
import { Field } from '../../widgets/Field.jsx';
import { Info } from './drawerParts.jsx';
import { DeviceInfo } from './DeviceInfo.jsx';
import { DeviceFields } from '../controls/index.js';
import { unlockErased, warrantyProblem } from '../rules/index.js';

const issuesText = (repair) => [repair.issue, repair.issue2, repair.issue3].filter(Boolean).join('  +  ');

function DetailsView({ repair, shopName, showQuote, shopWarrantyDays }) {
  const { t, lang, dateTime } = useI18n();
  const phone = repair.customer?.phone;
  return (
    <>
      <dl className="grid grid-cols-2 gap-x-4 gap-y-3">
        <Info label={t('repair.issue')} full><span className="whitespace-pre-wrap">{issuesText(repair)}</span></Info>
        <Info label={t('repair.customer')}><span dir="auto">{repair.customer?.name || t('repair.anonymous')}</span></Info>
        <Info label={t('common.phone')}>
          <span className="inline-flex items-center gap-2">
            {phone ? <Num>{phoneText(phone)}</Num> : '—'}
            <CallButton phone={phone} />
          </span>
        </Info>
        <Info label={t('repair.technician')}>{repair.technicianName || '—'}</Info>
        <Info label={t('repair.created')}><Num>{dateTime(repair.createdAt)}</Num></Info>
        <Info label={t('repair.store')}><span dir="auto">{shopName || '—'}</span></Info>
        {repair.notes && <Info label={t('repair.notes')} wide><span dir="auto" className="whitespace-pre-wrap">{repair.notes}</span></Info>}
        <DeviceInfo repair={repair} shopWarrantyDays={shopWarrantyDays} />
      </dl>
      <div className="mt-4 flex flex-wrap items-center justify-between gap-3 rounded-xl bg-slate-50 px-4 py-3">
        <span className="fs-13 text-slate-600">{t('repair.print')}</span>
        <span className="flex flex-wrap gap-2">
          {repair.status === 'PICKED_UP' && (
            <button type="button" className="btn btn-ghost h-9" onClick={() => printPickupReceipt(repair, shopName, lang)}>
              <ReceiptText size={16} />
              {t('repair.printReceipt')}
            </button>
          )}
          <TicketButton className="btn btn-ghost h-9" repair={repair} shopName={shopName} lang={lang} options={{ showQuote, shopWarrantyDays }}>
            <Printer size={16} />
            {t('repair.print')}
          </TicketButton>
        </span>
      </div>
    </>
  );
}

function DetailsEdit({ repair, busy, onCancel, onSave }) {
  const { t } = useI18n();
  const { technicians, warrantyDays: shopWarrantyDays } = useShopLists();
  const [form, setForm] = useState(() => editForm(repair));
  const [priceInvalid, setPriceInvalid] = useState(false);
  const [deviceProblems, setDeviceProblems] = useState({});
  const changeDevice = (key, value) => {
    if (key === 'warrantyDays') setDeviceProblems({});
    setForm((f) => ({ ...f, [key]: value }));
  };
  // Closing the panel with edits typed asks first.
  useUnsavedChanges(JSON.stringify(form) !== JSON.stringify(editForm(repair)));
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
    const warranty = warrantyProblem(form.warrantyDays);
    if (warranty) {
      setDeviceProblems({ warrantyDays: warranty });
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
      <DeviceFields form={form} change={changeDevice} idPrefix={`edit-${repair.id}`} problems={deviceProblems}
        shopWarrantyDays={shopWarrantyDays} edit storedCode={typeof repair.unlockCode === 'string' && repair.unlockCode !== ''}
        erased={unlockErased(repair)} />
      <div className="flex justify-end gap-2 sm:col-span-2">
        <button type="button" className="btn btn-ghost" onClick={onCancel}>{t('common.cancel')}</button>
        <button type="submit" className="btn btn-primary" disabled={busy}>{t('common.save')}</button>
      </div>
    </form>
  );
}

export function DetailsCard({ repair, run, busy }) {
  const { t } = useI18n();
  const { status } = useStatus();
  const [editing, setEditing] = useState(false);
  const { showQuote, warrantyDays: shopWarrantyDays } = useShopLists();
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
    <Card look="panel" testId="details-card" title={t('common.details')} action={editLink}>
      {editing
        ? <DetailsEdit repair={repair} busy={busy} onCancel={() => setEditing(false)} onSave={save} />
        : <DetailsView repair={repair} shopName={shopName} showQuote={showQuote} shopWarrantyDays={shopWarrantyDays} />}
    </Card>
  );
}
