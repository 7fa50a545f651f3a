import { useEffect, useState } from 'react';
import { ArrowRight, CloudDownload } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { apiRequest } from '../lib/api.js';
import { useResource } from '../lib/useResource.js';
import { formFromProfile, profileBody, withTechnician } from '../settings/index.js';
import { Loaded, cardSpinner } from '../widgets/Loaded.jsx';

// First run, step one: the shop's name, phone and technicians, which the
// ticket and the intake dialog use. Skippable; the settings page holds the
// rest. The whole profile is sent back, since a save replaces every field.
// onRecover, when given (an empty store), offers to bring the shop's records
// back from its online account instead.
export function WelcomeShop({ onNext, onRecover }) {
  const { t } = useI18n();
  const profile = useResource('/store/profile');
  const [form, setForm] = useState(null);
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState('');

  useEffect(() => {
    if (profile.data && !form) setForm(formFromProfile(profile.data));
  }, [profile.data, form]);

  const field = (name) => ({
    value: form[name],
    onChange: (e) => { setForm({ ...form, [name]: e.target.value }); setProblem(''); },
  });

  const save = async (e) => {
    e.preventDefault();
    setBusy(true);
    try {
      await apiRequest('/store/profile', { method: 'PATCH', body: profileBody(form) });
    } catch {
      setBusy(false);
      setProblem(t('common.error'));
      return;
    }
    setBusy(false);
    onNext();
  };

  const skip = (
    <button type="button" className="btn btn-ghost h-11" onClick={onNext} data-testid="welcome-shop-skip">
      {t('soft.guideSkip')}
    </button>
  );
  if (!form) {
    return (
      <div className="w-full max-w-md rounded-3xl bg-white p-8 shadow-pop" data-testid="welcome-shop">
        <Loaded resource={{ ...profile, data: undefined }} waiting={cardSpinner} />
        <div className="flex justify-end">{skip}</div>
      </div>
    );
  }
  return (
    <form onSubmit={save} className="w-full max-w-md rounded-3xl bg-white p-8 shadow-pop" data-testid="welcome-shop">
      <img src="/norvane-mark.svg" alt="" className="mb-5 size-12" />
      <h1 className="text-2xl font-bold text-ink">{t('soft.welcome')}</h1>
      <p className="fs-14 mt-1 mb-6 text-slate-500">{t('soft.welcomeShopSub')}</p>
      <div className="grid gap-4">
        <label className="block">
          <span className="label">{t('soft.storeName')}</span>
          <input className="input mt-1.5" name="name" dir="auto" maxLength={80} autoFocus placeholder={t('store.namePlaceholder')} {...field('name')} />
        </label>
        <label className="block">
          <span className="label">{t('common.phone')}</span>
          <input className="input mt-1.5" name="phone" dir="ltr" inputMode="tel" maxLength={40} placeholder={t('soft.phoneExample')} {...field('phone')} />
        </label>
        <fieldset>
          <legend className="label">{t('store.technicians')}</legend>
          <div className="mt-1.5 grid grid-cols-2 gap-3">
            {[0, 1].map((i) => (
              <input
                key={i}
                className="input"
                name={`technician${i + 1}`}
                dir="auto"
                maxLength={40}
                aria-label={`${t('repair.technician')} ${i + 1}`}
                placeholder={t(i === 0 ? 'soft.technicianExample1' : 'soft.technicianExample2')}
                value={form.technicians[i] ?? ''}
                onChange={(e) => setForm({ ...form, technicians: withTechnician(form.technicians, i, e.target.value) })}
              />
            ))}
          </div>
        </fieldset>
      </div>
      {problem && <p role="alert" className="fs-12 mt-3 text-danger">{problem}</p>}
      <div className="mt-6 flex items-center gap-3">
        {skip}
        <button type="submit" className="btn btn-primary h-11 flex-1" disabled={busy}>
          {t('soft.guideNext')}<ArrowRight size={16} className="rtl:-scale-x-100" />
        </button>
      </div>
      {onRecover && (
        <div className="mt-6 border-t border-slate-100 pt-5" data-testid="welcome-recover">
          <p className="fs-13 mb-3 text-slate-500">{t('cloud.recoverOffer')}</p>
          <button type="button" className="btn btn-ghost h-11 w-full" onClick={onRecover}>
            <CloudDownload size={16} />{t('cloud.recoverTitle')}
          </button>
        </div>
      )}
    </form>
  );
}
