// What the 72 mm documents handed to the customer share (the deposit ticket,
// the pickup receipt): escaping, the value formats, label/value rows, the
// reference with its barcode and QR code, the page around them, and the
// printing from a hidden frame of this page (the program's window never
// opens a second one).
//
// printedPage({ lang, title, body }) → the whole HTML text, which prints
// itself once loaded; printInFrame(html) prints it, keeping at most one frame.
import { formatDate, formatDateTime, formatNum } from '../../lib/format.js';
import { phoneText } from '../../shared/phone.js';
import { barcodeSvg, qrSvg } from './ticketCodes.js';

// Every value on the documents comes from what a user typed: it must stay text.
export function escapeHtml(value) {
  return String(value ?? '')
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');
}

export const text = (v) => (v === null || v === undefined ? '' : String(v).trim());

// The shop's day and a 24-hour time, the same in both languages.
export function dateTimeText(at) {
  if (!text(at)) return '';
  const d = new Date(at);
  return Number.isNaN(d.getTime()) ? '' : formatDateTime(d);
}

export function dateText(at) {
  if (!text(at)) return '';
  const d = new Date(at);
  return Number.isNaN(d.getTime()) ? '' : formatDate(d);
}

export const amountOf = (v) => {
  if (v === null || v === undefined || v === '') return null;
  const x = Number(v);
  return Number.isFinite(x) ? x : null;
};

// Grouped as on screen, in both languages, with the Latin sign the documents print.
export function moneyText(x) {
  if (x === null) return '';
  return `${formatNum('fr', x)} DA`;
}

export const phoneValue = (phone) => (text(phone) ? phoneText(text(phone)) : '');

// The rows form one table, so the values make one column; each value cell
// keeps the page's direction and every value is right-aligned in it (next to
// its label in Arabic). The value itself is isolated in a <bdi>: "ltr" for
// digits that would otherwise be reordered on an Arabic document, "auto" for
// free text that may be in either script.
export function row(label, value, dir = 'auto', cls = '') {
  if (!value) return '';
  return `<div class="row${cls ? ` ${cls}` : ''}"><span class="l">${escapeHtml(label)}</span>`
    + `<span class="v"><bdi dir="${dir}">${escapeHtml(value)}</bdi></span></div>`;
}

// The shop's name and, when it has one, its phone.
export function shopHead(shopName, shopPhone, phoneLabel) {
  const phone = phoneValue(shopPhone);
  return `<h1>${escapeHtml(shopName)}</h1>\n`
    + (phone ? `<div class="center phone">${escapeHtml(phoneLabel)} : <span dir="ltr">${escapeHtml(phone)}</span></div>\n` : '');
}

// The reference in large letters, then its barcode and QR code side by side,
// laid out left to right in both languages. With track ({ address, label }),
// the QR code holds the customer's tracking address instead, on a row of its
// own (it is larger than the reference's) with the label under it.
export function referenceBlock(reference, track = null) {
  const ref = text(reference);
  const address = text(track?.address);
  const bars = ref ? barcodeSvg(ref) : '';
  const head = `<div class="ref" dir="ltr">${escapeHtml(reference)}</div>\n`;
  if (address) {
    return head
      + (bars ? `<div class="codes" dir="ltr">${bars}</div>\n` : '')
      + `<div class="track"><div class="codes" dir="ltr">${qrSvg(address)}</div>`
      + `<div class="center track-label">${escapeHtml(track.label)}</div></div>\n`;
  }
  const qr = ref ? qrSvg(ref) : '';
  return head + (ref ? `<div class="codes" dir="ltr">${bars}${qr}</div>\n` : '');
}

export function printedPage({ lang, title, body }) {
  const dir = lang === 'ar' ? 'rtl' : 'ltr';
  return `<!doctype html>
<html lang="${lang === 'ar' ? 'ar' : 'fr'}" dir="${dir}">
<head>
<meta charset="utf-8">
<title>${escapeHtml(title)}</title>
<style>
  * { box-sizing: border-box; }
  body { width: 72mm; margin: 0 auto; padding: 10px; color: #111; font-family: Inter, "IBM Plex Sans Arabic", Tahoma, Arial, sans-serif; }
  h1 { margin: 0 0 4px; font-size: 16px; text-align: center; }
  h2 { margin: 10px 0 2px; font-size: 12px; font-weight: 700; }
  .center { text-align: center; }
  .phone { font-size: 12px; }
  .title { margin: 8px 0 4px; font-size: 13px; font-weight: 600; }
  .ref { margin: 4px 0 6px; font-size: 20px; font-weight: 800; letter-spacing: 2px; text-align: center; }
  .codes { display: flex; align-items: center; justify-content: center; gap: 2mm; margin: 0 0 8px; }
  .codes svg { display: block; flex: none; }
  .rows { display: table; width: 100%; border-collapse: collapse; }
  .row { display: table-row; font-size: 12px; }
  .row > span { display: table-cell; padding: 5px 0; border-bottom: 1px dashed #999; vertical-align: top; }
  .l { width: 1%; white-space: nowrap; padding-inline-end: 8px !important; }
  .v { font-weight: 700; text-align: right; }
  .due { font-size: 14px; }
  .states { font-size: 12px; font-weight: 700; padding: 4px 0; border-bottom: 1px dashed #999; }
  .warranty { margin-top: 10px; font-size: 11px; font-weight: 600; }
  .track { margin: 0 0 8px; }
  .track .codes { margin: 0 0 2px; }
  .track-label { font-size: 12px; font-weight: 700; }
  .foot { margin-top: 12px; font-size: 10px; color: #888; text-align: center; }
  @page { margin: 0; }
</style>
</head>
<body>
${body}
<div class="foot">Norvane Software</div>
<script>window.addEventListener("load", function () { window.print(); });</script>
</body>
</html>`;
}

const FRAME_MARK = 'data-deposit-ticket';

// The frame goes once the print dialog is done with it. An engine that says
// nothing when the dialog is cancelled leaves it until the next print, which
// takes it away first: there is never more than one.
export function printInFrame(html) {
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
  // since the document may load and print within close().
  win.addEventListener('afterprint', () => setTimeout(() => frame.remove()), { once: true });
  doc.write(html);
  doc.close();
}
