// The new-repair dialog: the intake form, then a result view with the new
// reference and the deposit ticket. Props: open, onClose(), onCreated(repair)
// (runs once the server has created the repair).
// Each opening mounts a fresh session, so the form, result and error start
// empty and the shop's lists are read again.
import { useEffect, useId, useState } from 'react';
import { CheckCircle2, Plus, Printer } from 'lucide-react';
import { Dialog } from '../widgets/Dialog.jsx';
import { Spinner } from '../widgets/Spinner.jsx';
import { Num } from '../widgets/Num.jsx';
import { notify } from '../widgets/notify.jsx';
import { apiRequest, errorText } from '../lib/api.js';
import { useI18n } from '../lib/i18n.js';
import { useStatus } from '../frame/StatusContext.js';
import { useShopLists } from './shopLists.js';
import { TechnicianPicker } from './TechnicianPicker.jsx';
import { printDepositTicket } from './depositTicket.js';
import { unreadableAmount } from '../lib/format.js';
import {
  BUILT_IN_ISSUES, BUILT_IN_MODELS, emptyForm, intakeBody, phoneSpansBoth, pickedTechnician,
  showIssue2, showIssue3, suggestions,
} from './intakeForm.js';

export function IntakeDialog({ open, onClose, onCreated }) {
  if (!open) return null;
  return <IntakeSession onClose={onClose} onCreated={onCreated} />;
}

function Field({ label, hint, wide = false, children }) {
  return (
    <label className={`block ${wide ? 'sm:col-span-2' : ''}`}>
      <span className="label">
        {label}
        {hint && <span className="font-normal text-slate-400"> ({hint})</span>}
      </span>
      {children}
    </label>
  );
}

const AMOUNT_FIELDS = ['price', 'deposit', 'partCost'];

