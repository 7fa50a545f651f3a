// The 72 mm deposit ticket handed to the customer.
// ticketDocument(repair, shopName, lang, options) gives the whole HTML text (a
// RepairView as the server returns it; lang "ar" prints right to left, anything
// else in French; options.showQuote false, the shop's "showQuoteToCustomer"
// switched off, leaves out the price and the balance, which would reveal it;
// options.shopWarrantyDays, the shop's warranty, for a repair that follows
// it; options.trackingAddress, the customer's tracking address when the PC
// is connected to the shop's account: the QR code then holds it, under a
// line inviting the customer to follow the repair, and the barcode keeps
// the reference for the counter's scanner);
// printDepositTicket writes it into a hidden frame of this page, where it
// prints itself once loaded.
import { textIn } from '../../lib/i18n.js';
import {
  amountOf, dateTimeText, escapeHtml, moneyText, phoneValue, printInFrame, printedPage, referenceBlock, row,
  shopHead, text,
} from './printedDocument.js';
import { conditionBlock, imeiRow, warrantyLine } from './ticketDevice.js';

export { escapeHtml };

export function ticketDocument(repair, shopName, lang, { showQuote = true, shopWarrantyDays = 0, trackingAddress = '' } = {}) {
  const r = repair ?? {};
  // The ticket's language, whatever the interface's.
  const L = (key) => textIn(lang === 'ar' ? 'ar' : 'fr', `repair.ticket.${key}`);
  const shop = text(shopName) || text(r.store?.name);
  const issues = [r.issue, r.issue2, r.issue3].map(text).filter(Boolean).join(' + ');
  const price = amountOf(r.price);
  const paid = amountOf(r.amountPaid) ?? 0;
  const rows = [
    row(L('model'), text(r.deviceModel)),
    imeiRow(r, lang === 'ar' ? 'ar' : 'fr', row),
    row(L('issue'), issues),
    row(L('customer'), text(r.customer?.name)),
    row(L('customerPhone'), phoneValue(r.customer?.phone), 'ltr'),
    row(L('date'), dateTimeText(r.createdAt), 'ltr'),
    showQuote ? row(L('price'), moneyText(price), 'ltr') : '',
    row(L('deposit'), moneyText(paid), 'ltr'),
    // The balance tells the price as well: only with it.
    showQuote && price !== null ? row(L('balance'), moneyText(Math.max(0, price - paid)), 'ltr', 'due') : '',
  ].join('');
  const lg = lang === 'ar' ? 'ar' : 'fr';
  const body = shopHead(shop, r.store?.phone, L('shopPhone'))
    + `<div class="center title">${escapeHtml(L('title'))}</div>\n`
    + referenceBlock(r.reference, trackingAddress ? { address: trackingAddress, label: L('track') } : null)
    + `<div class="rows">${rows}</div>\n`
    + conditionBlock(r, lg, row, escapeHtml)
    + warrantyLine(r, lg, shopWarrantyDays, escapeHtml);
  return printedPage({ lang, title: r.reference, body });
}

export function printDepositTicket(repair, shopName, lang, options) {
  printInFrame(ticketDocument(repair, shopName, lang, options));
}
