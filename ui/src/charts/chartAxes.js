// The look the day charts share: grey 11 px ticks without axis lines,
// horizontal grid lines only, and the axis sides of axisLayout(lang).
import { axisLayout } from './chartRules.js';

export const GRID_COLOR = '#EEF2F7';
const TICK = { fontSize: 11, fill: '#94A3B8' };

export const gridProps = { vertical: false, stroke: GRID_COLOR };

export function dayAxisProps(lang, labelOf) {
  return {
    dataKey: 'date',
    tickFormatter: labelOf,
    reversed: axisLayout(lang).reversed,
    tick: TICK,
    axisLine: false,
    tickLine: false,
    tickMargin: 8,
  };
}

export function valueAxisProps(lang, money) {
  return {
    orientation: axisLayout(lang).valueSide,
    tickFormatter: (v) => money(v, { compact: true }),
    tick: TICK,
    axisLine: false,
    tickLine: false,
    width: 56,
  };
}
