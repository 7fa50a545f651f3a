// The 72 mm deposit ticket handed to the customer.
// ticketDocument(repair, shopName, lang, options) gives the whole HTML text (a
// RepairView as the server returns it; lang "ar" prints right to left, anything
// else in French; options.showQuote false, the shop's "showQuoteToCustomer"
// switched off, leaves out the price and the balance, which would reveal it;
// options.shopWarrantyDays, the shop's warranty, for a repair that follows
// it);
// printDepositTicket writes it into a hidden frame of this page, where it
// prints itself once loaded. The program's window never opens a second one.
import { formatDateTime, formatNum } from '../lib/format.js';
import { textIn } from '../lib/i18n.js';
import { phoneText } from './listRules.js';
import { conditionBlock, imeiRow, warrantyLine } from './ticketDevice.js';

// Every value on the ticket comes from what a user typed: it must stay text.
export function escapeHtml(value) {
  return String(value ?? '')
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');
}

const text = (v) => (v === null || v === undefined ? '' : String(v).trim());

// The shop's day and a 24-hour time, the same in both languages.
function dateText(createdAt) {
  if (!text(createdAt)) return '';
  const d = new Date(createdAt);
  if (Number.isNaN(d.getTime())) return '';
  return formatDateTime(d);
}

const amountOf = (v) => {
  if (v === null || v === undefined || v === '') return null;
  const x = Number(v);
  return Number.isFinite(x) ? x : null;
};

// Grouped as on screen, in both languages, with the Latin sign the ticket prints.
function moneyText(x) {
  if (x === null) return '';
  return `${formatNum('fr', x)} DA`;
}

const phoneValue = (phone) => (text(phone) ? phoneText(text(phone)) : '');

// The rows form one table, so the values make one column; each value cell
// keeps the page's direction and every value is right-aligned in it (next to
// its label in Arabic). The value itself is isolated in a <bdi>: "ltr" for
// digits that would otherwise be reordered on an Arabic ticket, "auto" for
// free text that may be in either script.
function row(label, value, dir = 'auto', cls = '') {
  if (!value) return '';
  return `<div class="row${cls ? ` ${cls}` : ''}"><span class="l">${escapeHtml(label)}</span>`
    + `<span class="v"><bdi dir="${dir}">${escapeHtml(value)}</bdi></span></div>`;
}

export function ticketDocument(repair, shopName, lang, { showQuote = true, shopWarrantyDays = 0 } = {}) {
  const r = repair ?? {};
  // The ticket's language, whatever the interface's.
  const L = (key) => textIn(lang === 'ar' ? 'ar' : 'fr', `repair.ticket.${key}`);
  const dir = lang === 'ar' ? 'rtl' : 'ltr';
  const shop = text(shopName) || text(r.store?.name);
  const shopPhone = phoneValue(r.store?.phone);
  const issues = [r.issue, r.issue2, r.issue3].map(text).filter(Boolean).join(' + ');
  const price = amountOf(r.price);
  const paid = amountOf(r.amountPaid) ?? 0;
  const rows = [
    row(L('model'), text(r.deviceModel)),
    imeiRow(r, lang === 'ar' ? 'ar' : 'fr', row),
    row(L('issue'), issues),
    row(L('customer'), text(r.customer?.name)),
    row(L('customerPhone'), phoneValue(r.customer?.phone), 'ltr'),
    row(L('date'), dateText(r.createdAt), 'ltr'),
    showQuote ? row(L('price'), moneyText(price), 'ltr') : '',
    row(L('deposit'), moneyText(paid), 'ltr'),
    // The balance tells the price as well: only with it.
    showQuote && price !== null ? row(L('balance'), moneyText(Math.max(0, price - paid)), 'ltr', 'due') : '',
  ].join('');
  return `<!doctype html>
<html lang="${lang === 'ar' ? 'ar' : 'fr'}" dir="${dir}">
<head>
<meta charset="utf-8">
<title>${escapeHtml(r.reference)}</title>
<style>
  * { box-sizing: border-box; }
  body { width: 72mm; margin: 0 auto; padding: 10px; color: #111; font-family: Inter, "IBM Plex Sans Arabic", Tahoma, Arial, sans-serif; }
  h1 { margin: 0 0 4px; font-size: 16px; text-align: center; }
  .center { text-align: center; }
  .phone { font-size: 12px; }
  .title { margin: 8px 0 4px; font-size: 13px; font-weight: 600; }
  .ref { margin: 4px 0 10px; font-size: 20px; font-weight: 800; letter-spacing: 2px; text-align: center; }
  .rows { display: table; width: 100%; border-collapse: collapse; }
  .row { display: table-row; font-size: 12px; }
  .row > span { display: table-cell; padding: 5px 0; border-bottom: 1px dashed #999; vertical-align: top; }
  .l { width: 1%; white-space: nowrap; padding-inline-end: 8px !important; }
  .v { font-weight: 700; text-align: right; }
  .due { font-size: 14px; }
  .states { font-size: 12px; font-weight: 700; padding: 4px 0; border-bottom: 1px dashed #999; }
  .warranty { margin-top: 10px; font-size: 11px; font-weight: 600; }
  .foot { margin-top: 12px; font-size: 10px; color: #888; text-align: center; }
  @page { margin: 0; }
</style>
</head>
<body>
<h1>${escapeHtml(shop)}</h1>
${shopPhone ? `<div class="center phone">${escapeHtml(L('shopPhone'))} : <span dir="ltr">${escapeHtml(shopPhone)}</span></div>` : ''}
<div class="center title">${escapeHtml(L('title'))}</div>
<div class="ref" dir="ltr">${escapeHtml(r.reference)}</div>
<div class="rows">${rows}</div>
${conditionBlock(r, lang === 'ar' ? 'ar' : 'fr', row, escapeHtml)}
${warrantyLine(r, lang === 'ar' ? 'ar' : 'fr', shopWarrantyDays, escapeHtml)}
<div class="foot">Norvane Software</div>
<script>window.addEventListener("load", function () { window.print(); });</script>
</body>
</html>`;
}

const FRAME_MARK = 'data-deposit-ticket';

// The frame goes once the print dialog is done with it. An engine that says
// nothing when the dialog is cancelled leaves it until the next print, which
// takes it away first: there is never more than one.
export function printDepositTicket(repair, shopName, lang, options) {
  document.querySelectorAll(`iframe[${FRAME_MARK}]`).forEach((f) => f.remove());
  const frame = document.createElement('iframe');
  frame.setAttribute(FRAME_MARK, '');
  frame.setAttribute('aria-hidden', 'true');
  frame.tabIndex = -1;
  // Laid out, since a frame without a box has nothing to print, but unseen.
  frame.style.cssText = 'position:fixed;top:0;left:0;width:0;height:0;border:0;visibility:hidden';
  document.body.append(frame);
  const win = frame.contentWindow;
  const doc = win.document;
  doc.open();
  // After open(), which drops the listeners the window had; before write(),
  // since the ticket may load and print within close().
  win.addEventListener('afterprint', () => setTimeout(() => frame.remove()), { once: true });
  doc.write(ticketDocument(repair, shopName, lang, options));
  doc.close();
}
