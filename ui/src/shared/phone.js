// Phone numbers as the shop reads them and as the messaging links need them.

const absent = (v) => v === null || v === undefined || v === '';

// A run of exactly ten digits (not part of a longer run) becomes 4-2-2-2, the
// way Algerian mobile numbers are read out. Longer runs (an international
// number such as +213551234567) and already spaced numbers are left alone:
// cutting them after ten digits would show a wrong grouping.
export function phoneText(phone) {
  const text = absent(phone) ? '' : String(phone);
  if (text.trim() === '') return '—';
  return text.replace(/(?<!\d)(\d{4})(\d{2})(\d{2})(\d{2})(?!\d)/, '$1 $2 $3 $4');
}

// The phone in international form, digits only, or null when it is not a
// phone number: the same rule as the server's, so the choice is disabled
// exactly when the server would give no links.
export function internationalPhone(phone) {
  const text = String(phone ?? '');
  let digits = '';
  let plus = false;
  for (const c of text) {
    if (c >= '0' && c <= '9') digits += c;
    else if (c === '+' && digits === '' && !plus) plus = true;
    else if (!' .-/()'.includes(c)) return null;
  }
  const plausible = (d) => d.length >= 8 && d.length <= 15 && d[0] !== '0';
  if (!plus && digits.startsWith('00')) {
    digits = digits.slice(2);
    plus = true;
  }
  if (plus) {
    if (digits.length === 13 && digits.startsWith('2130')) digits = `213${digits.slice(4)}`;
    return plausible(digits) ? digits : null;
  }
  if (digits.length === 10 && digits[0] === '0') return `213${digits.slice(1)}`;
  if (digits.length >= 10 && plausible(digits)) return digits;
  return null;
}
