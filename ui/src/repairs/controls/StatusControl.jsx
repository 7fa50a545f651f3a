// The split button that moves a repair on: the main part goes to the next
// step, the chevron offers every status (a menu run by the arrow keys, Enter
// and Escape). Handing a device back with money owed asks about the payment
// first; "not repaired" asks for a reason.
// Props: repair (a RepairView), onChange(updated repair), called after every
// change the server accepted. Presses inside never reach the row or card
// that holds the control.
import { useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { Check, ChevronDown, LoaderCircle } from 'lucide-react';
import { useI18n } from '../../lib/i18n.js';
import { PopupMenu } from '../../widgets/PopupMenu.jsx';
import { needsPickupDialog, nextStep } from '../rules/index.js';
import { StatusItems } from './StatusMenu.jsx';
import { PickupDialog, ReasonDialog } from './StatusDialogs.jsx';
import { useStatusMoves } from './useStatusMoves.js';

const stop = (e) => e.stopPropagation();
const MENU_WIDTH = 288;
const MENU_HEIGHT = 320;

export function StatusControl({ repair, onChange }) {
  const { t } = useI18n();
  const [menu, setMenu] = useState(null);
  const [dialog, setDialog] = useState(null);
  const rootRef = useRef(null);
  const chevronRef = useRef(null);
  const next = nextStep(repair.status);
  const { busy, goTo, pickupFull, pickupReceived, pickupWithoutPayment } = useStatusMoves(repair, onChange, {
    beforeRun: () => setDialog(null),
  });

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

  const openMenu = (focus) => setMenu({ focus });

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
      {menu && (
        <PopupMenu
          anchorRef={chevronRef}
          holderRef={rootRef}
          align="end"
          width={MENU_WIDTH}
          height={MENU_HEIGHT}
          listKeys
          focus={menu.focus}
          className="p-1.5"
          onClose={closeMenu}
        >
          <StatusItems current={repair.status} onChoose={choose} />
        </PopupMenu>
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
