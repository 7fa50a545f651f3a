// The status mix as a ring, clockwise from the top, with the total in the
// middle and a legend of every listed status (zeros included) beside it.
// Nothing counted draws one whole grey ring. No animation: the dashboard
// redraws it after every change.
import { Pie, PieChart } from 'recharts';
import { useI18n } from '../lib/i18n.js';
import { Num } from '../widgets/Num.jsx';
import { RING_STATUSES, ringData, ringPie } from './chartRules.js';

export { RING_STATUSES };

const NO_MARGIN = { top: 0, right: 0, bottom: 0, left: 0 };

export function StatusRing({ distribution, statuses = RING_STATUSES, size = 128 }) {
  const { t, num } = useI18n();
  const ring = ringData(distribution, statuses);
  const pie = ringPie(ring);
  return (
    <div data-testid="status-ring" className="flex items-center gap-5">
      <div className="relative shrink-0" style={{ width: size, height: size }}>
        <PieChart width={size} height={size} margin={NO_MARGIN}>
          <Pie
            data={pie.data}
            dataKey="value"
            nameKey="key"
            innerRadius={size * 0.33}
            outerRadius={size * 0.5}
            startAngle={90}
            endAngle={-270}
            paddingAngle={pie.paddingAngle}
            stroke="none"
            isAnimationActive={false}
          />
        </PieChart>
        <div className="pointer-events-none absolute inset-0 flex flex-col items-center justify-center">
          <Num className="font-bold leading-none text-ink"><span data-testid="ring-total" style={{ fontSize: 30 }}>{num(ring.total)}</span></Num>
          <span className="mt-1 text-slate-500 fs-11">{t('common.total')}</span>
        </div>
      </div>
      <ul className="min-w-0 flex-1 space-y-1.5 fs-12">
        {ring.legend.map((line) => (
          <li key={line.status} data-status={line.status} className="flex items-center gap-2">
            <span className="h-2.5 w-2.5 shrink-0 rounded-full" style={{ background: line.color }} />
            <span className="min-w-0 flex-1 truncate text-slate-600">{t(`status.${line.status}`)}</span>
            <Num className="font-semibold text-ink">{num(line.count)}</Num>
            <Num className="text-slate-400">({num(line.share)}%)</Num>
          </li>
        ))}
      </ul>
    </div>
  );
}
