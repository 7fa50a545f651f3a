import { useEffect, useState } from 'react';
import { Save } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { apiRequest } from '../lib/api.js';
import { useResource } from '../lib/useResource.js';
import { notify } from '../widgets/notify.jsx';
import { Loaded, cardSpinner } from '../widgets/Loaded.jsx';
import { TagListEditor } from '../widgets/TagListEditor.jsx';
import { Toggle } from '../widgets/Toggle.jsx';
import { Field } from '../widgets/Field.jsx';
import { useStatus } from '../shared/StatusContext.js';
import { formFromProfile, profileBody, shopWarrantyProblem, withTechnician } from './profileForm.js';
import { TemplatesCard } from './TemplatesCard.jsx';

function Section({ title, hint }) {
  return (
    <p className="sm:col-span-2 mt-2 fs-13 font-semibold text-ink">
      {title} <span className="font-normal text-slate-500">— {hint}</span>
    </p>
  );
}

export function ProfileCard() {
  const { t } = useI18n();
  const profile = useResource('/store/profile');
  const { reloadStatus } = useStatus();
  const [form, setForm] = useState(null);
  const [saving, setSaving] = useState(false);
  const [warrantyError, setWarrantyError] = useState(null);

  useEffect(() => {
    if (profile.data) setForm(formFromProfile(profile.data));
  }, [profile.data]);

  const set = (name) => (value) => setForm((f) => ({ ...f, [name]: value }));
  const text = (name) => ({ value: form[name], onChange: (e) => set(name)(e.target.value) });

  const save = async (e) => {
    e.preventDefault();
    const problem = shopWarrantyProblem(form);
    setWarrantyError(problem);
    if (problem) return;
    setSaving(true);
    try {
      const saved = await apiRequest('/store/profile', { method: 'PATCH', body: profileBody(form) });
      setForm(formFromProfile(saved));
      notify(t('common.saved'));
      reloadStatus(); // the sidebar shows the new name at once
    } catch {
      // The form keeps what was typed.
    } finally {
      setSaving(false);
    }
  };

  // The message templates live in the same profile, read once for both cards.
  return (
    <div className="flex min-w-0 flex-col gap-6">
    <section className="card p-6" data-testid="profile-card">
      <h2 className="mb-5 text-base font-bold text-ink">{t('store.myStore')}</h2>
      {/* The form stands for the profile it was made from. */}
      <Loaded resource={{ ...profile, data: form ?? undefined }} waiting={cardSpinner}>
        {() => (
          <form onSubmit={save} className="grid gap-4 sm:grid-cols-2">
            <Field label={t('soft.storeName')} wide>
              <input className="input mt-1.5" name="name" dir="auto" placeholder={t('store.namePlaceholder')} {...text('name')} />
            </Field>
            <Field label={t('common.address')}><input className="input mt-1.5" name="address" dir="auto" {...text('address')} /></Field>
            <Field label={t('common.city')}><input className="input mt-1.5" name="city" {...text('city')} /></Field>
            <Field label={t('common.phone')}><input className="input mt-1.5" name="phone" dir="ltr" placeholder={t('soft.phoneExample')} {...text('phone')} /></Field>
            <Field label={t('common.email')}><input className="input mt-1.5" name="email" type="email" dir="ltr" {...text('email')} /></Field>
            <Field label={t('store.openingHours')} wide>
              <input className="input mt-1.5" name="openingHours" placeholder={t('store.hoursPlaceholder')} {...text('openingHours')} />
            </Field>

            <Section title={t('store.technicians')} hint={t('store.techniciansHint')} />
            {[0, 1].map((i) => (
              <Field key={i} label={`${t('repair.technician')} ${i + 1}`} hint={i === 1 ? t('common.optional') : undefined}>
                <input
                  className="input mt-1.5"
                  name={`technician${i + 1}`}
                  maxLength={40}
                  placeholder={t(i === 0 ? 'soft.technicianExample1' : 'soft.technicianExample2')}
                  value={form.technicians[i] ?? ''}
                  onChange={(e) => set('technicians')(withTechnician(form.technicians, i, e.target.value))}
                />
              </Field>
            ))}

            <Section title={t('store.models')} hint={t('store.modelsHint')} />
            <div className="sm:col-span-2" data-testid="models-editor">
              <TagListEditor list={form.deviceModels} onChange={set('deviceModels')} maximum={100} placeholder={t('store.listPlaceholder')} />
            </div>

            <Section title={t('store.issues')} hint={t('store.issuesHint')} />
            <div className="sm:col-span-2" data-testid="issues-editor">
              <TagListEditor list={form.issuePresets} onChange={set('issuePresets')} maximum={30} placeholder={t('store.listPlaceholder')} />
            </div>

            <Field id="shop-warranty" label={t('device.shopWarranty')} hint={t('device.shopWarrantyHint')} error={warrantyError}
              render={(props) => (
                <input {...props} name="warrantyDays" inputMode="numeric" dir="ltr" className={`${props.className} mt-1.5 max-w-32`}
                  value={form.warrantyDays} onChange={(e) => { setWarrantyError(null); set('warrantyDays')(e.target.value); }} />
              )}
            />
            <div className="sm:col-span-2 mt-1">
              <Toggle checked={form.showQuoteToCustomer} onChange={set('showQuoteToCustomer')} label={t('store.showQuote')} />
            </div>
            <div className="sm:col-span-2 flex justify-end">
              <button type="submit" className="btn btn-primary" disabled={saving}><Save size={16} />{t('common.save')}</button>
            </div>
          </form>
        )}
      </Loaded>
    </section>
    {profile.data && <TemplatesCard profile={profile.data} />}
    </div>
  );
}
