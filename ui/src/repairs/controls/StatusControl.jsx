// The split button that moves a repair on: the main part goes to the next
// step, the chevron offers every status (a menu run by the arrow keys, Enter
// and Escape). Handing a device back with money owed asks about the payment
// first; "not repaired" asks for a reason.
// Props: repair (a RepairView), onChange(updated repair), called after every
// change the server accepted. Presses inside never reach the row or card
// that holds the control.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { Check, ChevronDown, LoaderCircle } from 'lucide-react';
import { useI18n } from '../../lib/i18n.js';
import { apiRequest, errorText } from '../../lib/api.js';
import { parseAmount } from '../../lib/format.js';
import { STATUSES, STATUS_COLORS } from '../../lib/statuses.js';
import { notify } from '../../widgets/notify.jsx';
import { Dialog } from '../../widgets/Dialog.jsx';
import { Num } from '../../widgets/Num.jsx';
import { needsPickupDialog, nextStep, receivedAmount, statusBody } from '../rules/index.js';

const stop = (e) => e.stopPropagation();
const MENU_HEIGHT = 320;
const AMOUNT_MARK = '\u0000';

// The menu is drawn over the page (fixed, at the body) so that a table with
// its own scrolling or a narrow card cannot clip it.
function menuPosition(anchor, dir) {
  const r = anchor.getBoundingClientRect();
  const style = dir === 'rtl' ? { left: r.left } : { right: window.innerWidth - r.right };
  const below = window.innerHeight - r.bottom;
  if (below < MENU_HEIGHT && r.top > below) style.bottom = window.innerHeight - r.top + 4;
  else style.top = r.bottom + 4;
  return style;
}

// Keys the menu handles itself; the page never sees them (an arrow would
// scroll it, an Escape would close the drawer under the menu).
const MOVES = {
  ArrowDown: (i, n) => (i + 1) % n,
  ArrowUp: (i, n) => (i - 1 + n) % n,
  Home: () => 0,
  End: (i, n) => n - 1,
};

function StatusMenu({ current, style, focus, menuRef, onChoose, onClose }) {
  const { t } = useI18n();
  const items = () => [...(menuRef.current?.querySelectorAll('[role="menuitem"]:not(:disabled)') ?? [])];
  // The menu is fixed: focusing an item must not scroll the page under it.
  const focusAt = (index) => items()[index]?.focus({ preventScroll: true });
  useLayoutEffect(() => {
    focusAt(focus === 'last' ? items().length - 1 : 0);
  }, []); // once, as it opens
  const onKeyDown = (e) => {
    const list = items();
    if (MOVES[e.key] && list.length) {
      focusAt(MOVES[e.key](list.indexOf(document.activeElement), list.length));
    } else if (e.key === 'Escape' || e.key === 'Tab') {
      onClose(true);
    } else if (e.key === 'PageDown' || e.key === 'PageUp') {
      // The user scrolls: the page moves, the menu goes.
      onClose(false);
      return;
    } else {
      return;
    }
    e.preventDefault();
    e.stopPropagation();
  };
  return (
    <div
      ref={menuRef}
      role="menu"
      style={style}
      onKeyDown={onKeyDown}
      className="fixed z-50 w-72 rounded-xl border border-slate-200 bg-white p-1.5 shadow-pop"
    >
      {STATUSES.map((code) => (
        <button
          key={code}
          type="button"
          role="menuitem"
          tabIndex={-1}
          disabled={code === current}
          data-status={code}
          onClick={() => onChoose(code)}
          className="flex w-full items-center gap-2.5 rounded-lg px-3 py-2 text-start fs-13 text-slate-700 outline-none hover:bg-slate-50 focus-visible:bg-slate-100 focus-visible:ring-2 focus-visible:ring-brand/40 disabled:cursor-default disabled:bg-slate-50 disabled:font-semibold disabled:text-slate-400"
        >
          <span className="size-2.5 shrink-0 rounded-full" style={{ background: STATUS_COLORS[code] }} />
          {t(`statusLong.${code}`)}
        </button>
      ))}
    </div>
  );
}

