// The intake form: the device, the customer, the device's details and the
// money, each field's message under it. Sending goes through `intake`
// (useIntake); an earlier repair a warranty notice names opens over it.
import { useId, useRef, useState } from 'react';
import { CancelButton, Dialog } from '../../widgets/Dialog.jsx';
import { Spinner } from '../../widgets/Spinner.jsx';
import { AmountInput } from '../../widgets/Num.jsx';
import { Field } from '../../widgets/Field.jsx';
import { errorText } from '../../lib/api.js';
import { useI18n } from '../../lib/i18n.js';
import { DeviceFields, TechnicianPicker, WarrantyNotice } from '../controls/index.js';
import { RepairDrawer } from '../drawer/index.js';
import { CustomerLanguagePicker, KnownCustomerNotice } from './intakeCustomer.jsx';
import {
  BUILT_IN_ISSUE_KEYS, BUILT_IN_MODELS, hasTypedData, showIssue2, showIssue3, suggestions,
} from './intakeForm.js';

function Group({ title, children }) {
  return (
    <div className="border-t border-slate-100 pt-3 first:border-t-0 first:pt-0">
      <fieldset className="min-w-0">
        <legend className="fs-11 mb-2 font-semibold uppercase tracking-wide text-slate-400">{title}</legend>
        <div className="grid grid-cols-1 gap-x-4 gap-y-3 sm:grid-cols-2">{children}</div>
      </fieldset>
    </div>
  );
}

