import { useState } from 'react';
import { ShieldCheck } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { apiRequest, errorText } from '../lib/api.js';
import { useResource } from '../lib/useResource.js';
import { notify } from '../widgets/notify.jsx';
import { PinInput } from '../widgets/PinInput.jsx';
import { BackupCard } from './BackupCard.jsx';
import { CloudCard } from './CloudCard.jsx';
import { Card } from '../widgets/Card.jsx';

// onRestored: a backup was restored; the page shows the restored data.
export function SoftwareColumn({ onRestored }) {
  const { t, num, lang, setLang } = useI18n();
  // The public status: answered without a session, so the version shows
  // even when the protected calls are refused.
  const status = useResource('/status');
  const pinEnabled = Boolean(status.data?.pinEnabled);
  const version = status.data?.appVersion ?? '';
  const [pin, setPin] = useState('');
  // While a PIN is set the server changes or removes it only with the
  // current one, so a session alone cannot take the lock off.
  const [current, setCurrent] = useState('');

  const chooseLanguage = (choice) => {
    setLang(choice);
    apiRequest('/store/profile', { method: 'PATCH', body: { lang: choice } }).catch(() => {});
  };

  const sendPin = async (value) => {
    if (pinEnabled && current === '') {
      notify(t('soft.pinCurrentMissing'), 'err');
      return;
    }
    try {
      await apiRequest('/pin/set', { method: 'POST', body: pinEnabled ? { pin: value, current } : { pin: value } });
    } catch (err) {
      // A wrong current PIN, or too many of them, is said; any other
      // failure shows nothing and the inputs keep what was typed.
      if (err?.code === 'PIN_WRONG') {
        setCurrent('');
        notify(errorText(err), 'err');
      } else if (err?.code === 'PIN_LOCKED') {
        const seconds = Number(err.data?.retryAfter);
        notify(t('soft.pinWait', { n: num(Number.isFinite(seconds) && seconds > 0 ? seconds : 1) }), 'err');
      }
      return;
    }
    status.setData((s) => ({ ...s, pinEnabled: value !== '' }));
    setPin('');
    setCurrent('');
    notify(t('common.saved'));
  };

  const savePin = () => {
    if (pin !== '' && (pin.length < 4 || pin.length > 6)) {
      notify(t('soft.pinFormat'), 'err');
      return;
    }
    sendPin(pin);
  };

  return (
    <div className="flex flex-col gap-6">
      <Card look="roomy" title={t('soft.preferences')} testId="preferences-card">
        <label className="label" htmlFor="language">{t('common.language')}</label>
        <select id="language" className="input" value={lang} onChange={(e) => chooseLanguage(e.target.value)}>
          <option value="fr">Français</option>
          <option value="ar">العربية</option>
        </select>
      </Card>

      <Card look="roomy" title={t('soft.pinTitle')} testId="pin-card">
        <p className="fs-13 mb-4 text-slate-500">{t('soft.pinHelp')}</p>
        {pinEnabled && (
          <div className="mb-4">
            <label className="label" htmlFor="pin-current">{t('soft.pinCurrent')}</label>
            <PinInput id="pin-current" value={current} onChange={setCurrent} />
          </div>
        )}
        <label className="label" htmlFor="pin">{pinEnabled ? t('soft.pinChange') : t('soft.pinSet')}</label>
        <PinInput id="pin" value={pin} onChange={setPin} />
        <div className="mt-4 flex flex-wrap gap-2">
          <button type="button" className="btn btn-primary" onClick={savePin}><ShieldCheck size={16} />{t('common.save')}</button>
          {pinEnabled && (
            <button type="button" className="btn btn-ghost text-danger border-red-200 hover:bg-danger-soft" onClick={() => sendPin('')}>
              {t('soft.pinRemove')}
            </button>
          )}
        </div>
      </Card>

      <CloudCard onRestored={onRestored} />

      <BackupCard onRestored={onRestored} />

      <Card look="roomy" title={t('soft.about')} testId="about-card">
        <div className="flex items-center gap-3">
          <img src="/norvane-mark.svg" alt="" className="size-9" />
          {/* Name and version as one left-to-right run, so Arabic does not swap them. */}
          <bdi dir="ltr" className="fs-14 text-ink" data-testid="about-version"><b>Norvane Software</b>{version && ` v${version}`}</bdi>
        </div>
      </Card>
    </div>
  );
}
