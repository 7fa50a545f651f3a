// The repair history card: period, search, status and technician filters, a
// money summary over every match, one page of repairs and the CSV export.
// Props: defaultPeriod ("week" on the history page, "today" on the
// dashboard), showNewButton. A search looks through every period until a
// period chip is pressed; Enter on an exact reference opens that repair, and
// so does a reference a barcode scanner types (the field is then emptied).
// Rows open the repair drawer; changes reported by
// the drawer or a row's status control patch the loaded page in place.
import { useState } from 'react';
import { TriangleAlert, ArrowRight, Download, Plus } from 'lucide-react';
import { useI18n } from '../../lib/i18n.js';
import { apiRequest, errorText } from '../../lib/api.js';
import { todayInShop } from '../../lib/format.js';
import { customPeriodError } from '../../lib/periods.js';
import { downloadCsv } from '../../lib/csv.js';
import { useResource } from '../../lib/useResource.js';
import { useDebounced } from '../../lib/useDebounced.js';
import { notify } from '../../widgets/notify.jsx';
import { Pager } from '../../widgets/Pager.jsx';
import { LoadedRows } from '../../widgets/Loaded.jsx';
import { Num } from '../../widgets/Num.jsx';
import { StatusBadge } from '../../widgets/StatusBadge.jsx';
import { CallButton } from '../../widgets/CallButton.jsx';
import { SearchBox } from '../../widgets/SearchBox.jsx';
import { Chip } from '../../widgets/Chip.jsx';
import { TechnicianChips } from '../../widgets/TechnicianChips.jsx';
import { StatusControl } from '../controls/index.js';
import { NotifyControl } from '../controls/index.js';
import { RepairDrawer } from '../drawer/index.js';
import { IntakeDialog } from '../intake/index.js';
import { useShopLists } from '../rules/index.js';
import { listListeners } from '../rules/index.js';
import { openScanned } from '../scan/index.js';
import {
  FILTERS, GREEN, GREY, PERIODS, customerName, customerPhone, exportFileName, exportQuery, exportRows,
  firstIssue, listQuery, marginLook, nextRange, referenceQuery, sameReference, searchPeriod, signClass,
  typedReference,
} from '../rules/index.js';
import { phoneText } from '../../shared/phone.js';
import { pressable } from '../../widgets/pressable.js';

const Dash = () => <span className={GREY}>—</span>;

function SummaryStrip({ summary }) {
  const { t, num, money } = useI18n();
  const cells = [
    ['store.phonesCount', num(summary?.count), 'text-ink'],
    ['store.totalCost', money(summary?.costs), 'text-ink'],
    ['store.revenueShort', money(summary?.revenue), 'text-brand'],
    ['store.marginShort', money(summary?.margin), typeof summary?.margin === 'number' ? signClass(summary.margin) : GREY],
  ];
  return (
    <div data-testid="summary" className="grid grid-cols-2 gap-px overflow-hidden border-y border-slate-100 bg-slate-100 md:grid-cols-4">
      {cells.map(([key, text, tone]) => (
        <div key={key} className="bg-white px-4 py-3">
          <div className="fs-11 font-semibold uppercase tracking-wide text-slate-500">{t(key)}</div>
          <div className={`mt-0.5 text-lg font-bold ${tone}`}><Num>{text}</Num></div>
        </div>
      ))}
    </div>
  );
}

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

// A range the server would refuse is not asked for: its reason, not older rows.
function TableBody({ resource, onOpen, onChange, refused }) {
  return (
    <LoadedRows resource={resource} columns={COLUMNS.length} notice={refused && errorText(refused)}>
      {(items) => items.map((r) => <RepairRow key={r.id} repair={r} onOpen={onOpen} onChange={onChange} />)}
    </LoadedRows>
  );
}

