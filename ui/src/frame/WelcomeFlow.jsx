import { useEffect, useState } from 'react';
import { ArrowRight } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { apiRequest } from '../lib/api.js';
import { recoveryStep } from '../lib/cloud.js';
import { notify } from '../widgets/notify.jsx';
import { PinInput } from '../widgets/PinInput.jsx';
import { DarkBackdrop } from './LockScreen.jsx';
import { GuideTour } from './GuideTour.jsx';
import { RecoverCard } from '../settings/index.js';
import { useStatus } from '../shared/StatusContext.js';
import { WelcomeShop } from './WelcomeShop.jsx';

// What the first run asks before its first card: whether the store is empty
// (only then is recovering offered), whether a recovery runs already, and the
// account's address. Each failed question leaves its offer out.
function useFirstRunFacts() {
  const [facts, setFacts] = useState({ empty: false, running: false, address: '', connected: false });
  useEffect(() => {
    let alive = true;
    const merge = (part) => { if (alive) setFacts((f) => ({ ...f, ...part })); };
    apiRequest('/repairs', { query: { period: 'all', pageSize: 1 } })
      .then((r) => merge({ empty: r?.total === 0 }), () => {});
    apiRequest('/cloud/recover')
      .then((r) => merge({ running: recoveryStep(r).kind === 'running' }), () => {});
    apiRequest('/cloud').then((r) => merge({ address: String(r?.address ?? ''), connected: r?.connected === true }), () => {});
    return () => { alive = false; };
  }, []);
  return facts;
}

// First run: the shop's details and an optional PIN (each skippable), then
// the guide; finishing the guide marks it seen. On an empty store the first
// card also offers to bring the shop back from its online account, after
// which the frame follows at once.
export function WelcomeFlow({ onDone }) {
  const { t } = useI18n();
  // A PIN set already (the lock screen came first) is changed in the
  // settings, which ask for the current one; the card offers none here.
  const hasPin = Boolean(useStatus().status?.pinEnabled);
  const [step, setStep] = useState('shop');
  const [pin, setPin] = useState('');
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState('');
  const facts = useFirstRunFacts();
  // A recovery running already (the page was reloaded in its middle) is
  // shown instead of the first card.
  useEffect(() => {
    if (facts.running) setStep((s) => (s === 'shop' ? 'recover' : s));
  }, [facts.running]);

  const next = async (e) => {
    e.preventDefault();
    if (pin && !hasPin) {
      // Said before asking: a PIN of the wrong length is the usual slip.
      if (pin.length < 4 || pin.length > 6) {
        setProblem(t('soft.pinFormat'));
        return;
      }
      setBusy(true);
      try {
        await apiRequest('/pin/set', { method: 'POST', body: { pin } });
      } catch (err) {
        setBusy(false);
        setProblem(err?.message === 'INVALID_PIN_FORMAT' ? t('soft.pinFormat') : t('common.error'));
        return; // A refused PIN keeps the card, and says why.
      }
      setBusy(false);
    }
    setStep('tour');
  };

  // page: where the frame opens (the guide's link to the account card).
  const finish = async (page) => {
    try {
      await apiRequest('/guide/seen', { method: 'POST' });
    } catch {
      // The status asked next still says whether the guide counts as seen.
    }
    if (page) window.location.hash = `#/${page}`;
    onDone();
  };

  const recovered = (repairs) => {
    notify(t('cloud.recoverDone', { n: repairs }));
    finish();
  };

  return (
    <DarkBackdrop>
      {step === 'shop' && (
        <WelcomeShop onNext={() => setStep('pin')} onRecover={facts.empty ? () => setStep('recover') : undefined} />
      )}
      {step === 'recover' && (
        <div className="w-full max-w-md rounded-3xl bg-white p-8 shadow-pop" data-testid="welcome-recover-card">
          <img src="/norvane-mark.svg" alt="" className="mb-5 size-12" />
          <h1 className="text-2xl font-bold text-ink">{t('cloud.recoverTitle')}</h1>
          <p className="fs-14 mt-1 mb-6 text-slate-500">{t('cloud.recoverSub')}</p>
          <RecoverCard
            defaultAddress={facts.address}
            resume={facts.running}
            onCancel={() => setStep('shop')}
            onDone={recovered}
          />
        </div>
      )}
      {step === 'tour' && <GuideTour onFinish={finish} connected={facts.connected} />}
      {step === 'pin' && (
        <form onSubmit={next} className="w-full max-w-md rounded-3xl bg-white p-8 shadow-pop" data-testid="welcome">
          <img src="/norvane-mark.svg" alt="" className="mb-5 size-12" />
          <h1 className="text-2xl font-bold text-ink">{t('soft.welcome')}</h1>
          <p className="fs-14 mt-1 mb-6 text-slate-500">{t('soft.welcomeSub')}</p>
          {!hasPin && (
            <>
              <label className="label" htmlFor="welcome-pin">{t('soft.pinSet')} — {t('common.optional')}</label>
              <p className="fs-12 mb-3 text-slate-500">{t('soft.pinHelp')}</p>
              <PinInput id="welcome-pin" value={pin} onChange={(v) => { setPin(v); setProblem(''); }} />
              {problem && <p role="alert" data-testid="welcome-pin-problem" className="fs-12 mt-2 text-danger">{problem}</p>}
            </>
          )}
          <button type="submit" className="btn btn-primary mt-6 w-full h-11" disabled={busy}>
            {t('soft.guideNext')}<ArrowRight size={16} className="rtl:-scale-x-100" />
          </button>
        </form>
      )}
    </DarkBackdrop>
  );
}
