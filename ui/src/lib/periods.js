// The longest custom period the server answers (a year with its leap day),
// checked before a request goes out, so the picker can say why instead of
// sending what would be refused.
export const MAX_CUSTOM_DAYS = 366;

const DAY = /^(\d{4})-(\d{2})-(\d{2})$/;
// Days since 1970-01-01; setUTCFullYear, since Date.UTC reads years 0 to 99
// as 1900 to 1999.
const dayNumber = (text) => {
  const m = DAY.exec(String(text ?? ''));
  if (!m) return null;
  const d = new Date(0);
  d.setUTCFullYear(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  // A day that does not exist (the 30th of February) is no day, as for the server.
  if (d.getUTCMonth() !== Number(m[2]) - 1 || d.getUTCDate() !== Number(m[3])) return null;
  return Math.round(d.getTime() / 86400000);
};

// The days from `from` to `to`, both counted; null when either is not a
// "YYYY-MM-DD" day that exists.
export function customDays(from, to) {
  const a = dayNumber(from);
  const b = dayNumber(to);
  return a === null || b === null ? null : b - a + 1;
}

// "PERIOD_TOO_LONG" (the server's code for it) or null.
export function customPeriodError(from, to) {
  const n = customDays(from, to);
  return n !== null && n > MAX_CUSTOM_DAYS ? 'PERIOD_TOO_LONG' : null;
}
