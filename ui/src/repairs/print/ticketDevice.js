// The device part of the deposit ticket: the IMEI or serial row, the
// condition at drop-off under its own heading, and the warranty terms.
// Never the unlock code: the ticket goes home with the customer, and
// anyone may read it. `row` and `escapeHtml` are the ticket's own.
import { textIn } from '../../lib/i18n.js';
import { CONDITION_CODES, warrantyDays } from '../rules/index.js';

const text = (v) => (v === null || v === undefined ? '' : String(v).trim());

export function imeiRow(repair, lang, row) {
  return row(textIn(lang, 'device.ticket.imei'), text(repair?.imei), 'ltr');
}

// The heading and its rows, or nothing when no state was noted.
export function conditionBlock(repair, lang, row, escapeHtml) {
  const codes = CONDITION_CODES.filter((c) => (Array.isArray(repair?.condition) ? repair.condition : []).includes(c));
  const note = text(repair?.conditionNote);
  if (codes.length === 0 && !note) return '';
  const states = codes.map((c) => textIn(lang, `device.conditions.${c}`)).join(lang === 'ar' ? '، ' : ', ');
  const list = states ? `<div class="states">${escapeHtml(states)}</div>` : '';
  const noteRow = note ? `<div class="rows">${row(textIn(lang, 'device.ticket.note'), note)}</div>` : '';
  return `<div class="center title" data-part="condition">${escapeHtml(textIn(lang, 'device.ticket.condition'))}</div>${list}${noteRow}`;
}

// "Garantie : 30 jours à compter du retrait", or nothing without a warranty.
export function warrantyLine(repair, lang, shopWarrantyDays, escapeHtml) {
  const days = warrantyDays(repair, shopWarrantyDays);
  if (!(days > 0)) return '';
  return `<div class="center warranty" data-part="warranty">${escapeHtml(textIn(lang, 'device.ticket.warranty', { n: days }))}</div>`;
}
