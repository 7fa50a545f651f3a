// CSV files for spreadsheet programs set to French: ";" separators, CRLF rows
// and a byte order mark so accents open correctly.

// A phone a spreadsheet would read as a number, dropping its leading 0 (or
// its "+"): written as the text formula ="0551 23 45 67", which spreadsheet
// programs show as the text itself. Only digits, spaces and a leading "+"
// go that way, so no other text can become a formula.
export function phoneCell(value) {
  return { phone: value === null || value === undefined ? '' : String(value) };
}

// Text a spreadsheet would run as a formula. A leading apostrophe makes it
// plain text there, and the apostrophe itself is not shown. What counts as
// its start comes after any run of characters a reader cannot see or sees
// as a space, which a program may drop on the way in: Unicode's format
// characters (zero-width space and joiners, direction marks, the byte
// order mark, ...) and its spaces other than the plain one (no-break,
// ideographic, ...). A plain space first keeps the text a text there. The
// signs count in their full-width and small forms too, which a
// compatibility normalisation turns into the plain ones.
const FORMULA_START =
  /^[\p{Cf}\u00A0\u1680\u2000-\u200A\u2028\u2029\u202F\u205F\u3000]*[=+\-@\t\r\uFF1D\uFF0B\uFF0D\uFF20\uFE66\uFE62\uFE63\uFE6B]/u;

// Numbers are written as numbers, a negative amount included; only text
// (a phone that is not a plain number among it) can start a formula.
function cell(value) {
  if (typeof value === 'number') return String(value);
  if (value && typeof value === 'object' && 'phone' in value) {
    if (/^\+?[0-9][0-9 ]*$/.test(value.phone)) return `"=""${value.phone}"""`;
    value = value.phone;
  }
  let text = value === null || value === undefined ? '' : String(value);
  if (FORMULA_START.test(text)) text = `'${text}`;
  return /[";\r\n]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

export function csvText(rows) {
  return `\uFEFF${rows.map((row) => row.map(cell).join(';')).join('\r\n')}`;
}

export function downloadCsv(fileName, rows) {
  const blob = new Blob([csvText(rows)], { type: 'text/csv;charset=utf-8' });
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = fileName;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}
