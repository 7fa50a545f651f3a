// A small figure under its label. tone: the figure's colour class; extra: a
// control at the end of the label row; large: a card of its own with a bigger
// figure (the reports' totals) instead of a tinted box inside a card.
export function Tile({ label, tone = 'text-ink', testId, extra, large = false, children }) {
  if (large) {
    return (
      <div data-testid={testId} className="card p-4">
        <div className="fs-12 font-medium text-slate-500">{label}</div>
        <div className={`mt-1 text-xl font-bold ${tone}`}>{children}</div>
      </div>
    );
  }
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