function ReasonDialog({ repair, onCancel, onConfirm }) {
  const { t } = useI18n();
  const [reason, setReason] = useState('');
  const submit = (e) => {
    e.preventDefault();
    const text = reason;
    setReason('');
    onConfirm(text);
  };
  return (
    <Dialog open onClose={onCancel} title={t('status.NOT_REPAIRED')} subtitle={`${repair.reference} · ${repair.deviceModel}`}>
      <form onSubmit={submit}>
        <label className="label">
          {t('repair.reason')}
          <input
            className="input mt-1.5"
            name="reason"
            autoFocus
            placeholder={t('repair.reasonPh')}
            value={reason}
            onChange={(e) => setReason(e.target.value)}
          />
        </label>
        <div className="mt-5 flex justify-end gap-2">
          <button type="button" className="btn btn-ghost" onClick={onCancel}>{t('common.cancel')}</button>
          <button type="submit" className="btn btn-danger">{t('common.confirm')}</button>
        </div>
      </form>
    </Dialog>
  );
}

// Money a dialog line shows, isolated so it reads left to right in Arabic.
function Figure({ label, value, testId, strong = false }) {
  return (
    <div className="flex items-center justify-between gap-3 py-1" data-testid={testId}>
      <dt className="text-slate-600">{label}</dt>
      <dd><Num className={strong ? 'font-bold text-amber-700' : 'font-semibold text-slate-800'}>{value}</Num></dd>
    </div>
  );
}

function PickupDialog({ repair, onCancel, onFull, onReceived, onWithoutPayment }) {
  const { t, money } = useI18n();
  const [step, setStep] = useState('ask');
  const [amount, setAmount] = useState('');
  const [error, setError] = useState(null);
  const balance = Number(repair.balance) || 0;
  const paid = Number(repair.amountPaid) || 0;
  const [before, after = ''] = t('repair.pickupQ', { amount: AMOUNT_MARK }).split(AMOUNT_MARK);
  const typed = parseAmount(amount);
  const left = typed !== null && typed > 0 && typed <= balance ? balance - typed : null;
  const submit = (e) => {
    e.preventDefault();
    const read = receivedAmount(amount, balance);
    if (read.error) {
      setError(read.error);
      return;
    }
    onReceived(read.amount);
  };
  const [leftBefore, leftAfter = ''] = t('repair.pickupAfter', { amount: AMOUNT_MARK }).split(AMOUNT_MARK);
  return (
    <Dialog open onClose={onCancel} title={t('repair.pickupTitle')} subtitle={`${repair.reference} · ${repair.deviceModel}`}>
      <dl className="rounded-xl border border-slate-200 px-4 py-2 fs-14" data-testid="pickup-figures">
        <Figure label={t('repair.price')} value={money(repair.price)} testId="pickup-price" />
        <Figure label={t('repair.paidShort')} value={money(paid)} testId="pickup-paid" />
        <Figure label={t('repair.remaining')} value={money(balance)} testId="pickup-due" strong />
      </dl>
      <p className="mt-4 fs-14 text-slate-700" data-testid="pickup-question">
        {before}<Num className="font-semibold">{money(balance)}</Num>{after}
      </p>
      <div className="mt-3 grid grid-cols-2 gap-2">
        <button type="button" className="btn btn-primary" onClick={onFull}>
          <Check size={16} />
          {t('repair.pickupFull')}
        </button>
        <button type="button" className={`btn ${step === 'received' ? 'btn-soft ring-2 ring-brand/30' : 'btn-soft'}`} aria-expanded={step === 'received'} onClick={() => setStep('received')}>
          {t('repair.pickupNo')}
        </button>
      </div>
      {step === 'received' && (
        <form onSubmit={submit} noValidate className="mt-4 rounded-xl border border-slate-200 bg-slate-50 p-4" data-testid="pickup-received">
          <label className="label">
            {t('repair.pickupReceived')}
            <input
              className={`input mt-1.5 ${error ? 'border-red-500 ring-2 ring-red-100' : ''}`}
              name="pickupReceived"
              inputMode="decimal"
              autoFocus
              autoComplete="off"
              value={amount}
              aria-invalid={error ? true : undefined}
              aria-describedby="pickup-received-note"
              onChange={(e) => { setAmount(e.target.value); setError(null); }}
            />
          </label>
          <p id="pickup-received-note" role={error ? 'alert' : undefined} className={`mt-1.5 fs-12 ${error ? 'text-red-600' : 'text-slate-500'}`} data-testid="pickup-note">
            {error
              ? t(`repair.${error}`, { amount: money(balance) })
              : left !== null && <>{leftBefore}<Num className="font-semibold">{money(left)}</Num>{leftAfter}</>}
          </p>
          <button type="submit" className="btn btn-primary mt-3 w-full">{t('repair.pickupRecord')}</button>
          <button type="button" className="btn btn-ghost mt-2 w-full" onClick={onWithoutPayment}>{t('repair.pickupWithoutPayment')}</button>
        </form>
      )}
    </Dialog>
  );
}

