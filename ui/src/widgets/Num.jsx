// Digits and amounts isolated from the surrounding text so they read left to
// right in Arabic too.
export function Num({ children, className = '' }) {
  return <span dir="ltr" className={`ltr-num ${className}`}>{children}</span>;
}
