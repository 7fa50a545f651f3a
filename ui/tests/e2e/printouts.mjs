// Documents the program sends to the printer, read back as a customer or a
// scanner would: each print is kept as HTML instead of opening a dialog,
// rendered by chromium to a PDF on 72 mm paper, its text read with
// pdftotext, its first page rasterised at a thermal printer's 203 dots an
// inch with no smoothing (every dot black or white, as the printer burns
// it), where ZXing, a reader written apart from the generators, reads the
// codes.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  BinaryBitmap, DecodeHintType, HybridBinarizer, MultiFormatReader, RGBLuminanceSource,
} from '@zxing/library';
import { screenshotDir } from './harness.mjs';

// A real print dialog would hold the test: each print keeps the printed
// document's HTML in window.top.printed, then ends as a browser's dialog does.
export const stubPrint = (page) => page.context().addInitScript(() => {
  window.print = () => {
    (window.top.printed ??= []).push(`<!doctype html>${document.documentElement.outerHTML}`);
    window.dispatchEvent(new Event('afterprint'));
  };
});

// The document as chromium prints it on 72 mm paper: its PDF file in work,
// also kept beside the screenshots, to be looked at.
export async function printToPdf(context, html, work, name) {
  const page = await context.newPage();
  await page.setContent(html, { waitUntil: 'load' });
  const file = join(work, `${name}.pdf`);
  await page.pdf({ path: file, width: '72mm', height: '240mm', printBackground: true });
  await page.close();
  mkdirSync(screenshotDir, { recursive: true });
  copyFileSync(file, join(screenshotDir, `${name}.pdf`));
  return file;
}

// pdftotext's reading, with Arabic presentation forms folded back to
// letters, its direction marks left out and white space made plain.
export const pdfText = (file) => execFileSync('pdftotext', [file, '-'], { encoding: 'utf8' })
  .normalize('NFKC').replace(/[\u200E\u200F\u202A-\u202E\u2066-\u2069]/g, '').replace(/\s+/g, ' ');
// It gives the lam-alef ligature back as alef, lam: the words looked for are read the same way.
export const asRead = (word) => word.normalize('NFKC').replace(/لا/g, 'ال');

// The first page at 203 dpi, grey levels 0 or 255 only (its image in work).
export function raster(file, work) {
  const base = join(work, 'page');
  execFileSync('pdftoppm', ['-r', '203', '-gray', '-aa', 'no', '-aaVector', 'no', '-singlefile', '-f', '1', '-l', '1', file, base]);
  const pgm = readFileSync(`${base}.pgm`);
  // "P5", width, height, maximum, then one byte a pixel.
  const header = /^P5\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(pgm.toString('latin1', 0, 64));
  const [, width, height] = header.map(Number);
  return { width, height, light: new Uint8ClampedArray(pgm.subarray(header[0].length, header[0].length + width * height)) };
}

// The text of the code of that format (a BarcodeFormat) found in the image.
export function decode({ width, height, light }, format) {
  const reader = new MultiFormatReader();
  const hints = new Map([[DecodeHintType.POSSIBLE_FORMATS, [format]], [DecodeHintType.TRY_HARDER, true]]);
  const bitmap = new BinaryBitmap(new HybridBinarizer(new RGBLuminanceSource(light, width, height)));
  return reader.decode(bitmap, hints).getText();
}