function IntakeSession({ onClose, onCreated }) {
  const { t, lang } = useI18n();
  const { status } = useStatus();
  const lists = useShopLists();
  const [form, setForm] = useState(() => emptyForm());
  const [sending, setSending] = useState(false);
  const [error, setError] = useState(null);
  const [technicianMissing, setTechnicianMissing] = useState(false);
  const [result, setResult] = useState(null);
  const ids = useId();

  // The lists arrive after the dialog opens: choose the lone technician then.
  useEffect(() => {
    if (!lists.loaded) return;
    setForm((f) => ({ ...f, technicianName: pickedTechnician(lists.technicians, f.technicianName) }));
  }, [lists.loaded]); // only the arrival matters: the lists are read once per opening

  const set = (key) => (e) => setForm((f) => ({ ...f, [key]: e.target.value }));
  const [invalid, setInvalid] = useState([]);
  const amountInput = (key) => ({
    className: `input ${invalid.includes(key) ? 'border-red-500 ring-2 ring-red-100' : ''}`,
    name: key,
    inputMode: 'numeric',
    'aria-invalid': invalid.includes(key) || undefined,
    value: form[key],
    onChange: (e) => {
      setInvalid((list) => list.filter((k) => k !== key));
      set(key)(e);
    },
  });
  const setTechnician = (name) => {
    setTechnicianMissing(false);
    setForm((f) => ({ ...f, technicianName: name }));
  };

  const models = suggestions(lists.deviceModels, BUILT_IN_MODELS);
  const issues = suggestions(lists.issuePresets, BUILT_IN_ISSUES);
  const modelList = `${ids}-models`;
  const issueList = `${ids}-issues`;

  async function submit(e) {
    e.preventDefault();
    if (sending) return;
    if (form.technicianName.trim() === '') {
      setTechnicianMissing(true);
      return;
    }
    // A mistyped amount ("8500DA") would be stored as no amount at all.
    const bad = AMOUNT_FIELDS.filter((k) => unreadableAmount(form[k]));
    if (bad.length) {
      setInvalid(bad);
      return;
    }
    setError(null);
    setSending(true);
    let repair;
    try {
      repair = await apiRequest('/repairs', { method: 'POST', body: intakeBody(form) });
    } catch (err) {
      setError(err);
      return;
    } finally {
      setSending(false);
    }
    notify(t('repair.created_ok', { ref: repair?.reference ?? '' }));
    setResult(repair);
    onCreated?.(repair);
  }

  function startOver() {
    setForm(emptyForm(lists.technicians));
    setResult(null);
    setError(null);
    setInvalid([]);
    setTechnicianMissing(false);
  }

  if (result) {
    const shopName = status?.storeName || result.store?.name || '';
    return (
      <Dialog open wide onClose={onClose} title={result.reference}>
        <div className="flex flex-col items-center gap-2 py-6 text-center">
          <CheckCircle2 size={56} className="text-green-500" />
          <div className="fs-13 mt-2 text-slate-500">{t('repair.ref')}</div>
          <Num className="text-4xl font-extrabold tracking-[0.2em] text-ink">
            {result.reference}
          </Num>
        </div>
        <div className="flex flex-wrap justify-center gap-2">
          <button type="button" className="btn btn-primary" onClick={() => printDepositTicket(result, shopName, lang)}>
            <Printer size={16} />
            {t('repair.print')}
          </button>
          <button type="button" className="btn btn-soft" onClick={startOver}>
            <Plus size={16} />
            {t('store.newRepair')}
          </button>
          <button type="button" className="btn btn-ghost" onClick={onClose}>{t('common.close')}</button>
        </div>
      </Dialog>
    );
  }

  return (
    <Dialog open wide onClose={onClose} title={t('repair.newTitle')} subtitle={t('repair.newSub')}>
      <form onSubmit={submit}>
        <datalist id={modelList}>
          {models.map((m) => <option key={m} value={m} />)}
        </datalist>
        <datalist id={issueList}>
          {issues.map((m) => <option key={m} value={m} />)}
        </datalist>

        <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
          <Field label={t('repair.model')}>
            <input
              className="input" name="deviceModel" required autoFocus list={modelList}
              placeholder={models[0] ?? ''} value={form.deviceModel} onChange={set('deviceModel')}
            />
          </Field>
          <Field label={t('repair.customerName')} hint={t('common.optional')}>
            <input className="input" name="customerName" value={form.customerName} onChange={set('customerName')} />
          </Field>
          <Field label={t('repair.issue')}>
            <input
              className="input" name="issue" required list={issueList}
              placeholder={t('repair.issuePh')} value={form.issue} onChange={set('issue')}
            />
          </Field>
          {showIssue2(form) && (
            <Field label={t('repair.issue2')}>
              <input className="input" name="issue2" list={issueList} value={form.issue2} onChange={set('issue2')} />
            </Field>
          )}
          {showIssue3(form) && (
            <Field label={t('repair.issue3')}>
              <input className="input" name="issue3" list={issueList} value={form.issue3} onChange={set('issue3')} />
            </Field>
          )}
          <Field label={t('repair.phoneOptional')} wide={phoneSpansBoth(form)}>
            <input
              className="input" name="customerPhone" type="tel" placeholder="0551 23 45 67"
              value={form.customerPhone} onChange={set('customerPhone')}
            />
          </Field>

          <div className="sm:col-span-2">
            <span className="label">{t('repair.technician')}</span>
            <TechnicianPicker technicians={lists.technicians} value={form.technicianName} onChange={setTechnician} />
            {technicianMissing && <p className="fs-12 mt-1.5 text-danger">{t('repair.technicianRequired')}</p>}
          </div>

          <Field label={t('repair.price')}>
            <input {...amountInput('price')} placeholder="8 500" />
          </Field>
          <Field label={t('repair.deposit')}>
            <input {...amountInput('deposit')} placeholder="0" />
          </Field>
          <Field label={t('repair.costLabel')}>
            <input className="input" name="partLabel" placeholder={t('repair.partLabelPh')} value={form.partLabel} onChange={set('partLabel')} />
          </Field>
          <Field label={t('repair.partsCost')}>
            <input {...amountInput('partCost')} placeholder="3 800" />
          </Field>
          <Field label={t('repair.notes')} wide>
            <textarea className="input h-auto py-2" name="notes" rows={3} value={form.notes} onChange={set('notes')} />
          </Field>
        </div>

        {error && <p className="fs-13 mt-4 text-danger" role="alert">{errorText(error)}</p>}

        <div className="mt-5 flex justify-end gap-2">
          <button type="button" className="btn btn-ghost" onClick={onClose}>{t('common.cancel')}</button>
          <button type="submit" className="btn btn-primary" disabled={sending}>
            {sending && <Spinner size={16} className="text-white!" />}
            {t('repair.createBtn')}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
