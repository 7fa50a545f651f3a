// One page of repairs as a table scrolling sideways, the reference and the
// actions kept in view: each row opens the drawer (onOpen(id)), and its
// status and notify controls report the changed repair (onChange). `refused`,
// a range the server would refuse, is shown instead of older rows.
import { TriangleAlert } from 'lucide-react';
import { useI18n } from '../../lib/i18n.js';
import { errorText } from '../../lib/api.js';
import { LoadedRows } from '../../widgets/Loaded.jsx';
import { Num } from '../../widgets/Num.jsx';
import { StatusBadge } from '../../widgets/StatusBadge.jsx';
import { CallButton } from '../../widgets/CallButton.jsx';
import { pressable } from '../../widgets/pressable.js';
import { NotifyControl, StatusControl } from '../controls/index.js';
import { GREEN, GREY, customerName, customerPhone, firstIssue, marginLook } from '../rules/index.js';
import { phoneText } from '../../shared/phone.js';

const Dash = () => <span className={GREY}>—</span>;

const COLUMNS = [
  ['repair.id'], ['common.date'], ['common.phone'], ['repair.customer'], ['repair.model'],
  ['repair.issue'], ['repair.parts'], ['repair.price', true], ['repair.partsCost', true],
  ['repair.paidShort', true], ['repair.remainingShort', true], ['repair.margin', true],
  ['repair.status'], ['common.actions'],
];

// The reference (first) and the actions (last) stay in view while the table
// scrolls sideways; logical insets keep them at the right ends in Arabic.
// Sticky cells need an opaque background, which follows the row's hover.
const EDGE_START = 'sticky start-0 z-10 shadow-[inset_-1px_0_0_var(--color-slate-200)] rtl:shadow-[inset_1px_0_0_var(--color-slate-200)]';
const EDGE_END = 'sticky end-0 z-10 shadow-[inset_1px_0_0_var(--color-slate-200)] rtl:shadow-[inset_-1px_0_0_var(--color-slate-200)]';
const CELL_BG = 'bg-white group-hover:bg-slate-50';
const STICKY_START = `${EDGE_START} ${CELL_BG}`;
const STICKY_END = `${EDGE_END} ${CELL_BG}`;

function RepairRow({ repair: r, onOpen, onChange }) {
  const { t, money, date } = useI18n();
  const margin = marginLook(r);
  const end = 'td text-end';
  return (
    <tr
      data-testid="repair-row"
      data-id={r.id}
      {...pressable(() => onOpen(r.id))}
      className="group cursor-pointer border-t border-slate-100 hover:bg-slate-50"
    >
      <td data-testid="row-reference" className={`td font-bold text-ink ${STICKY_START}`}><Num>#{r.reference}</Num></td>
      <td className="td text-slate-600"><Num>{date(r.createdAt)}</Num></td>
      <td className="td">
        <span className="flex items-center gap-2">
          <CallButton phone={customerPhone(r)} />
          <Num>{phoneText(customerPhone(r))}</Num>
        </span>
      </td>
      <td className="td">{customerName(r) ? <span dir="auto">{customerName(r)}</span> : <Dash />}</td>
      <td className="td font-medium"><span dir="auto">{r.deviceModel}</span></td>
      <td className="td"><span dir="auto" className="block max-w-[160px] truncate" title={firstIssue(r)}>{firstIssue(r)}</span></td>
      <td className="td">{r.parts ? <span dir="auto">{r.parts}</span> : <Dash />}</td>
      <td className={`${end} font-semibold`}><Num>{money(r.price)}</Num></td>
      <td className={end}>{r.totalCost ? <Num>{money(r.totalCost)}</Num> : <Dash />}</td>
      <td className={end}>{r.amountPaid ? <Num className={GREEN}>{money(r.amountPaid)}</Num> : <Dash />}</td>
      <td className={end}>
        <span className="inline-flex items-center gap-1">
          {r.paymentStatus === 'PARTIAL' && (
            <TriangleAlert size={14} className="text-amber-500" aria-label={t('repair.partialTip')} />
          )}
          {r.balance > 0 ? <Num>{money(r.balance)}</Num> : <Dash />}
        </span>
      </td>
      <td className={`${end} font-semibold`}>
        {margin.showMoney ? <Num className={margin.className}>{money(r.margin)}</Num> : <Dash />}
      </td>
      <td className="td"><StatusBadge status={r.status} /></td>
      {/* The control's menus and dialogs are portals whose presses still bubble here. */}
      <td data-testid="row-actions" className={`td ${STICKY_END}`} onClick={(e) => e.stopPropagation()} onKeyDown={(e) => e.stopPropagation()}>
        <span className="inline-flex items-center gap-1.5">
          <NotifyControl repair={r} onChange={onChange} compact />
          <StatusControl repair={r} onChange={onChange} />
        </span>
      </td>
    </tr>
  );
}

function TableBody({ resource, onOpen, onChange, refused }) {
  return (
    <LoadedRows resource={resource} columns={COLUMNS.length} notice={refused && errorText(refused)}>
      {(items) => items.map((r) => <RepairRow key={r.id} repair={r} onOpen={onOpen} onChange={onChange} />)}
    </LoadedRows>
  );
}

export function RepairTable({ resource, onOpen, onChange, refused }) {
  const { t } = useI18n();
  return (
    <div className="overflow-x-auto" data-testid="repair-table-scroller">
      <table className="w-full min-w-[1240px]">
        <thead className="bg-slate-50">
          <tr>
            {COLUMNS.map(([key, endAligned], i) => {
              const edge = i === 0 ? `${EDGE_START} bg-slate-50` : i === COLUMNS.length - 1 ? `${EDGE_END} bg-slate-50` : '';
              return <th key={key} className={`th ${endAligned ? 'text-end' : ''} ${edge}`}>{t(key)}</th>;
            })}
          </tr>
        </thead>
        <TableBody resource={resource} onOpen={onOpen} onChange={onChange} refused={refused} />
      </table>
    </div>
  );
}
