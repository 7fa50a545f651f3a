// Per day, three bars side by side: revenue, collected and cost (parts plus
// other costs). Axes follow the profit chart; the legend reads in the
// language's own direction.
import { Bar, BarChart, CartesianGrid, Legend, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { useI18n } from '../lib/i18n.js';
import { moneyBarPoints } from './chartRules.js';
import { dayAxisProps, gridProps, valueAxisProps } from './chartAxes.js';
import { ChartTooltip } from './ChartTooltip.jsx';

export const MONEY_BAR_COLORS = { revenue: '#2F6BF2', collected: '#38D0F5', cost: '#F5A524' };
// The dashboard and reports reload after every change: charts that grew in
// again each time would only distract, so none of them animates.
const BAR = { maxBarSize: 18, radius: [4, 4, 0, 0], isAnimationActive: false };

export function MoneyBarsChart({ days, height = 300 }) {
  const { lang, dir, t, money, dayLabel } = useI18n();
  const points = moneyBarPoints(days, dayLabel);
  return (
    <div data-testid="money-bars" dir="ltr" style={{ height }}>
      <ResponsiveContainer width="100%" height={height}>
        <BarChart data={points} margin={{ top: 8, right: 8, bottom: 0, left: 8 }}>
          <CartesianGrid {...gridProps} />
          <XAxis {...dayAxisProps(lang, dayLabel)} />
          <YAxis {...valueAxisProps(lang, money)} />
          <Tooltip cursor={{ fill: '#F1F5F9' }} content={<ChartTooltip money={money} dir={dir} named />} />
          <Legend itemSorter={null} iconType="circle" iconSize={8} wrapperStyle={{ fontSize: 12, direction: dir }} />
          <Bar dataKey="revenue" name={t('store.revenue')} fill={MONEY_BAR_COLORS.revenue} {...BAR} />
          <Bar dataKey="collected" name={t('store.collected')} fill={MONEY_BAR_COLORS.collected} {...BAR} />
          <Bar dataKey="cost" name={t('store.partsCost')} fill={MONEY_BAR_COLORS.cost} {...BAR} />
        </BarChart>
      </ResponsiveContainer>
    </div>
  );
}
