// The split button that moves a repair on: the main part goes to the next
// step, the chevron offers every status. Handing a device back with money
// owed asks about the payment first; "not repaired" asks for a reason.
// Props: repair (a RepairView), onChange(updated repair), called after every
// change the server accepted. Presses inside never reach the row or card
// that holds the control.
import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { Check, ChevronDown, LoaderCircle } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { apiRequest, errorText } from '../lib/api.js';
import { parseAmount, unreadableAmount } from '../lib/format.js';
import { STATUSES, STATUS_COLORS } from '../lib/statuses.js';
import { notify } from '../widgets/notify.jsx';
import { Dialog } from '../widgets/Dialog.jsx';
import { Num } from '../widgets/Num.jsx';
import { needsPickupDialog, nextStep, statusBody } from './statusFlow.js';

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

function StatusMenu({ current, style, menuRef, onChoose }) {
  const { t } = useI18n();
  return (
    <div
      ref={menuRef}
      role="menu"
      style={style}
      className="fixed z-50 w-72 rounded-xl border border-slate-200 bg-white p-1.5 shadow-pop"
    >
      {STATUSES.map((code) => (
        <button
          key={code}
          type="button"
          role="menuitem"
          disabled={code === current}
          data-status={code}
          onClick={() => onChoose(code)}
          className="flex w-full items-center gap-2.5 rounded-lg px-3 py-2 text-start fs-13 text-slate-700 hover:bg-slate-50 disabled:cursor-default disabled:bg-slate-50 disabled:font-semibold disabled:text-slate-400"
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

function PickupDialog({ repair, onCancel, onFull, onPartial }) {
  const { t, money } = useI18n();
  const [amount, setAmount] = useState('');
  const [invalid, setInvalid] = useState(false);
  // The amount is isolated so it reads left to right inside Arabic text.
  const [before, after = ''] = t('repair.pickupQ', { amount: AMOUNT_MARK }).split(AMOUNT_MARK);
  const submit = (e) => {
    e.preventDefault();
    // A typo must not be read as 0: that would erase what was already paid.
    if (unreadableAmount(amount)) {
      setInvalid(true);
      return;
    }
    onPartial(amount);
  };
  return (
    <Dialog open onClose={onCancel} title={t('repair.pickupTitle')} subtitle={`${repair.reference} · ${repair.deviceModel}`}>
      <p className="fs-14 text-slate-700" data-testid="pickup-question">
        {before}<Num className="font-semibold">{money(repair.price)}</Num>{after}
      </p>
      <button type="button" className="btn btn-primary mt-4 w-full" onClick={onFull}>
        <Check size={16} />
        {t('repair.pickupFull')}
      </button>
      <form onSubmit={submit} className="mt-4 rounded-xl border border-slate-200 bg-slate-50 p-4">
        <label className="label">
          {t('repair.pickupPartial')}
          <input
            className={`input mt-1.5 ${invalid ? 'border-red-500 ring-2 ring-red-100' : ''}`}
            name="pickupAmount"
            inputMode="decimal"
            autoFocus
            placeholder={String(repair.amountPaid ?? 0)}
            value={amount}
            aria-invalid={invalid || undefined}
            onChange={(e) => { setAmount(e.target.value); setInvalid(false); }}
          />
        </label>
        <button type="submit" className="btn btn-soft mt-3 w-full">{t('repair.pickupConfirm')}</button>
      </form>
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

  useEffect(() => {
    if (!menu) return undefined;
    const inside = (target) => rootRef.current?.contains(target) || menuRef.current?.contains(target);
    const onPress = (e) => { if (!inside(e.target)) setMenu(null); };
    const onKey = (e) => { if (e.key === 'Escape') setMenu(null); };
    // A fixed menu would drift away from its button once the page moves.
    const onScroll = (e) => { if (!(e.target instanceof Node && menuRef.current?.contains(e.target))) setMenu(null); };
    const onResize = () => setMenu(null);
    document.addEventListener('mousedown', onPress);
    window.addEventListener('keydown', onKey);
    window.addEventListener('scroll', onScroll, true);
    window.addEventListener('resize', onResize);
    return () => {
      document.removeEventListener('mousedown', onPress);
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('scroll', onScroll, true);
      window.removeEventListener('resize', onResize);
    };
  }, [menu]);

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

  // An empty amount leaves what was paid as it is (read as 0 it would erase
  // the deposit); the device is handed back either way.
  const pickupPartial = running(async (text) => {
    const paid = parseAmount(text);
    if (paid !== null) {
      try {
        report(await apiRequest(`${path}/paid`, { method: 'POST', body: { paid } }));
      } catch (err) {
        notify(errorText(err), 'err');
      }
    }
    await changeStatus('PICKED_UP');
  });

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

  const toggleMenu = () => {
    if (menu) setMenu(null);
    else setMenu(menuPosition(chevronRef.current, dir));
  };

  const closeDialog = () => setDialog(null);

  return (
    <div ref={rootRef} className="relative inline-flex" onClick={stop} data-testid="status-control">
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
        className={`inline-flex h-8 w-7 items-center justify-center rounded-e-lg border-s transition-colors disabled:opacity-70 ${next
          ? 'border-white/25 bg-brand text-white hover:bg-brand-dark'
          : 'border-slate-200 bg-slate-100 text-slate-500 hover:bg-slate-200'}`}
      >
        <ChevronDown size={14} />
      </button>
      {menu && createPortal(
        <div onClick={stop}>
          <StatusMenu current={repair.status} style={menu} menuRef={menuRef} onChoose={choose} />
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
            <PickupDialog repair={repair} onCancel={closeDialog} onFull={pickupFull} onPartial={pickupPartial} />
          )}
        </div>,
        document.body,
      )}
    </div>
  );
}
