// Small pieces the repair panel's cards share. Card: a titled section with
// an optional action at the end of its title row; Info: one label and value
// of a definition list; Field: a labelled form field; Tile: a small figure
// box with an optional extra at the end of its label; RemoveButton: the
// little cross that deletes one row.
import { X } from 'lucide-react';

export function Card({ testId, title, action, children }) {
  return (
    <section className="card p-5" data-testid={testId}>
      {(title || action) && (
        <div className="mb-4 flex items-center justify-between gap-3">
          <h3 className="fs-14 font-bold text-ink">{title}</h3>
          {action}
        </div>
      )}
      {children}
    </section>
  );
}

export function Info({ label, full, children }) {
  return (
    <div className={full ? 'col-span-2' : ''}>
      <dt className="fs-11 font-medium uppercase tracking-wide text-slate-400">{label}</dt>
      <dd className="fs-14 mt-0.5 break-words text-ink">{children}</dd>
    </div>
  );
}

export function Field({ label, full, children }) {
  return (
    <div className={full ? 'sm:col-span-2' : ''}>
      <label className="label">{label}{children}</label>
    </div>
  );
}

export function Tile({ label, tone = 'text-ink', testId, children, extra }) {
  return (
    <div className="rounded-xl bg-slate-50 px-3 py-2.5" data-testid={testId}>
      <div className="flex items-center justify-between gap-2">
        <span className="fs-11 font-medium uppercase tracking-wide text-slate-400">{label}</span>
        {extra}
      </div>
      <div className={`mt-1 fs-14 font-bold ${tone}`}>{children}</div>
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
