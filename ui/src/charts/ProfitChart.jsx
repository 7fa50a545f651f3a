// The day-by-day margin as a smooth green area. The drawing always runs left
// to right; in Arabic the days run from the right and the values sit there.
// No animation: the screens redraw it after every change.
import { useId } from 'react';
import { Area, AreaChart, CartesianGrid, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { useI18n } from '../lib/i18n.js';
import { profitPoints } from './chartRules.js';
import { dayAxisProps, gridProps, valueAxisProps } from './chartAxes.js';
import { ChartTooltip } from './ChartTooltip.jsx';

const LINE = '#16A34A';
const FILL = '#22C55E';

export function ProfitChart({ days, height = 230 }) {
  const { lang, dir, money, dayLabel } = useI18n();
  // useId may hold characters that an SVG url(#...) reference does not accept.
  const fillId = `profit-fill-${useId().replace(/[^a-zA-Z0-9_-]/g, '')}`;
  const points = profitPoints(days, dayLabel);
  return (
    <div data-testid="profit-chart" dir="ltr" style={{ height }}>
      <ResponsiveContainer width="100%" height={height}>
        <AreaChart data={points} margin={{ top: 8, right: 8, bottom: 0, left: 8 }}>
          <defs>
            <linearGradient id={fillId} x1="0" y1="0" x2="0" y2="1">
              <stop offset="0%" stopColor={FILL} stopOpacity={0.28} />
              <stop offset="100%" stopColor={FILL} stopOpacity={0} />
            </linearGradient>
          </defs>
          <CartesianGrid {...gridProps} />
          <XAxis {...dayAxisProps(lang, dayLabel)} />
          <YAxis {...valueAxisProps(lang, money)} />
          <Tooltip content={<ChartTooltip money={money} dir={dir} />} />
          <Area
            type="monotone"
            dataKey="margin"
            stroke={LINE}
            strokeWidth={2.5}
            fill={`url(#${fillId})`}
            dot={{ r: 3.5, fill: LINE, stroke: '#fff', strokeWidth: 1.5 }}
            activeDot={{ r: 5, fill: LINE, stroke: '#fff', strokeWidth: 2 }}
            isAnimationActive={false}
          />
        </AreaChart>
      </ResponsiveContainer>
    </div>
  );
}
