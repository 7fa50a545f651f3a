// Up to the last five values as small green bars, left to right in both
// languages; heights come from miniBarHeights (never below 12% of the box).
import { miniBarHeights } from './chartRules.js';

export const MINI_BAR_COLOR = '#22C55E';

export function MiniBars({ values }) {
  return (
    <div data-testid="mini-bars" dir="ltr" aria-hidden="true" className="flex h-10 items-end gap-1">
      {miniBarHeights(values).map((h, i) => (
        // A bar has no identity beyond its place in the row.
        <div key={i} className="w-2 rounded-sm" style={{ height: `${h}%`, background: MINI_BAR_COLOR }} />
      ))}
    </div>
  );
}
