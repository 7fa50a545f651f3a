// Pure rules of the repair history list and the workshop board: the queries
// they send, how a phone and a margin are shown, and the CSV export rows.
import { phoneCell } from '../../lib/csv.js';
import { formatDate } from '../../lib/format.js';
import { STATUSES, STATUS_COLORS, STATUS_GROUPS } from '../../lib/statuses.js';

export const PAGE_SIZE = 25;
// The server caps pages at 500; the interface never asks for more than 200.
export const EXPORT_SIZE = 200;

export const PERIODS = ['today', 'week', 'month', 'custom', 'all'];

// Status groups defined by the server, with the dot of the chip (none for "all").
export const FILTERS = [
  { key: 'all', dot: null },
  { key: 'deposited', dot: STATUS_COLORS.DEPOSITED },
  { key: 'waiting', dot: STATUS_COLORS.QUEUED },
  { key: 'in_progress', dot: STATUS_COLORS.IN_PROGRESS },
  { key: 'repaired', dot: STATUS_COLORS.COMPLETED },
  { key: 'picked_up', dot: STATUS_COLORS.PICKED_UP },
  { key: 'not_repaired', dot: STATUS_COLORS.NOT_REPAIRED },
];

export const BOARD_STATUSES = STATUS_GROUPS.workshop;

// Statuses whose margin is final (no longer open); elsewhere a margin is
// only a forecast.
const SETTLED = new Set(STATUSES.filter((s) => !STATUS_GROUPS.open.includes(s)));

const absent = (v) => v === null || v === undefined || v === '';

export const customerName = (r) => r?.customer?.name ?? r?.customerName ?? null;
export const customerPhone = (r) => r?.customer?.phone ?? r?.customerPhone ?? null;

export const issuesOf = (r) => [r?.issue, r?.issue2, r?.issue3].filter((x) => !absent(x));
export const firstIssue = (r) => issuesOf(r)[0] ?? '';

// state: {period, from, to, filter, q, technician, page}.
export function listQuery({ period, from, to, filter, q, technician, page }) {
  const query = { period, filter, q: q ?? '', page: page ?? 1, pageSize: PAGE_SIZE };
  if (period === 'custom') {
    query.from = from;
    query.to = to;
  }
  if (technician) query.technician = technician;
  return query;
}

// A search looks through every period, so a name from two weeks ago is
// found from "this week"; a period picked while searching (scoped) holds
// until the box is emptied.
export function searchPeriod(period, q, scoped) {
  return String(q ?? '').trim() !== '' && !scoped ? 'all' : period;
}

// The reference typed in the box, without the "#" the list shows before it.
export const typedReference = (text) => String(text ?? '').trim().replace(/^#\s*/, '');

export const sameReference = (a, b) => String(a ?? '').toLowerCase() === String(b ?? '').toLowerCase();

// The repairs whose text holds the reference, whatever the filters; an exact
// one sorts first among those starting with it.
export const referenceQuery = (reference) => ({
  period: 'all', filter: 'all', q: reference, sort: 'reference', dir: 'asc', page: 1, pageSize: EXPORT_SIZE,
});

export const exportQuery = (state) => ({ ...listQuery(state), page: 1, pageSize: EXPORT_SIZE });

// The 200 oldest repairs of the workshop group, oldest first.
export const BOARD_QUERY = Object.freeze({
  period: 'all', pageSize: EXPORT_SIZE, sort: 'createdAt', dir: 'asc', filter: 'workshop',
});

export function boardQuery(q, technician) {
  const query = { period: BOARD_QUERY.period, q: q ?? '', ...BOARD_QUERY };
  if (technician) query.technician = technician;
  return query;
}

export const onBoard = (repair) => BOARD_STATUSES.includes(repair?.status);

// Custom range edits keep from ≤ to ≤ today; a cleared input keeps the old day.
// Days are "YYYY-MM-DD", so text order is date order.
export function nextRange(range, field, value, today) {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(String(value ?? ''))) return range;
  if (field === 'from') return { ...range, from: value > range.to ? range.to : value };
  let to = value > today ? today : value;
  if (to < range.from) to = range.from;
  return { ...range, to };
}

export const exportFileName = (period, today) => `reparations-${period}-${today}.csv`;

const EXPORT_HEADER = [
  'repair.ref', 'common.date', 'common.phone', 'repair.customer', 'repair.model', 'repair.issue',
  'repair.technician', 'repair.parts', 'repair.price', 'repair.partsCost', 'repair.paidShort',
  'repair.remainingShort', 'repair.margin', 'repair.status', 'device.imei',
];

const plain = (v) => (absent(v) ? '' : v);
// Amounts stay numbers, so the CSV writes them as numbers (a negative
// margin too) and never as text that could start a formula.
const amount = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : '');

export function exportRows(items, t) {
  const rows = (items ?? []).map((r) => [
    plain(r.reference),
    absent(r.createdAt) ? '' : formatDate(r.createdAt),
    phoneCell(plain(customerPhone(r))),
    plain(customerName(r)),
    plain(r.deviceModel),
    issuesOf(r).join(' + '),
    plain(r.technicianName),
    plain(r.parts),
    amount(r.price),
    amount(r.totalCost),
    amount(r.amountPaid),
    amount(r.balance),
    amount(r.margin),
    absent(r.status) ? '' : t(`status.${r.status}`),
    // Last, so the columns a shop's spreadsheet knows keep their places;
    // digits only, it would turn into a rounded number: kept as text like a phone.
    phoneCell(plain(r.imei)),
  ]);
  return [EXPORT_HEADER.map((key) => t(key)), ...rows];
}

export const GREEN = 'text-emerald-600';
export const RED = 'text-red-600';
export const GREY = 'text-slate-400';

// A sum or margin that is final: green from 0 up, red below.
export const signClass = (n) => (n < 0 ? RED : GREEN);

// The margin cell: money (coloured by sign) once the repair is settled, grey
// money while it is open, "—" without a margin.
export function marginLook(repair) {
  const m = repair?.margin;
  if (typeof m !== 'number') return { showMoney: false, className: GREY };
  if (!SETTLED.has(repair.status)) return { showMoney: true, className: GREY };
  return { showMoney: true, className: signClass(m) };
}
