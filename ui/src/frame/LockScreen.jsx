import { useEffect, useRef, useState } from 'react';
import { Lock } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { publicRequest } from '../lib/api.js';
import { PinInput } from '../widgets/PinInput.jsx';

export function DarkBackdrop({ children }) {
  return (
    <div className="flex min-h-full items-center justify-center bg-gradient-to-br from-navy to-navy-deep p-4">
      {children}
    </div>
  );
}

export function LockScreen({ onUnlock }) {
  const { t } = useI18n();
  const [pin, setPin] = useState('');
  const [wrong, setWrong] = useState(false);
  const input = useRef(null);
  useEffect(() => { input.current?.focus(); }, []);

  const submit = async (e) => {
    e.preventDefault();
    let reply;
    try {
      reply = await publicRequest('/pin/verify', { pin });
    } catch {
      return; // An unreachable server changes nothing.
    }
    if (reply?.ok === true) {
      onUnlock();
      return;
    }
    setWrong(true);
    setPin('');
    input.current?.focus();
  };

  return (
    <DarkBackdrop>
      <form onSubmit={submit} className="w-full max-w-sm rounded-3xl bg-white p-8 text-center shadow-pop" data-testid="lock-screen">
        <span className="mx-auto mb-5 flex size-14 items-center justify-center rounded-2xl bg-brand-soft text-brand"><Lock size={26} /></span>
        <h1 className="text-xl font-bold text-ink">{t('soft.lockTitle')}</h1>
        <p className="fs-13 mt-1 mb-6 text-slate-500">{t('soft.lockSub')}</p>
        <PinInput ref={input} value={pin} onChange={(v) => { setPin(v); setWrong(false); }} aria-label={t('soft.lockSub')} />
        {wrong && <p className="fs-13 mt-3 font-medium text-red-600" role="alert">{t('soft.wrongPin')}</p>}
        <button type="submit" className="btn btn-primary mt-6 w-full h-11">{t('soft.unlock')}</button>
      </form>
    </DarkBackdrop>
  );
}
