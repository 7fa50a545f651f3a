// The printed codes are read back by ZXing, a reader written apart from the
// generators, from the very rectangles the SVG draws.
import { describe, expect, it } from 'vitest';
import { BitArray, Code128Reader } from '@zxing/library';
import { DOT_MM, barcodeSvg, code128Modules, qrSvg } from '../../src/repairs/print/ticketCodes.js';
import { readQr } from './support/readQr.js';

const svgOf = (text) => new DOMParser().parseFromString(text, 'image/svg+xml').documentElement;
const numbers = (el, ...names) => names.map((n) => Number(el.getAttribute(n)));
const mmOf = (v) => Number(String(v).replace(/mm$/, ''));

// The dark modules of the barcode, one bit each, from its bars.
function barBits(svg) {
  const [, , total] = svg.getAttribute('viewBox').split(' ').map(Number);
  const bits = new BitArray(total);
  for (const bar of svg.querySelectorAll('g rect')) {
    const [x, width] = numbers(bar, 'x', 'width');
    for (let i = x; i < x + width; i += 1) bits.set(i);
  }
  return { bits, total };
}

describe('barcodeSvg', () => {
  it.each(['TR-0034', 'TR-0001', 'TR-12345', 'AB-2024-0100', 'tr-9'])('%j reads back from its bars', (text) => {
    const svg = svgOf(barcodeSvg(text));
    const { bits } = barBits(svg);
    expect(new Code128Reader().decodeRow(0, bits, new Map()).getText()).toBe(text);
  });

  it.each(['TR-0034', 'TR-123456789'])('%j: whole printer dots a module, ten white modules each side, within the width', (text) => {
    const svg = svgOf(barcodeSvg(text, 50));
    const { bits, total } = barBits(svg);
    const dots = mmOf(svg.getAttribute('width')) / DOT_MM / total;
    expect(Math.abs(dots - Math.round(dots))).toBeLessThan(0.01);
    expect(Math.round(dots)).toBeGreaterThanOrEqual(2);
    expect(mmOf(svg.getAttribute('width'))).toBeLessThanOrEqual(50);
    for (let i = 0; i < 10; i += 1) {
      expect(bits.get(i)).toBe(false);
      expect(bits.get(total - 1 - i)).toBe(false);
    }
    expect(code128Modules(text).length).toBe(total - 20);
  });

  it('narrows its bars to fit, down to one dot a module', () => {
    const wide = svgOf(barcodeSvg('TR-0034', 60));
    const narrow = svgOf(barcodeSvg('TR-0034', 35));
    const dotsOf = (svg) => Math.round(mmOf(svg.getAttribute('width')) / DOT_MM / barBits(svg).total);
    expect(dotsOf(wide)).toBe(3);
    expect(dotsOf(narrow)).toBe(2);
    expect(dotsOf(svgOf(barcodeSvg('TR-0034', 5)))).toBe(1);
  });

  it.each(['RÉP-0034', ''])('%j cannot be a Code 128: no barcode', (text) => {
    expect(code128Modules(text)).toBe('');
    expect(barcodeSvg(text)).toBe('');
  });
});

describe('qrSvg', () => {
  it.each(['TR-0034', 'RÉP-0034', 'AB-2024-0100'])('%j reads back from its modules', (text) => {
    expect(readQr(svgOf(qrSvg(text)))).toBe(text);
  });

  it('is a whole number of printer dots a module', () => {
    const svg = svgOf(qrSvg('TR-0034'));
    const [, , size] = svg.getAttribute('viewBox').split(' ').map(Number);
    const dots = mmOf(svg.getAttribute('width')) / DOT_MM / size;
    expect(Math.abs(dots - Math.round(dots))).toBeLessThan(0.01);
  });
});
