// The workshop board (page "reparations"): the 200 oldest open or finished
// repairs, one column per board status, oldest first. Cards open the repair
// drawer and carry the status control; a repair moved off the board statuses
// (picked up, not repaired) leaves at once, a deletion or a new repair reloads.
// A reference a barcode scanner types into the search opens that repair.
import { useState } from 'react';
import { TriangleAlert, Plus, Smartphone, Wrench } from 'lucide-react';
import { useI18n } from '../../lib/i18n.js';
import { STATUS_COLORS } from '../../lib/statuses.js';
import { useResource } from '../../lib/useResource.js';
import { useDebounced } from '../../lib/useDebounced.js';
import { PageHeader } from '../../widgets/PageHeader.jsx';
import { Spinner } from '../../widgets/Spinner.jsx';
import { Loaded } from '../../widgets/Loaded.jsx';
import { Num } from '../../widgets/Num.jsx';
import { CallButton } from '../../widgets/CallButton.jsx';
import { StatusControl } from '../controls/index.js';
import { NotifiedMark, NotifyControl } from '../controls/index.js';
import { OverdueMark } from '../controls/index.js';
import { RepairDrawer } from '../drawer/index.js';
import { IntakeDialog } from '../intake/index.js';
import { useShopLists } from '../rules/index.js';
import { listListeners } from '../rules/index.js';
import { openScanned } from '../scan/index.js';
import { TechnicianChips } from '../../widgets/TechnicianChips.jsx';
import { SearchBox } from '../../widgets/SearchBox.jsx';
import { BOARD_STATUSES, GREY, boardQuery, customerName, customerPhone, firstIssue, onBoard } from '../rules/index.js';
import { phoneText } from '../../shared/phone.js';
import { pressable } from '../../widgets/pressable.js';

function BoardCard({ repair: r, onOpen, onChange }) {
  const { t, money, ago } = useI18n();
  const hasPrice = typeof r.price === 'number';
  return (
    <div
      data-testid="board-card"
      data-id={r.id}
      role="button"
      {...pressable(() => onOpen(r.id))}
      className="card cursor-pointer p-3 transition-shadow hover:border-brand/40"
    >
      {/* The model has the card's whole width; the reference sits by the issue. */}
      <div className="flex items-start gap-1.5 font-semibold text-ink">
        <Smartphone size={15} className="mt-1 shrink-0 text-slate-400" />
        <span dir="auto" className="line-clamp-2 min-w-0 break-words">{r.deviceModel}</span>
      </div>
      <div className="mt-0.5 flex items-center justify-between gap-2">
        <div dir="auto" className="fs-12 min-w-0 truncate text-slate-500" title={firstIssue(r)}>{firstIssue(r)}</div>
        <Num className="fs-11 shrink-0 font-bold text-slate-500">#{r.reference}</Num>
      </div>
      {customerName(r) && (
        <div dir="auto" data-testid="card-customer" className="fs-12 mt-2 truncate font-medium text-ink">{customerName(r)}</div>
      )}
      {/* The phone is never cut: the technician's name gives way first. */}
      <div className="fs-12 mt-1 flex items-center gap-2 text-slate-600">
        <CallButton phone={customerPhone(r)} />
        <span data-testid="card-phone" className="shrink-0 whitespace-nowrap"><Num>{phoneText(customerPhone(r))}</Num></span>
      </div>
      <div className="fs-12 mt-1 flex min-w-0 items-center gap-1 text-slate-600">
        {r.technicianName && (
          <>
            <Wrench size={12} className="shrink-0 text-slate-400" />
            <span dir="auto" className="truncate">{r.technicianName}</span>
          </>
        )}
        <span className="fs-11 ms-auto shrink-0 text-slate-400">{ago(r.statusChangedAt)}</span>
      </div>
      {(r.notifiedAt || r.status === 'COMPLETED') && (
        <div className="mt-1 flex flex-wrap items-center gap-2">
          <NotifiedMark repair={r} />
          <OverdueMark repair={r} />
        </div>
      )}
      <div className="mt-3 flex flex-wrap items-center justify-between gap-2 border-t border-slate-100 pt-2">
        <span className={`inline-flex items-center gap-1 font-bold ${hasPrice ? 'text-ink' : GREY}`}>
          <Num>{money(r.price)}</Num>
          {r.paymentStatus === 'PARTIAL' && (
            <TriangleAlert size={14} className="text-amber-500" aria-label={t('repair.partialTip')} />
          )}
        </span>
        {/* Presses in the control, its menu or its dialogs must not open the card. */}
        <div className="flex items-center gap-1.5" onClick={(e) => e.stopPropagation()} onKeyDown={(e) => e.stopPropagation()}>
          {r.status === 'COMPLETED' && <NotifyControl repair={r} onChange={onChange} compact />}
          <StatusControl repair={r} onChange={onChange} />
        </div>
      </div>
    </div>
  );
}

