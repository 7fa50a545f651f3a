// The pointer box of the day charts: the day's label, then each value as money
// (with its series name when the chart has more than one).
import { Num } from '../widgets/Num.jsx';

export function ChartTooltip({ active, payload, money, dir, named = false }) {
  if (!active || !payload?.length) return null;
  return (
    <div dir={dir} className="rounded-xl border border-slate-200 bg-white px-3 py-2 shadow-lg fs-12">
      <div className="mb-1 font-semibold text-ink">{payload[0].payload?.label}</div>
      {payload.map((p) => (
        <div key={p.dataKey} className="flex items-center gap-2 text-slate-600">
          {named && <span className="h-2 w-2 shrink-0 rounded-full" style={{ background: p.color }} />}
          {named && <span>{p.name}</span>}
          <Num className="ms-auto font-semibold text-ink">{money(p.value)}</Num>
        </div>
      ))}
    </div>
  );
}
