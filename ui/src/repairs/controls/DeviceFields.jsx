// The device fields of the intake form and of the repair's edit form: IMEI
// or serial (a scanner types it and presses Enter, which must not send the
// form), the unlock code as text or as a pattern, the condition at drop-off
// and the warranty. Props: form (the device members of deviceRules'
// emptyDeviceForm, plus removeUnlockCode in the edit), change(key, value),
// idPrefix, problems (field → message key), shopWarrantyDays, edit (the
// edit form: a typed code replaces the stored one), storedCode (the edit:
// whether a code is kept now), erased (the device is back with its owner:
// no code is taken any more).
import { AlertTriangle, Lock } from 'lucide-react';
import { useI18n } from '../../lib/i18n.js';
import { Field } from '../../widgets/Field.jsx';
import { PatternGrid } from './PatternGrid.jsx';
import { CONDITION_CODES, MAX_IMEI, MAX_UNLOCK_CODE, imeiWarning, patternDots, patternText } from '../rules/index.js';

// Enter in a field is what a barcode scanner sends after the number.
const keepEnter = (e) => { if (e.key === 'Enter') e.preventDefault(); };

export function DeviceFields({
  form, change, idPrefix, problems = {}, shopWarrantyDays = 0, edit = false, storedCode = false, erased = false,
}) {
  const { t, num } = useI18n();
  const id = (key) => `${idPrefix}-${key}`;
  const pattern = form.unlockMode === 'pattern';
  const dots = patternDots(form.unlockCode) ?? [];
  const toggle = (code) => change('condition', form.condition.includes(code)
    ? form.condition.filter((c) => c !== code)
    : [...form.condition, code]);
  return (
    <>
      <Field
        id={id('imei')} label={t('device.imei')} hint={t('common.optional')}
        render={(props) => (
          <input {...props} name="imei" dir="ltr" autoComplete="off" maxLength={MAX_IMEI} placeholder={t('device.imeiPh')}
            value={form.imei} onKeyDown={keepEnter} onChange={(e) => change('imei', e.target.value)} />
        )}
      />
      <Field
        id={id('warrantyDays')} label={t('device.warranty')} hint={t('common.optional')} error={problems.warrantyDays}
        render={(props) => (
          <input {...props} name="warrantyDays" inputMode="numeric" dir="ltr"
            placeholder={t('device.warrantyShopPh', { n: num(shopWarrantyDays) })}
            value={form.warrantyDays} onChange={(e) => change('warrantyDays', e.target.value)} />
        )}
      />
      {imeiWarning(form.imei) && (
        <p className="fs-12 -mt-1 flex items-start gap-1.5 text-amber-700 sm:col-span-2" role="status" data-testid="imei-warning">
          <AlertTriangle size={14} className="mt-0.5 shrink-0" />
          {t('device.imeiLuhn')}
        </p>
      )}

      {erased ? (
        <p className="fs-12 flex items-center gap-1.5 text-slate-500 sm:col-span-2" data-testid="unlock-erased">
          <Lock size={12} />
          {t('device.unlockErased')}
        </p>
      ) : (
      <div className="sm:col-span-2" data-testid="unlock-fields">
        <div className="flex flex-wrap items-center justify-between gap-2">
          <span className="label mb-0">{t('device.unlockCode')}</span>
          <div className="flex gap-1" role="group" aria-label={t('device.unlockCode')}>
            {['text', 'pattern'].map((mode) => (
              <button key={mode} type="button" aria-pressed={form.unlockMode === mode}
                className={`chip h-7 border ${form.unlockMode === mode ? 'border-brand bg-brand text-white' : 'border-slate-200 bg-white text-slate-600'}`}
                onClick={() => { change('unlockMode', mode); change('unlockCode', ''); }}>
                {t(mode === 'text' ? 'device.unlockText' : 'device.unlockPattern')}
              </button>
            ))}
          </div>
        </div>
        <div className="mt-1.5">
          {pattern
            ? <PatternGrid dots={dots} onChange={(next) => change('unlockCode', patternText(next))} />
            : (
              <input className="input" name="unlockCode" dir="ltr" autoComplete="off" maxLength={MAX_UNLOCK_CODE}
                aria-label={t('device.unlockCode')}
                placeholder={edit && storedCode ? t('device.unlockEdit') : t('device.unlockPh')}
                value={form.unlockCode} onKeyDown={keepEnter} onChange={(e) => change('unlockCode', e.target.value)} />
            )}
        </div>
        <p className="fs-12 mt-1.5 flex items-center gap-1.5 text-slate-500">
          <Lock size={12} />
          {t('device.unlockPrivate')}
        </p>
        {edit && storedCode && (
          <label className="fs-12 mt-1 inline-flex items-center gap-2 text-slate-600">
            <input type="checkbox" name="removeUnlockCode" checked={Boolean(form.removeUnlockCode)}
              onChange={(e) => change('removeUnlockCode', e.target.checked)} />
            {t('device.unlockRemove')}
          </label>
        )}
      </div>
      )}

      <fieldset className="sm:col-span-2" data-testid="condition-fields">
        <legend className="label">{t('device.condition')}</legend>
        <div className="grid grid-cols-2 gap-x-4 gap-y-1.5 sm:grid-cols-4">
          {CONDITION_CODES.map((code) => (
            <label key={code} className="fs-13 inline-flex items-center gap-2 text-slate-700">
              <input type="checkbox" name="condition" value={code} checked={form.condition.includes(code)} onChange={() => toggle(code)} />
              {t(`device.conditions.${code}`)}
            </label>
          ))}
        </div>
      </fieldset>
      <Field
        id={id('conditionNote')} label={t('device.conditionNote')} hint={t('common.optional')} wide
        render={(props) => (
          <input {...props} name="conditionNote" dir="auto" maxLength={500} placeholder={t('device.conditionNotePh')}
            value={form.conditionNote} onChange={(e) => change('conditionNote', e.target.value)} />
        )}
      />
    </>
  );
}