// `onRepairChange(repair)` and `onRepairDeleted(id)` hear every change and
// deletion made from the list, for a host screen whose own figures depend on
// the repairs (the dashboard).
// `heading` replaces the card's title: the history page puts its own page
// title there, so one header row stands above the table instead of three.
export function RepairList({ defaultPeriod = 'week', showNewButton = true, heading, onRepairChange, onRepairDeleted }) {
  const { t } = useI18n();
  const { technicians } = useShopLists();
  const [today] = useState(() => todayInShop());
  const [chosenPeriod, setPeriod] = useState(defaultPeriod);
  // A period chip pressed during the current search.
  const [scoped, setScoped] = useState(false);
  const [range, setRange] = useState({ from: today, to: today });
  const [filter, setFilter] = useState('all');
  const [text, setText] = useState('');
  const [technician, setTechnician] = useState('');
  const q = useDebounced(text, 300);
  const period = searchPeriod(chosenPeriod, q, scoped);
  const everyPeriod = period !== chosenPeriod;
  // The page belongs to one set of filters: any other set starts on page 1,
  // in the same render, so no request goes out for a stale page.
  const filtersKey = JSON.stringify([period, range.from, range.to, filter, q, technician]);
  const [pageAt, setPageAt] = useState({ key: filtersKey, page: 1 });
  // Forgetting the old key matters: going back to earlier filters is a change too.
  if (pageAt.key !== filtersKey) setPageAt({ key: filtersKey, page: 1 });
  const page = pageAt.key === filtersKey ? pageAt.page : 1;
  const state = { period, from: range.from, to: range.to, filter, q, technician, page };

  const rangeError = period === 'custom' ? customPeriodError(range.from, range.to) : null;
  const resource = useResource(rangeError ? null : '/repairs', listQuery(state));
  const { data, reload, setData } = resource;
  const [openId, setOpenId] = useState(null);
  const [intakeOpen, setIntakeOpen] = useState(false);
  const [exporting, setExporting] = useState(false);

  const list = listListeners({ setData, reload, close: () => setOpenId(null) });
  const onChange = (changed) => {
    list.onChange(changed);
    onRepairChange?.(changed);
  };
  const onDeleted = (id) => {
    list.onDeleted(id);
    onRepairDeleted?.(id);
  };

  const exportCsv = async () => {
    setExporting(true);
    try {
      const reply = await apiRequest('/repairs', { query: exportQuery(state) });
      downloadCsv(exportFileName(period, todayInShop()), exportRows(reply?.items, t));
    } catch (err) {
      notify(errorText(err), 'err');
    } finally {
      setExporting(false);
    }
  };

  const onText = (value) => {
    setText(value);
    if (value.trim() === '') setScoped(false);
  };
  const choosePeriod = (p) => {
    setPeriod(p);
    if (text.trim() !== '') setScoped(true);
  };
  const openReference = async (value) => {
    const reference = typedReference(value);
    if (!reference) return;
    try {
      const reply = await apiRequest('/repairs', { query: referenceQuery(reference) });
      const hit = reply?.items?.find((r) => sameReference(r.reference, reference));
      if (hit) setOpenId(hit.id);
    } catch (err) {
      notify(errorText(err), 'err');
    }
  };

  const onScan = (scanned) => openScanned(scanned, { open: setOpenId, clear: () => onText('') });

  const onDate = (field) => (e) => setRange((r) => nextRange(r, field, e.target.value, today));

  return (
    <section className="card overflow-hidden" data-testid="repair-list">
      <div className="flex flex-wrap items-center justify-between gap-3 px-4 pt-4">
        {heading ?? <h2 className="fs-14 font-bold text-ink">{t('store.historyTitle')}</h2>}
        <div className="flex flex-wrap items-center gap-2">
          <button type="button" className="btn btn-ghost" data-testid="export" disabled={exporting || Boolean(rangeError)} onClick={exportCsv}>
            <Download size={16} />
            {t('common.export')}
          </button>
          {showNewButton && (
            <button type="button" className="btn btn-primary" onClick={() => setIntakeOpen(true)}>
              <Plus size={16} />
              {t('store.newRepair')}
            </button>
          )}
        </div>
      </div>

      <div className="flex flex-col gap-3 p-4">
        <div className="flex flex-wrap items-center gap-2">
          {PERIODS.map((p) => (
            <Chip key={p} active={period === p} onClick={() => choosePeriod(p)}>{t(`periods.${p}`)}</Chip>
          ))}
          {everyPeriod && (
            <span data-testid="search-all-periods" className="fs-12 text-slate-500">{t('store.searchAllPeriods')}</span>
          )}
          {period === 'custom' && (
            <span className="flex items-center gap-2">
              <input type="date" name="from" aria-label="from" className="input h-8 w-auto" value={range.from} max={range.to} onChange={onDate('from')} />
              <ArrowRight size={16} className="text-slate-400 rtl:rotate-180" />
              <input type="date" name="to" aria-label="to" className="input h-8 w-auto" value={range.to} min={range.from} max={today} onChange={onDate('to')} />
              {rangeError && <span role="alert" data-testid="period-error" className="fs-12 text-red-600">{errorText(rangeError)}</span>}
            </span>
          )}
          {/* Beside the periods when there is room: the rows start higher. */}
          <SearchBox value={text} onChange={onText} onEnter={openReference} onScan={onScan} className="min-w-64 max-w-md flex-1 lg:ms-auto" />
        </div>
        <div className="flex flex-wrap items-center gap-2">
          {FILTERS.map(({ key, dot }) => (
            <Chip key={key} active={filter === key} activeClass="bg-navy text-white" onClick={() => setFilter(key)}>
              {dot && <span className="size-2 rounded-full" style={{ background: dot }} />}
              {t(`filters.${key}`)}
            </Chip>
          ))}
          {technicians.length > 0 && (
            <>
              <span className="mx-1 h-6 w-px bg-slate-200" role="separator" />
              <TechnicianChips technicians={technicians} value={technician} onChange={setTechnician} />
            </>
          )}
        </div>
      </div>

      <SummaryStrip summary={rangeError ? undefined : data?.summary} />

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
          <TableBody resource={resource} onOpen={setOpenId} onChange={onChange} refused={rangeError} />
        </table>
      </div>

      {data && !rangeError && (
        <Pager
          page={data.page}
          pageSize={data.pageSize}
          total={data.total}
          onPage={(n) => setPageAt({ key: filtersKey, page: n })}
        />
      )}

      <RepairDrawer id={openId} onClose={() => setOpenId(null)} onChange={onChange} onDeleted={onDeleted} />
      {showNewButton && <IntakeDialog open={intakeOpen} onClose={() => setIntakeOpen(false)} onCreated={reload} />}
    </section>
  );
}