function Column({ status, cards, onOpen, onChange }) {
  const { t, num } = useI18n();
  return (
    // Columns share the width down to their minimum; below it the board scrolls.
    <div data-testid="board-column" data-status={status} className="flex min-w-[190px] flex-1 basis-0 flex-col gap-2">
      <div className="flex items-center gap-2 px-1 fs-13 font-semibold text-ink">
        <span className="size-2.5 rounded-full" style={{ background: STATUS_COLORS[status] }} />
        <span>{t(`status.${status}`)}</span>
        <span data-testid="count" className="fs-12 rounded-full bg-slate-200/70 px-2 text-slate-600"><Num>{num(cards.length)}</Num></span>
      </div>
      {cards.length === 0 ? (
        <div className="rounded-2xl border-2 border-dashed border-slate-200 py-8 text-center text-slate-400">—</div>
      ) : (
        cards.map((r) => <BoardCard key={r.id} repair={r} onOpen={onOpen} onChange={onChange} />)
      )}
    </div>
  );
}

export function WorkshopBoard() {
  const { t } = useI18n();
  const { technicians } = useShopLists();
  const [text, setText] = useState('');
  const [technician, setTechnician] = useState('');
  const q = useDebounced(text, 300);
  const resource = useResource('/repairs', boardQuery(q, technician));
  const { data, loading, reload, setData } = resource;
  const [openId, setOpenId] = useState(null);
  const [intakeOpen, setIntakeOpen] = useState(false);

  const { onChange, onDeleted } = listListeners({ setData, reload, close: () => setOpenId(null) });

  const items = (data?.items ?? []).filter(onBoard);

  const body = (
    <Loaded resource={resource} waiting={<div className="flex justify-center py-16 text-slate-500"><Spinner /></div>}>
      {() => (
        <div data-testid="board" className={`flex gap-3 overflow-x-auto pb-4 ${loading ? 'opacity-60' : ''}`}>
          {BOARD_STATUSES.map((s) => (
            <Column key={s} status={s} cards={items.filter((r) => r.status === s)} onOpen={setOpenId} onChange={onChange} />
          ))}
        </div>
      )}
    </Loaded>
  );

  return (
    <div data-page="reparations">
      <PageHeader
        title={t('store.repairsTitle')}
        subtitle={t('store.repairsSub')}
        actions={(
          <>
            <SearchBox
              value={text}
              onChange={setText}
              onScan={(scanned) => openScanned(scanned, { open: setOpenId, clear: () => setText('') })}
              className="w-64"
            />
            <button type="button" className="btn btn-primary" onClick={() => setIntakeOpen(true)}>
              <Plus size={16} />
              {t('store.newRepair')}
            </button>
          </>
        )}
      />
      {technicians.length > 0 && (
        <div className="mb-4 flex flex-wrap items-center gap-2">
          <TechnicianChips technicians={technicians} value={technician} onChange={setTechnician} />
        </div>
      )}
      {body}
      <RepairDrawer id={openId} onClose={() => setOpenId(null)} onChange={onChange} onDeleted={onDeleted} />
      <IntakeDialog open={intakeOpen} onClose={() => setIntakeOpen(false)} onCreated={reload} />
    </div>
  );
}
