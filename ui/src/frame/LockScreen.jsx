import { useEffect, useRef, useState } from 'react';
import { Lock } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { verifyPin } from '../lib/api.js';
import { PinInput } from '../widgets/PinInput.jsx';

export function DarkBackdrop({ children }) {
  return (
    <div className="flex min-h-full items-center justify-center bg-gradient-to-br from-navy to-navy-deep p-4">
      {children}
    </div>
  );
}

// Whole seconds from `now` until `until` (both in ms), never below 0.
export const secondsLeft = (until, now) => Math.max(0, Math.ceil((until - now) / 1000));

export function LockScreen({ onUnlock }) {
  const { t, num } = useI18n();
  const [pin, setPin] = useState('');
  const [wrong, setWrong] = useState(false);
  // After too many wrong PINs the server names a wait: the form stays shut
  // until it is over, counting down once a second.
  const [until, setUntil] = useState(0);
  const [now, setNow] = useState(0);
  const left = secondsLeft(until, now);
  const input = useRef(null);
  useEffect(() => { if (left === 0) input.current?.focus(); }, [left]);
  useEffect(() => {
    if (left === 0) return undefined;
    // To the next whole second of the wait, so the number shown stays right.
    const timer = setTimeout(() => setNow(Date.now()), (until - now) % 1000 || 1000);
    return () => clearTimeout(timer);
  }, [until, now, left]);

  const submit = async (e) => {
    e.preventDefault();
    if (left > 0) return;
    let reply;
    try {
      reply = await verifyPin(pin);
    } catch {
      return; // An unreachable server changes nothing.
    }
    if (reply?.ok === true) {
      onUnlock();
      return;
    }
    setPin('');
    if (reply?.statusCode === 429) {
      const seconds = Number(reply.retryAfter);
      const start = Date.now();
      setWrong(false);
      setNow(start);
      setUntil(start + (Number.isFinite(seconds) && seconds > 0 ? seconds : 1) * 1000);
      return;
    }
    setWrong(true);
    input.current?.focus();
  };

  return (
    <DarkBackdrop>
      <form onSubmit={submit} className="w-full max-w-sm rounded-3xl bg-white p-8 text-center shadow-pop" data-testid="lock-screen">
        <span className="mx-auto mb-5 flex size-14 items-center justify-center rounded-2xl bg-brand-soft text-brand"><Lock size={26} /></span>
        <h1 className="text-xl font-bold text-ink">{t('soft.lockTitle')}</h1>
        <p className="fs-13 mt-1 mb-6 text-slate-500">{t('soft.lockSub')}</p>
        <PinInput ref={input} value={pin} disabled={left > 0} onChange={(v) => { setPin(v); setWrong(false); }} aria-label={t('soft.lockSub')} />
        {wrong && <p className="fs-13 mt-3 font-medium text-red-600" role="alert">{t('soft.wrongPin')}</p>}
        {left > 0 && (
          <p className="fs-13 mt-3 font-medium text-red-600" role="status" data-testid="pin-wait">
            {t('soft.pinWait', { n: num(left) })}
          </p>
        )}
        <button type="submit" disabled={left > 0} className="btn btn-primary mt-6 w-full h-11">{t('soft.unlock')}</button>
      </form>
    </DarkBackdrop>
  );
}
