import { forwardRef } from 'react';

export const digitsOnly = (text, max = 6) => String(text ?? '').replace(/\D/g, '').slice(0, max);

// A masked numeric input that keeps at most six digits.
export const PinInput = forwardRef(function PinInput({ value, onChange, className = '', ...rest }, ref) {
  return (
    <input
      ref={ref}
      type="password"
      inputMode="numeric"
      autoComplete="off"
      maxLength={6}
      placeholder="••••"
      value={value}
      onChange={(e) => onChange(digitsOnly(e.target.value))}
      className={`input h-12 text-center text-xl tracking-[0.5em] ${className}`}
      {...rest}
    />
  );
});