export function StatusControl({ repair, onChange }) {
  const { t, dir } = useI18n();
  const [busy, setBusy] = useState(false);
  const [menu, setMenu] = useState(null);
  const [dialog, setDialog] = useState(null);
  const rootRef = useRef(null);
  const chevronRef = useRef(null);
  const menuRef = useRef(null);
  const next = nextStep(repair.status);
  const path = `/repairs/${repair.id}`;

  // Only the user's own scrolling (wheel, touch, scroll bar) closes the
  // menu. Any other scroll, such as the browser bringing a half-visible
  // button into view as it is pressed, moves the menu along with its button.
  const open = Boolean(menu);
  useEffect(() => {
    if (!open) return undefined;
    const inside = (target) => rootRef.current?.contains(target) || menuRef.current?.contains(target);
    const inMenu = (e) => e.target instanceof Node && menuRef.current?.contains(e.target);
    const onPress = (e) => { if (!inside(e.target)) setMenu(null); };
    const onUserScroll = (e) => { if (!inMenu(e)) setMenu(null); };
    const onScroll = (e) => {
      if (inMenu(e) || !chevronRef.current) return;
      const style = menuPosition(chevronRef.current, dir);
      setMenu((m) => (m ? { ...m, style } : m));
    };
    const onResize = () => setMenu(null);
    document.addEventListener('mousedown', onPress);
    window.addEventListener('wheel', onUserScroll, { capture: true, passive: true });
    window.addEventListener('touchmove', onUserScroll, { capture: true, passive: true });
    window.addEventListener('scroll', onScroll, true);
    window.addEventListener('resize', onResize);
    return () => {
      document.removeEventListener('mousedown', onPress);
      window.removeEventListener('wheel', onUserScroll, { capture: true });
      window.removeEventListener('touchmove', onUserScroll, { capture: true });
      window.removeEventListener('scroll', onScroll, true);
      window.removeEventListener('resize', onResize);
    };
  }, [open, dir]);

  const report = (updated) => onChange?.(updated);

  const changeStatus = async (status, reason) => {
    try {
      const updated = await apiRequest(`${path}/status`, { method: 'POST', body: statusBody(status, reason) });
      report(updated);
      notify(`${repair.reference} → ${t(`status.${status}`)}`);
    } catch (err) {
      notify(errorText(err), 'err');
    }
  };

  // One request sequence at a time; the main button shows its spinner.
  const running = (work) => async (...args) => {
    setDialog(null);
    setBusy(true);
    try {
      await work(...args);
    } finally {
      setBusy(false);
    }
  };

  const goTo = running(changeStatus);

  // The customer paid the whole price: record it, but hand the device back
  // even if that step is refused (a locked, already paid repair refuses it).
  const pickupFull = running(async () => {
    try {
      report(await apiRequest(`${path}/paid`, { method: 'POST', body: { paid: repair.price } }));
    } catch {
      // Ignored on purpose.
    }
    await changeStatus('PICKED_UP');
  });

  // Cash handed over now is a payment added to what was already paid; the
  // device goes back only once it is recorded.
  const pickupReceived = running(async (amount) => {
    try {
      report(await apiRequest(`${path}/payments`, { method: 'POST', body: { amount } }));
    } catch (err) {
      notify(errorText(err), 'err');
      return;
    }
    await changeStatus('PICKED_UP');
  });

  const pickupWithoutPayment = running(() => changeStatus('PICKED_UP'));

  const closeMenu = (refocus) => {
    setMenu(null);
    if (refocus) chevronRef.current?.focus({ preventScroll: true });
  };

  const choose = (status) => {
    setMenu(null);
    if (status === 'NOT_REPAIRED') setDialog('reason');
    else if (needsPickupDialog(repair, status)) setDialog('pickup');
    else goTo(status);
  };

  const pressMain = () => {
    if (!next) return;
    if (needsPickupDialog(repair, next)) setDialog('pickup');
    else goTo(next);
  };

  const openMenu = (focus) => setMenu({ style: menuPosition(chevronRef.current, dir), focus });

  const toggleMenu = () => {
    if (menu) setMenu(null);
    else openMenu('first');
  };

  const chevronKey = (e) => {
    if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
    e.preventDefault();
    e.stopPropagation();
    openMenu(e.key === 'ArrowUp' ? 'last' : 'first');
  };

  // Keys from this control and its dialogs pass through the React parents
  // around it, which may stop them before the window: while a dialog is
  // open, Escape is handled here.
  const dialogKey = (e) => {
    if (!dialog || e.key !== 'Escape') return;
    e.stopPropagation();
    setDialog(null);
  };

  const closeDialog = () => setDialog(null);

  return (
    <div ref={rootRef} className="relative inline-flex" onClick={stop} onKeyDown={dialogKey} data-testid="status-control">
      <button
        type="button"
        data-testid="next-step"
        disabled={!next || busy}
        title={next ? `${t('repair.nextStep')} : ${t(`status.${next}`)}` : undefined}
        onClick={pressMain}
        className={`inline-flex h-8 items-center gap-1.5 rounded-s-lg px-3 fs-12 font-semibold transition-colors ${next
          ? 'bg-brand text-white hover:bg-brand-dark disabled:opacity-70'
          : 'cursor-not-allowed bg-slate-100 text-slate-400'}`}
      >
        {busy
          ? <LoaderCircle size={14} className="animate-spin" role="progressbar" aria-busy="true" />
          : <Check size={14} />}
        {next ? t(`status.${next}`) : t('repair.update')}
      </button>
      <button
        ref={chevronRef}
        type="button"
        aria-label={t('repair.changeStatus')}
        title={t('repair.changeStatus')}
        aria-haspopup="menu"
        aria-expanded={Boolean(menu)}
        disabled={busy}
        onClick={toggleMenu}
        onKeyDown={chevronKey}
        className={`inline-flex h-8 w-7 items-center justify-center rounded-e-lg border-s transition-colors disabled:opacity-70 ${next
          ? 'border-white/25 bg-brand text-white hover:bg-brand-dark'
          : 'border-slate-200 bg-slate-100 text-slate-500 hover:bg-slate-200'}`}
      >
        <ChevronDown size={14} />
      </button>
      {menu && createPortal(
        <div onClick={stop}>
          <StatusMenu current={repair.status} style={menu.style} focus={menu.focus} menuRef={menuRef} onChoose={choose} onClose={closeMenu} />
        </div>,
        document.body,
      )}
      {dialog && createPortal(
        // Portals pass React events up through this control, so stop them here too.
        <div onClick={stop}>
          {dialog === 'reason' && (
            <ReasonDialog repair={repair} onCancel={closeDialog} onConfirm={(reason) => goTo('NOT_REPAIRED', reason)} />
          )}
          {dialog === 'pickup' && (
            <PickupDialog
              repair={repair}
              onCancel={closeDialog}
              onFull={pickupFull}
              onReceived={pickupReceived}
              onWithoutPayment={pickupWithoutPayment}
            />
          )}
        </div>,
        document.body,
      )}
    </div>
  );
}
