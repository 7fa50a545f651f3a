// The reports page's day table. Props: rows (from tableRows: newest first,
// each day with "cost" = parts + other costs). The day key is shown at noon
// UTC so it reads as the same calendar day in the shop's zone.
import { useI18n } from '../lib/i18n.js';
import { Num } from '../widgets/Num.jsx';
import { countTone, moneyTone } from './reportRules.js';

const COLUMNS = [
  ['common.date', false], ['store.totalRepairs', true], ['store.finished', true], ['store.notRepaired', true],
  ['store.revenue', true], ['store.collected', true], ['store.partsCost', true], ['store.profit', true],
];

export function ReportTable({ rows }) {
  const { t, num, money, date } = useI18n();
  return (
    <div className="-mx-4 overflow-x-auto">
      <table className="w-full min-w-[760px]">
        <thead className="bg-slate-50/70">
          <tr>
            {COLUMNS.map(([key, end]) => <th key={key} className={`th ${end ? 'text-end' : ''}`}>{t(key)}</th>)}
          </tr>
        </thead>
        <tbody>
          {rows.length === 0 ? (
            <tr><td colSpan={COLUMNS.length} className="td py-10 text-center text-slate-500">{t('common.noData')}</td></tr>
          ) : rows.map((r) => (
            <tr key={r.date} data-testid="report-row" data-date={r.date} className="border-t border-slate-100">
              <td className="td text-slate-600"><Num>{date(`${r.date}T12:00:00Z`)}</Num></td>
              <td className="td text-end"><Num>{num(r.deposited)}</Num></td>
              <td className="td text-end"><Num>{num(r.completed)}</Num></td>
              <td className={`td text-end ${countTone(r.notRepaired)}`}><Num>{num(r.notRepaired)}</Num></td>
              <td className="td text-end"><Num>{money(r.revenue)}</Num></td>
              <td className="td text-end"><Num>{money(r.collected)}</Num></td>
              <td className="td text-end"><Num>{money(r.cost)}</Num></td>
              <td data-testid="report-margin" className={`td text-end font-bold ${moneyTone(r.margin)}`}><Num>{money(r.margin)}</Num></td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
