import { useEscape, pressOutside } from './useDismiss.js';

// A full-height panel on the end side (right in French, left in Arabic).
export function Drawer({ open, onClose, children, label }) {
  useEscape(open, onClose);
  if (!open) return null;
  return (
    <div className="fixed inset-0 z-40 flex justify-end bg-slate-900/40" onMouseDown={pressOutside(onClose)}>
      <aside role="dialog" aria-modal="true" aria-label={label} className="flex h-full w-full max-w-xl flex-col overflow-y-auto bg-page shadow-pop">
        {children}
      </aside>
    </div>
  );
}
