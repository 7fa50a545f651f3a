// "Prévenir le client": a button that opens a small menu with the message
// the server wrote for the repair (in the customer's language, which the
// menu can switch) and its two links, WhatsApp and SMS. A link opens in the
// system's own program (the window hands links with a target of their own
// to it, never to a second window); choosing one records it
// (POST /repairs/{id}/notified), and the updated repair goes to onChange.
// Props: repair (a RepairView), onChange(updated), compact (an icon only,
// for the board's cards and the list's rows). Without a usable phone, or
// in a status with nothing to tell, the button is disabled and says why.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { MessageCircle, MessageSquareText } from 'lucide-react';
import { useI18n } from '../../lib/i18n.js';
import { apiRequest, errorText } from '../../lib/api.js';
import { notify } from '../../widgets/notify.jsx';
import { Spinner } from '../../widgets/Spinner.jsx';
import { PopupMenu } from '../../widgets/PopupMenu.jsx';
import { agoParts, notifyBlock } from '../rules/index.js';

const stop = (e) => e.stopPropagation();
const MENU_WIDTH = 320;
const MENU_HEIGHT = 330;

const CHANNEL_LOOK = {
  whatsapp: { icon: MessageCircle, className: 'bg-green-600 text-white hover:bg-green-700' },
  sms: { icon: MessageSquareText, className: 'bg-brand text-white hover:bg-brand-dark' },
};

// What the menu holds: the message, its language, its two links.
function NotifyItems({ repair, onChange, onClose }) {
  const { t } = useI18n();
  const [message, setMessage] = useState(null);
  const [failed, setFailed] = useState(null);
  const [busy, setBusy] = useState(false);
  const itemsRef = useRef(null);
  const language = repair.customerLanguage;

  useEffect(() => {
    let live = true;
    setMessage(null);
    setFailed(null);
    apiRequest(`/repairs/${repair.id}/message`)
      .then((m) => { if (live) setMessage(m); })
      .catch((err) => { if (live) setFailed(err); });
    return () => { live = false; };
  }, [repair.id, language, repair.status]);

  useLayoutEffect(() => {
    itemsRef.current?.querySelector('a[role="menuitem"], button[role="menuitem"]:not(:disabled)')?.focus({ preventScroll: true });
  }, [message]);

  const setLanguage = async (lang) => {
    if (lang === language || busy) return;
    setBusy(true);
    try {
      onChange?.(await apiRequest(`/repairs/${repair.id}`, { method: 'PATCH', body: { customerLanguage: lang } }));
    } catch (err) {
      notify(errorText(err), 'err');
    } finally {
      setBusy(false);
    }
  };

  // The link itself opens the program; what was sent is recorded beside it.
  const sent = async (channel) => {
    // Closed once the browser has taken the link (taking the element away
    // during the click could cost the link on some engines).
    setTimeout(() => onClose(false), 0);
    try {
      onChange?.(await apiRequest(`/repairs/${repair.id}/notified`, { method: 'POST', body: { channel } }));
      notify(t(`notify.done.${channel}`));
    } catch (err) {
      notify(errorText(err), 'err');
    }
  };

  return (
    <div ref={itemsRef}>
      <div className="mb-2 flex items-center justify-between gap-2">
        <span className="fs-13 font-semibold text-ink">{t('notify.button')}</span>
        <span className="flex overflow-hidden rounded-lg border border-slate-200 fs-12" data-testid="notify-language">
          {['fr', 'ar'].map((l) => (
            <button key={l} type="button" data-lang={l} aria-pressed={language === l} disabled={busy}
              onClick={() => setLanguage(l)}
              className={`px-2 py-0.5 ${language === l ? 'bg-navy text-white' : 'bg-white text-slate-600 hover:bg-slate-50'}`}>
              {t(`notify.language.${l}`)}
            </button>
          ))}
        </span>
      </div>
      {!message && !failed && <div className="flex justify-center py-6"><Spinner /></div>}
      {failed && <p className="fs-13 text-danger" role="alert">{errorText(failed)}</p>}
      {message && (
        <>
          <p dir="auto" data-testid="notify-text" className="fs-12 max-h-40 overflow-y-auto whitespace-pre-wrap rounded-lg bg-slate-50 p-2 text-slate-700">
            {message.text}
          </p>
          <div className="mt-3 grid grid-cols-2 gap-2">
            {['whatsapp', 'sms'].map((channel) => {
              const { icon: Icon, className } = CHANNEL_LOOK[channel];
              const href = message[channel];
              return href ? (
                <a key={channel} role="menuitem" href={href} target="_blank" rel="noopener noreferrer"
                  data-channel={channel} onClick={() => sent(channel)}
                  className={`btn h-9 ${className}`}>
                  <Icon size={16} />
                  {t(`notify.channel.${channel}`)}
                </a>
              ) : (
                <button key={channel} type="button" role="menuitem" disabled data-channel={channel}
                  title={t('notify.badPhone')} className="btn h-9 cursor-not-allowed bg-slate-100 text-slate-400">
                  <Icon size={16} />
                  {t(`notify.channel.${channel}`)}
                </button>
              );
            })}
          </div>
        </>
      )}
    </div>
  );
}

