// The money over every repair the list's filters keep: how many, their costs,
// revenue and margin.
import { useI18n } from '../../lib/i18n.js';
import { Num } from '../../widgets/Num.jsx';
import { GREY, signClass } from '../rules/index.js';

export function SummaryStrip({ summary }) {
  const { t, num, money } = useI18n();
  const cells = [
    ['store.phonesCount', num(summary?.count), 'text-ink'],
    ['store.totalCost', money(summary?.costs), 'text-ink'],
    ['store.revenueShort', money(summary?.revenue), 'text-brand'],
    ['store.marginShort', money(summary?.margin), typeof summary?.margin === 'number' ? signClass(summary.margin) : GREY],
  ];
  return (
    <div data-testid="summary" className="grid grid-cols-2 gap-px overflow-hidden border-y border-slate-100 bg-slate-100 md:grid-cols-4">
      {cells.map(([key, text, tone]) => (
        <div key={key} className="bg-white px-4 py-3">
          <div className="fs-11 font-semibold uppercase tracking-wide text-slate-500">{t(key)}</div>
          <div className={`mt-0.5 text-lg font-bold ${tone}`}><Num>{text}</Num></div>
        </div>
      ))}
    </div>
  );
}
