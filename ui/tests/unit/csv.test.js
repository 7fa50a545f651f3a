import { afterEach, describe, expect, it, vi } from 'vitest';
import { csvText, downloadCsv, phoneCell } from '../../src/lib/csv.js';

describe('csv text', () => {
  it.each([
    ['bare', [['a', 'b']], '\uFEFFa;b'],
    ['semicolon wrapped', [['a;b']], '\uFEFF"a;b"'],
    ['quote doubled', [['say "hi"']], '\uFEFF"say ""hi"""'],
    ['line feed wrapped', [['two\nlines']], '\uFEFF"two\nlines"'],
    ['missing is empty', [[null, undefined, 0]], '\uFEFF;;0'],
    ['rows joined by CRLF', [['h1', 'h2'], [1, 2]], '\uFEFFh1;h2\r\n1;2'],
    ['comma stays bare', [['1,5']], '\uFEFF1,5'],
    ['a phone keeps its leading 0', [[phoneCell('0551234567')]], '\uFEFF"=""0551234567"""'],
    ['a grouped phone', [[phoneCell('0551 23 45 67')]], '\uFEFF"=""0551 23 45 67"""'],
    ['an international phone keeps its +', [[phoneCell('+213551234567')]], '\uFEFF"=""+213551234567"""'],
    ['no phone is an empty cell', [[phoneCell(''), phoneCell(null)]], '\uFEFF;'],
    ['anything else in a phone cell is written as any other text', [[phoneCell('=1+1'), phoneCell('05;51')]], '\uFEFF\'=1+1;"05;51"'],
  ])('%s', (_, rows, want) => {
    expect(csvText(rows)).toBe(want);
  });
});

describe('csv text a spreadsheet could run as a formula', () => {
  it.each([
    ['equals', '=HYPERLINK("http://x","y")', '"\'=HYPERLINK(""http://x"",""y"")"'],
    ['plus', '+213 chez Ali', "'+213 chez Ali"],
    ['minus', '-2+3', "'-2+3"],
    ['at', '@SUM(A1:A2)', "'@SUM(A1:A2)"],
    ['tab', '\t=1', "'\t=1"],
    ['carriage return', '\r=1', '"\'\r=1"'],
    ['a number written as text', '-300', "'-300"],
    ['a formula after a semicolon is quoted too', '=1;=2', '"\'=1;=2"'],
    ['in the middle is harmless', 'Ecran = OLED', 'Ecran = OLED'],
    ['a leading space is not a formula', ' =1', ' =1'],
    ['an apostrophe already there', "'=1", "'=1"],
    ['a phone cell that is not a number', phoneCell('-0551'), "'-0551"],
    ['a phone cell that is a number keeps its + as a text formula', phoneCell('+213551234567'), '"=""+213551234567"""'],
    ['a negative number stays a number', -300, '-300'],
    ['a positive number', 4700, '4700'],
    ['zero', 0, '0'],
    ['a fraction', -1.5, '-1.5'],
  ])('%s', (_, value, want) => {
    expect(csvText([[value]])).toBe(`\uFEFF${want}`);
  });

  it('a bare carriage return inside a text is quoted so it cannot end the row', () => {
    expect(csvText([['a\rb', 'c']])).toBe('\uFEFF"a\rb";c');
  });
});

describe('csv text that starts a formula after what a reader cannot see, or in other widths', () => {
  // Each escaped the same way, by one apostrophe before the whole text.
  it.each([
    ['zero-width space', '\u200B=1+1'],
    ['zero-width non-joiner', '\u200C+1'],
    ['zero-width joiner', '\u200D-1'],
    ['left-to-right mark', '\u200E@SUM(A1)'],
    ['right-to-left mark', '\u200F=1'],
    ['byte order mark', '\uFEFF=1'],
    ['no-break space', '\u00A0=1'],
    ['ideographic space', '\u3000+1'],
    ['a run of them', '\u200B\uFEFF\u00A0\u3000\u200F=1'],
    ['word joiner', '\u2060=1'],
    ['right-to-left override', '\u202E=1'],
    ['Arabic letter mark', '\u061C=1'],
    ['narrow no-break space', '\u202F=1'],
    ['en quad', '\u2000=1'],
    ['a tab after them', '\u200B\t=1'],
    ['full-width equals', '\uFF1D1+1'],
    ['full-width plus', '\uFF0B213 chez Ali'],
    ['full-width minus', '\uFF0D2+3'],
    ['full-width at', '\uFF20SUM(A1:A2)'],
    ['full-width after a zero-width space', '\u200B\uFF1D1'],
    ['small equals', '\uFE661'],
    ['small plus', '\uFE621'],
    ['small minus', '\uFE631'],
    ['small at', '\uFE6Bx'],
    ['a number written as text after a zero-width space', '\u200B-300'],
  ])('%s', (_, value) => {
    expect(csvText([[value]])).toBe(`\uFEFF'${value}`);
  });

  it.each([
    ['a carriage return after them is quoted too', '\u200B\r=1', '"\'\u200B\r=1"'],
    ['a semicolon after it is quoted', '\uFF1D1;2', '"\'\uFF1D1;2"'],
    ['a phone cell that is not a number', phoneCell('\u200B=1'), "'\u200B=1"],
  ])('%s', (_, value, want) => {
    expect(csvText([[value]])).toBe(`\uFEFF${want}`);
  });

  it.each([
    ['text after a zero-width space', '\u200BEcran'],
    ['a full-width sign in the middle', 'a\uFF1Db'],
    ['only invisible characters', '\u200B\u00A0\u3000'],
    ['a sign after a letter after them', '\u200Ba=1'],
    ['a line feed first is only quoted', '\n=1'],
  ])('%s stays as it is', (_, value) => {
    const want = /[";\r\n]/.test(value) ? `"${value}"` : value;
    expect(csvText([[value]])).toBe(`\uFEFF${want}`);
  });

  it('plain numbers, negative ones included, are still written as numbers', () => {
    expect(csvText([[-300, -1.5, 0, 4700]])).toBe('\uFEFF-300;-1.5;0;4700');
  });
});

describe('downloadCsv', () => {
  afterEach(() => vi.useRealTimers());
  it('offers the file and releases the address a second later', async () => {
    vi.useFakeTimers();
    const created = [];
    const revoked = [];
    const origCreate = URL.createObjectURL;
    const origRevoke = URL.revokeObjectURL;
    URL.createObjectURL = (blob) => { created.push(blob); return 'blob:x'; };
    URL.revokeObjectURL = (u) => revoked.push(u);
    let clicked = null;
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function () { clicked = this; });
    try {
      downloadCsv('reparations-2026-12-21.csv', [['a;b', 'c']]);
      expect(clicked.download).toBe('reparations-2026-12-21.csv');
      expect(created[0].type).toBe('text/csv;charset=utf-8');
      const bytes = new Uint8Array(await created[0].arrayBuffer());
      expect(Array.from(bytes.slice(0, 3))).toEqual([0xef, 0xbb, 0xbf]);
      expect(new TextDecoder().decode(bytes)).toBe('"a;b";c');
      expect(revoked).toEqual([]);
      vi.advanceTimersByTime(1000);
      expect(revoked).toEqual(['blob:x']);
    } finally {
      click.mockRestore();
      URL.createObjectURL = origCreate;
      URL.revokeObjectURL = origRevoke;
    }
  });
});