export function NotifyControl({ repair, onChange, compact = false }) {
  const { t } = useI18n();
  const [open, setOpen] = useState(false);
  const buttonRef = useRef(null);
  const block = notifyBlock(repair);

  const toggle = () => setOpen((o) => !o);
  const close = (refocus) => {
    setOpen(false);
    if (refocus) buttonRef.current?.focus({ preventScroll: true });
  };
  const label = t('notify.button');

  return (
    <span className="inline-flex flex-col items-start gap-1" onClick={stop} onKeyDown={stop} data-testid="notify-control">
      <button
        ref={buttonRef}
        type="button"
        data-testid="notify-button"
        disabled={Boolean(block)}
        aria-label={compact ? label : undefined}
        title={block ? t(block) : label}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={toggle}
        className={compact
          ? 'inline-flex size-8 shrink-0 items-center justify-center rounded-full bg-green-50 text-green-700 hover:bg-green-100 disabled:cursor-not-allowed disabled:bg-slate-100 disabled:text-slate-300'
          : 'btn btn-soft h-9 disabled:cursor-not-allowed disabled:opacity-60'}
      >
        <MessageCircle size={compact ? 15 : 16} />
        {!compact && label}
      </button>
      {!compact && block && <span className="fs-11 text-slate-500" data-testid="notify-reason">{t(block)}</span>}
      {open && (
        <PopupMenu
          anchorRef={buttonRef}
          width={MENU_WIDTH}
          height={MENU_HEIGHT}
          label={label}
          testId="notify-menu"
          className="p-3"
          onClose={close}
        >
          <NotifyItems repair={repair} onChange={onChange} onClose={close} />
        </PopupMenu>
      )}
    </span>
  );
}

// "Prévenu il y a 2 h" once the customer was told; nothing before.
export function NotifiedMark({ repair, className = '' }) {
  const { t } = useI18n();
  // Drawn again each minute, so the mark does not stay at "à l'instant";
  // the clock is read at each drawing, never kept from an earlier one (a
  // repair told since would read as told before it was).
  const [, setTick] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setTick((n) => n + 1), 60000);
    return () => clearInterval(timer);
  }, []);
  const ago = agoParts(repair?.notifiedAt, Date.now());
  if (!ago) return null;
  return (
    <span data-testid="notified-mark" className={`fs-11 inline-flex items-center gap-1 font-medium text-green-700 ${className}`}>
      <MessageCircle size={12} />
      {t('notify.notified', { ago: t(ago.key, { n: ago.n }) })}
    </span>
  );
}
