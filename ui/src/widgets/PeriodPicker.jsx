import { useEffect, useState } from 'react';
import { CalendarDays } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { todayInShop } from '../lib/format.js';
import { errorText } from '../lib/api.js';
import { customPeriodError } from '../lib/periods.js';
import { Num } from './Num.jsx';

export const DEFAULT_PERIODS = ['today', 'yesterday', 'week', 'month', 'last7', 'last30', 'custom'];

// value: {period, from, to}. Presets emit {period}; the custom range emits
// {period: "custom", from, to} when applied, and only when the server would
// answer it: a range longer than a year is said under the days and not sent.
export function PeriodPicker({ value, onChange, periods = DEFAULT_PERIODS }) {
  const { t, date } = useI18n();
  const today = todayInShop();
  const [from, setFrom] = useState(value?.from || today);
  const [to, setTo] = useState(value?.to || today);
  const custom = value?.period === 'custom';
  const tooLong = customPeriodError(from, to);

  useEffect(() => {
    if (custom) {
      setFrom(value.from || today);
      setTo(value.to || today);
    }
  }, [custom, value?.from, value?.to, today]);

  const choose = (period) => {
    if (period !== 'custom') onChange({ period });
    // Days typed earlier and never applied may be too far apart: today then.
    else if (tooLong) onChange({ period: 'custom', from: today, to: today });
    else onChange({ period: 'custom', from: from || today, to: to || today });
  };
  const apply = () => {
    if (!tooLong) onChange({ period: 'custom', from, to });
  };

  return (
    <div className="flex flex-wrap items-center gap-2">
      <select
        className="input h-10 w-auto min-w-44 pe-8"
        value={value?.period ?? periods[0]}
        onChange={(e) => choose(e.target.value)}
        aria-label={t('periods.custom')}
      >
        {periods.map((p) => <option key={p} value={p}>{t(`periods.${p}`)}</option>)}
      </select>
      {custom ? (
        <>
          <input type="date" className="input h-10 w-auto" value={from} max={to} onChange={(e) => setFrom(e.target.value)} aria-label="from" />
          <input type="date" className="input h-10 w-auto" value={to} min={from} max={today} onChange={(e) => setTo(e.target.value)} aria-label="to" />
          <button type="button" className="btn btn-primary" disabled={Boolean(tooLong)} onClick={apply}>
            {t('common.apply')}
          </button>
          {tooLong && (
            <p role="alert" data-testid="period-error" className="basis-full fs-13 text-red-600">{errorText(tooLong)}</p>
          )}
        </>
      ) : (
        <span className="inline-flex items-center gap-1.5 rounded-xl bg-white px-3 h-10 fs-13 text-slate-600 border border-slate-200">
          <CalendarDays size={16} className="text-slate-400" />
          <Num>{date(`${today}T12:00:00Z`)}</Num>
        </span>
      )}
    </div>
  );
}
