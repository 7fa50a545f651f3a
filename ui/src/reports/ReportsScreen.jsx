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
import { Loaded } from '../widgets/Loaded.jsx';
import { Num } from '../widgets/Num.jsx';
import { Card } from '../widgets/Card.jsx';
import { Tile } from '../widgets/Tile.jsx';
import { MoneyBarsChart } from '../charts/index.js';
import { ProfitChart } from '../charts/index.js';
import { periodQuery } from '../dashboard/index.js';
import {
  REPORT_PERIODS, financeCsvRows, financeFileName, moneyTone, tableRows,
} from './reportRules.js';
import { ReportTable } from './ReportTable.jsx';

export function ReportsScreen() {
  const { t, num, money } = useI18n();
  const [value, setValue] = useState({ period: 'last30' });
  const resource = useResource('/store/dashboard', periodQuery(value));
  const { data, loading } = resource;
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

      <Loaded resource={resource}>
        {() => (
          <div className={`flex flex-col gap-4 transition-opacity ${loading ? 'opacity-50' : ''}`}>
            <div className="grid grid-cols-2 gap-4 lg:grid-cols-5">
              <Tile large testId="tile-deposited" label={t('store.totalRepairs')}><Num>{num(totals.deposited)}</Num></Tile>
              <Tile large testId="tile-revenue" label={t('store.revenue')}><Num>{money(totals.revenue)}</Num></Tile>
              <Tile large testId="tile-collected" label={t('store.collected')}><Num>{money(totals.collected)}</Num></Tile>
              <Tile large testId="tile-cost" label={t('store.partsCost')}><Num>{money((totals.partsCost ?? 0) + (totals.otherCost ?? 0))}</Num></Tile>
              <Tile large testId="tile-margin" label={t('store.profit')} tone={moneyTone(totals.margin)}><Num>{money(totals.margin)}</Num></Tile>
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
      </Loaded>
    </div>
  );
}
