// The page "rapports": the chosen period's figures day by day from the
// dashboard document (GET /store/dashboard): five tiles, the money bars, the
// profit chart, the day table (newest first) and the finance CSV export.
import { useState } from 'react';
import { Download } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { useResource } from '../lib/useResource.js';
import { downloadCsv } from '../lib/csv.js';
import { todayInShop } from '../lib/format.js';
import { PageHeader } from '../widgets/PageHeader.jsx';
import { PeriodPicker } from '../widgets/PeriodPicker.jsx';
import { Spinner } from '../widgets/Spinner.jsx';
import { Num } from '../widgets/Num.jsx';
import { MoneyBarsChart } from '../charts/MoneyBarsChart.jsx';
import { ProfitChart } from '../charts/ProfitChart.jsx';
import { periodQuery } from '../dashboard/dashboardRules.js';
import {
  REPORT_PERIODS, financeCsvRows, financeFileName, moneyTone, tableRows,
} from './reportRules.js';
import { ReportTable } from './ReportTable.jsx';

function Tile({ id, label, value, className = 'text-ink' }) {
  return (
    <div data-testid={`tile-${id}`} className="card p-4">
      <div className="fs-12 font-medium text-slate-500">{label}</div>
      <div className={`mt-1 text-xl font-bold ${className}`}><Num>{value}</Num></div>
    </div>
  );
}

function Card({ title, children }) {
  return (
    <section className="card p-4">
      <h2 className="fs-14 mb-3 font-bold text-ink">{title}</h2>
      {children}
    </section>
  );
}

export function ReportsScreen() {
  const { t, num, money } = useI18n();
  const [value, setValue] = useState({ period: 'last30' });
  const { data, loading } = useResource('/store/dashboard', periodQuery(value));
  const totals = data?.totals ?? {};
  const days = data?.days ?? [];

  const exportCsv = () => downloadCsv(financeFileName(todayInShop()), financeCsvRows(days, t));

  return (
    <div data-page="rapports">
      <PageHeader
        title={t('nav.reports')}
        subtitle={t('admin.reportsSub')}
        actions={(
          <>
            <PeriodPicker value={value} onChange={setValue} periods={REPORT_PERIODS} />
            {data !== undefined && (
              <button type="button" className="btn btn-ghost" data-testid="export-finances" onClick={exportCsv}>
                <Download size={16} />
                {t('common.export')}
              </button>
            )}
          </>
        )}
      />

      {data === undefined ? (
        <div className="flex justify-center py-16"><Spinner /></div>
      ) : (
        <div className={`flex flex-col gap-4 transition-opacity ${loading ? 'opacity-50' : ''}`}>
          <div className="grid grid-cols-2 gap-4 lg:grid-cols-5">
            <Tile id="deposited" label={t('store.totalRepairs')} value={num(totals.deposited)} />
            <Tile id="revenue" label={t('store.revenue')} value={money(totals.revenue)} />
            <Tile id="collected" label={t('store.collected')} value={money(totals.collected)} />
            <Tile id="cost" label={t('store.partsCost')} value={money((totals.partsCost ?? 0) + (totals.otherCost ?? 0))} />
            <Tile id="margin" label={t('store.profit')} value={money(totals.margin)} className={moneyTone(totals.margin)} />
          </div>
          <Card title={`${t('store.revenue')} · ${t('store.collected')} · ${t('store.partsCost')}`}>
            <MoneyBarsChart days={days} height={300} />
          </Card>
          <Card title={t('store.profitEvolution')}>
            <ProfitChart days={days} height={260} />
          </Card>
          <Card title={t('common.details')}>
            <ReportTable rows={tableRows(days)} />
          </Card>
        </div>
      )}
    </div>
  );
}
