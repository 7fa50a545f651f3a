// Small pieces the repair panel's cards share. Info: one label and value of
// a definition list; RemoveButton: the little cross that deletes one row.
import { X } from 'lucide-react';

export function Info({ label, full, children }) {
  return (
    <div className={full ? 'col-span-2' : ''}>
      <dt className="fs-11 font-medium uppercase tracking-wide text-slate-400">{label}</dt>
      <dd className="fs-14 mt-0.5 break-words text-ink">{children}</dd>
    </div>
  );
}

export function RemoveButton({ label, disabled, onClick }) {
  return (
    <button type="button" aria-label={label} title={label} disabled={disabled} onClick={onClick}
      className="rounded-lg p-1.5 text-slate-400 hover:bg-red-50 hover:text-red-600 disabled:opacity-50">
      <X size={14} />
    </button>
  );
}
