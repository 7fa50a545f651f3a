// A filter chip: a toggle button, pressed when `active`, coloured then with
// `activeClass`; onClick() on every press.
const IDLE = 'bg-white border border-slate-200 text-slate-600 hover:bg-slate-50';

export function Chip({ active, activeClass = 'bg-brand text-white', onClick, children }) {
  return (
    <button
      type="button"
      aria-pressed={active}
      onClick={onClick}
      className={`chip cursor-pointer ${active ? `${activeClass} border border-transparent` : IDLE}`}
    >
      {children}
    </button>
  );
}
