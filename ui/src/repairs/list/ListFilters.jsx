// The list's filter bar: the period chips (with the custom range), the
// search box, the status filters and the technicians. `filters` is
// useListFilters' state; onEnter(text) and onScan(text) come from the search box.
import { ArrowRight } from 'lucide-react';
import { useI18n } from '../../lib/i18n.js';
import { errorText } from '../../lib/api.js';
import { SearchBox } from '../../widgets/SearchBox.jsx';
import { Chip } from '../../widgets/Chip.jsx';
import { TechnicianChips } from '../../widgets/TechnicianChips.jsx';
import { FILTERS, PERIODS } from '../rules/index.js';

export function ListFilters({ filters: f, technicians, onEnter, onScan }) {
  const { t } = useI18n();
  return (
    <div className="flex flex-col gap-3 p-4">
      <div className="flex flex-wrap items-center gap-2">
        {PERIODS.map((p) => (
          <Chip key={p} active={f.period === p} onClick={() => f.choosePeriod(p)}>{t(`periods.${p}`)}</Chip>
        ))}
        {f.everyPeriod && (
          <span data-testid="search-all-periods" className="fs-12 text-slate-500">{t('store.searchAllPeriods')}</span>
        )}
        {f.period === 'custom' && (
          <span className="flex items-center gap-2">
            <input type="date" name="from" aria-label="from" className="input h-8 w-auto" value={f.range.from} max={f.range.to} onChange={f.onDate('from')} />
            <ArrowRight size={16} className="text-slate-400 rtl:rotate-180" />
            <input type="date" name="to" aria-label="to" className="input h-8 w-auto" value={f.range.to} min={f.range.from} max={f.today} onChange={f.onDate('to')} />
            {f.rangeError && <span role="alert" data-testid="period-error" className="fs-12 text-red-600">{errorText(f.rangeError)}</span>}
          </span>
        )}
        {/* Beside the periods when there is room: the rows start higher. */}
        <SearchBox value={f.text} onChange={f.onText} onEnter={onEnter} onScan={onScan} className="min-w-64 max-w-md flex-1 lg:ms-auto" />
      </div>
      <div className="flex flex-wrap items-center gap-2">
        {FILTERS.map(({ key, dot }) => (
          <Chip key={key} active={f.filter === key} activeClass="bg-navy text-white" onClick={() => f.setFilter(key)}>
            {dot && <span className="size-2 rounded-full" style={{ background: dot }} />}
            {t(`filters.${key}`)}
          </Chip>
        ))}
        {technicians.length > 0 && (
          <>
            <span className="mx-1 h-6 w-px bg-slate-200" role="separator" />
            <TechnicianChips technicians={technicians} value={f.technician} onChange={f.setTechnician} />
          </>
        )}
      </div>
    </div>
  );
}
