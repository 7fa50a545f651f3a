// CSV files for spreadsheet programs set to French: ";" separators, CRLF rows
// and a byte order mark so accents open correctly.

function cell(value) {
  const text = value === null || value === undefined ? '' : String(value);
  return /[";\n]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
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
