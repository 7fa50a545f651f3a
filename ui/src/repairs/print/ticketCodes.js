// The reference as printed codes: a Code 128 barcode for the shop's 1D USB
// scanner and a small QR code for a phone's camera, each as SVG text for the
// printed documents. Shop thermal printers have 203 dots an inch (8 a
// millimetre): a bar or a QR module is a whole number of dots wide, so the
// printed edges stay sharp, and the quiet zones a reader needs are drawn in.
//
// code128Modules(text) → the bars as "1" (dark) and "0" modules, "" when the
// text holds a character Code 128 cannot carry. barcodeSvg(text, maxWidthMm)
// → the <svg> text, or "" likewise: three dots a module (easy for a cheap
// scanner), fewer when that would not fit the width. qrSvg(text) → the <svg> text of the QR code.
import JsBarcode from 'jsbarcode';
import qrcode from 'qrcode-generator';

export const DOT_MM = 25.4 / 203;
const BAR_QUIET = 10; // modules of white each side, as Code 128 asks
const BAR_HEIGHT_MM = 10;
const QR_MODULE_DOTS = 4;
const QR_QUIET = 2; // modules; the ticket's white paper does the rest

const mm = (x) => `${Math.round(x * 1000) / 1000}mm`;

// Printable ASCII only: the generator reads some Latin-1 letters (É is one)
// as its own codes for Code 128's function characters.
const CODE128_TEXT = /^[\x20-\x7E]+$/;

export function code128Modules(text) {
  if (!CODE128_TEXT.test(String(text ?? ''))) return '';
  const out = {};
  let valid = true;
  JsBarcode(out, String(text ?? ''), { format: 'CODE128', valid: (ok) => { valid = ok; } });
  if (!valid || !out.encodings) return '';
  return out.encodings.map((e) => e.data).join('');
}

// One rectangle a run of dark modules, on a white ground.
function barRects(modules) {
  const rects = [];
  for (let i = 0; i < modules.length;) {
    if (modules[i] !== '1') { i += 1; continue; }
    let j = i;
    while (modules[j] === '1') j += 1;
    rects.push(`<rect x="${i + BAR_QUIET}" y="0" width="${j - i}" height="1"/>`);
    i = j;
  }
  return rects.join('');
}

export function barcodeSvg(text, maxWidthMm = 50) {
  const modules = code128Modules(text);
  if (!modules) return '';
  const total = modules.length + 2 * BAR_QUIET;
  const dots = [3, 2].find((d) => total * d * DOT_MM <= maxWidthMm) ?? 1;
  const width = total * dots * DOT_MM;
  return `<svg class="barcode" xmlns="http://www.w3.org/2000/svg" role="img"`
    + ` width="${mm(width)}" height="${mm(BAR_HEIGHT_MM)}" viewBox="0 0 ${total} 1" preserveAspectRatio="none"`
    + ` shape-rendering="crispEdges"><rect width="${total}" height="1" fill="#fff"/>`
    + `<g fill="#000">${barRects(modules)}</g></svg>`;
}

// The reference's UTF-8 bytes, one character each, as the generator's byte mode reads them.
const utf8Bytes = (s) => String.fromCharCode(...new TextEncoder().encode(s));

export function qrSvg(text) {
  const qr = qrcode(0, 'M');
  qr.addData(utf8Bytes(String(text ?? '')), 'Byte');
  qr.make();
  const n = qr.getModuleCount();
  const size = n + 2 * QR_QUIET;
  let path = '';
  for (let r = 0; r < n; r += 1) {
    for (let c = 0; c < n; c += 1) {
      if (qr.isDark(r, c)) path += `M${c + QR_QUIET} ${r + QR_QUIET}h1v1h-1z`;
    }
  }
  const side = mm(size * QR_MODULE_DOTS * DOT_MM);
  return `<svg class="qr" xmlns="http://www.w3.org/2000/svg" role="img" width="${side}" height="${side}"`
    + ` viewBox="0 0 ${size} ${size}" shape-rendering="crispEdges"><rect width="${size}" height="${size}" fill="#fff"/>`
    + `<path fill="#000" d="${path}"/></svg>`;
}