export function IntakeForm({ intake, lists, customerLanguage, onCustomerLanguage, onClose }) {
  const { t, num } = useI18n();
  const { form, change, problems, sending, error } = intake;
  // The earlier repair a warranty notice opened, over the form.
  const [shownRepair, setShownRepair] = useState(null);
  const ids = useId();
  const formRef = useRef(null);
  const technicianRef = useRef(null);

  const text = (key) => (props) => (
    <input {...props} name={key} value={form[key]} onChange={(e) => change(key, e.target.value)} />
  );
  // A placeholder is laid out in the direction of its first letter: in Arabic
  // that turns "8 500" into "500 8" unless the digits are isolated.
  const digitsExample = (value) => t('repair.example', { value: `\u2066${value}\u2069` });
  const amount = (key, example) => (props) => (
    <AmountInput {...props} name={key} value={form[key]} placeholder={digitsExample(example)}
      onChange={(value) => change(key, value)} />
  );
  const fieldId = (key) => `${ids}-${key}`;

  const models = suggestions(lists.deviceModels, BUILT_IN_MODELS);
  const issues = suggestions(lists.issuePresets, BUILT_IN_ISSUE_KEYS.map((key) => t(key)));
  const modelList = `${ids}-models`;
  const issueList = `${ids}-issues`;

  // The first wrong field takes the focus, so the user lands on its message.
  function focusProblem(key) {
    const target = key === 'technicianName'
      ? technicianRef.current?.querySelector('input, button')
      : formRef.current?.elements.namedItem(key);
    target?.focus();
  }

  const submit = (e) => {
    e.preventDefault();
    intake.submit(focusProblem);
  };

  const formId = `${ids}-form`;
  const footer = (
    <>
      {error && <p className="fs-13 me-auto text-danger" role="alert">{errorText(error)}</p>}
      <CancelButton>{t('common.cancel')}</CancelButton>
      <button type="submit" form={formId} className="btn btn-primary" disabled={sending}>
        {sending && <Spinner size={16} className="text-white!" />}
        {t('repair.createBtn')}
      </button>
    </>
  );
  const example = (value) => t('repair.example', { value });

  return (
    <Dialog
      open wide onClose={onClose} title={t('repair.newTitle')} subtitle={t('repair.newSub')}
      dirty={!sending && hasTypedData(form, lists.technicians)} footer={footer}
    >
      {/* Our own messages under the fields replace the browser's bubble. */}
      <form id={formId} ref={formRef} noValidate onSubmit={submit} className="flex flex-col gap-4">
        <Group title={t('repair.groupDevice')}>
          <Field
            id={fieldId('deviceModel')} label={t('repair.model')} error={problems.deviceModel}
            render={(props) => (
              <input {...props} name="deviceModel" required autoFocus list={modelList}
                placeholder={models[0] ? example(models[0]) : ''} value={form.deviceModel}
                onChange={(e) => change('deviceModel', e.target.value)} />
            )}
          />
          <Field
            id={fieldId('issue')} label={t('repair.issue')} error={problems.issue}
            render={(props) => (
              <input {...props} name="issue" required list={issueList} placeholder={example(t('repair.issuePh'))}
                value={form.issue} onChange={(e) => change('issue', e.target.value)} />
            )}
          />
          {showIssue2(form) && (
            <Field id={fieldId('issue2')} label={t('repair.issue2')}
              render={(props) => <input {...props} name="issue2" list={issueList} value={form.issue2} onChange={(e) => change('issue2', e.target.value)} />} />
          )}
          {showIssue3(form) && (
            <Field id={fieldId('issue3')} label={t('repair.issue3')}
              render={(props) => <input {...props} name="issue3" list={issueList} value={form.issue3} onChange={(e) => change('issue3', e.target.value)} />} />
          )}
          <div className="sm:col-span-2" ref={technicianRef}>
            <span className="label">{t('repair.technician')}</span>
            <TechnicianPicker technicians={lists.technicians} value={form.technicianName} onChange={(name) => change('technicianName', name)} />
            {problems.technicianName && (
              <p className="fs-12 mt-1.5 text-danger" data-testid="field-message">{t(problems.technicianName)}</p>
            )}
          </div>
        </Group>

        <Group title={t('repair.customer')}>
          <Field id={fieldId('customerName')} label={t('repair.customerName')} hint={t('common.optional')} render={text('customerName')} />
          <Field
            id={fieldId('customerPhone')} label={t('repair.phoneOptional')}
            render={(props) => (
              <input {...props} name="customerPhone" type="tel" dir="ltr" placeholder={digitsExample('0551 23 45 67')}
                value={form.customerPhone} onChange={(e) => change('customerPhone', e.target.value)} />
            )}
          />
          <KnownCustomerNotice phone={form.customerPhone} />
          <CustomerLanguagePicker value={customerLanguage} onChange={onCustomerLanguage} />
        </Group>

        <Group title={t('device.group')}>
          <WarrantyNotice phone={form.customerPhone} model={form.deviceModel} onOpen={setShownRepair} />
          <DeviceFields form={form} change={change} idPrefix={ids} problems={problems} shopWarrantyDays={lists.warrantyDays} />
        </Group>

        <Group title={t('repair.groupMoney')}>
          <Field id={fieldId('price')} label={t('repair.price')} error={problems.price} render={amount('price', num(8500))} />
          <Field id={fieldId('deposit')} label={t('repair.deposit')} error={problems.deposit} render={amount('deposit', num(2000))} />
          <Field
            id={fieldId('partLabel')} label={t('repair.costLabel')}
            render={(props) => <input {...props} name="partLabel" placeholder={example(t('repair.partLabelExample'))} value={form.partLabel} onChange={(e) => change('partLabel', e.target.value)} />}
          />
          <Field id={fieldId('partCost')} label={t('repair.partsCost')} error={problems.partCost} render={amount('partCost', num(3800))} />
        </Group>

        <Field
          id={fieldId('notes')} label={t('repair.notes')}
          render={(props) => <textarea {...props} className={`${props.className} h-auto py-2`} name="notes" rows={2} value={form.notes} onChange={(e) => change('notes', e.target.value)} />}
        />

        <datalist id={modelList}>
          {models.map((m) => <option key={m} value={m} />)}
        </datalist>
        <datalist id={issueList}>
          {issues.map((m) => <option key={m} value={m} />)}
        </datalist>
      </form>
      <RepairDrawer id={shownRepair} onClose={() => setShownRepair(null)} />
    </Dialog>
  );
}
