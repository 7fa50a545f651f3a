import { useI18n } from '../lib/i18n.js';
import { tidyAmount } from '../lib/format.js';

// Digits and amounts isolated from the surrounding text so they read left to
// right in Arabic too.
export function Num({ children, className = '' }) {
  return <span dir="ltr" className={`ltr-num ${className}`}>{children}</span>;
}

// A field for an amount in dinars: left to right in both languages so the
// digit groups never trade places, and regrouped ("8500" → "8 500") when the
// user leaves it. Props as an <input>; onChange receives the new text.
export function AmountInput({ value, onChange, onBlur, className = '', ...rest }) {
  const { lang } = useI18n();
  return (
    <input
      dir="ltr"
      inputMode="numeric"
      autoComplete="off"
      {...rest}
      className={`input amount-input ${className}`}
      value={value}
      onChange={(e) => onChange(e.target.value)}
      onBlur={(e) => {
        const tidy = tidyAmount(lang, e.target.value);
        if (tidy !== e.target.value) onChange(tidy);
        onBlur?.(e);
      }}
    />
  );
}
