// The 72 mm receipt handed over with a repaired device: the shop, the
// reference with its codes, the device (and its IMEI when recorded), the
// faults, the price, each payment, what is paid and what is left, the pickup
// day and, when the repair carries one, the end of its warranty.
// receiptDocument(repair, shopName, lang) gives the whole HTML text (a
// RepairView; lang "ar" prints right to left, anything else in French);
// printPickupReceipt prints it as the deposit ticket prints.
import { textIn } from '../../lib/i18n.js';
import {
  amountOf, dateText, dateTimeText, escapeHtml, moneyText, printInFrame, printedPage, referenceBlock, row,
  shopHead, text,
} from './printedDocument.js';

// The day the device went back: the last move to "PICKED_UP" in the history,
// else the last status change of a repair that is picked up.
export function pickedUpAt(repair) {
  const r = repair ?? {};
  if (text(r.pickedUpAt)) return r.pickedUpAt;
  const moves = (r.history ?? []).filter((h) => h?.toStatus === 'PICKED_UP');
  if (moves.length > 0) return moves[moves.length - 1].createdAt;
  return r.status === 'PICKED_UP' ? r.statusChangedAt : null;
}

// Its day and time kept left to right inside an Arabic label, then the way it was paid.
function paymentRow(p, language) {
  const amount = moneyText(amountOf(p?.amount));
  if (!amount) return '';
  const when = dateTimeText(p?.receivedAt);
  const method = text(p?.method) ? textIn(language, `payment.${p.method}`) : '';
  const label = [when && `<bdi dir="ltr">${escapeHtml(when)}</bdi>`, method && escapeHtml(method)].filter(Boolean).join(' · ');
  return `<div class="row"><span class="l">${label}</span><span class="v"><bdi dir="ltr">${escapeHtml(amount)}</bdi></span></div>`;
}

export function receiptDocument(repair, shopName, lang) {
  const r = repair ?? {};
  const language = lang === 'ar' ? 'ar' : 'fr';
  const L = (key) => textIn(language, `repair.receipt.${key}`);
  const shop = text(shopName) || text(r.store?.name);
  const issues = [r.issue, r.issue2, r.issue3].map(text).filter(Boolean).join(' + ');
  const price = amountOf(r.price);
  const paid = amountOf(r.amountPaid) ?? 0;
  const payments = (r.payments ?? []).map((p) => paymentRow(p, language)).join('');
  const rows = [
    row(L('model'), text(r.deviceModel)),
    row(L('imei'), text(r.imei), 'ltr'),
    row(L('issue'), issues),
    row(L('customer'), text(r.customer?.name)),
    row(L('price'), moneyText(price), 'ltr'),
  ].join('');
  const totals = [
    row(L('paid'), moneyText(paid), 'ltr'),
    price !== null ? row(L('balance'), moneyText(amountOf(r.balance) ?? Math.max(0, price - paid)), 'ltr', 'due') : '',
    row(L('pickedUp'), dateTimeText(pickedUpAt(r)), 'ltr'),
    row(L('warranty'), dateText(r.warrantyUntil), 'ltr'),
  ].join('');
  const body = shopHead(shop, r.store?.phone, L('shopPhone'))
    + `<div class="center title">${escapeHtml(L('title'))}</div>\n`
    + referenceBlock(r.reference)
    + `<div class="rows">${rows}</div>\n`
    + (payments ? `<h2>${escapeHtml(L('payments'))}</h2>\n<div class="rows payments">${payments}</div>\n` : '')
    + `<div class="rows">${totals}</div>`;
  return printedPage({ lang: language, title: r.reference, body });
}

export function printPickupReceipt(repair, shopName, lang) {
  printInFrame(receiptDocument(repair, shopName, lang));
}
