// The page "dashboard": the chosen period's figures (GET /store/dashboard),
// the status ring, the profit chart, the latest repairs and today's repair
// list. A new repair or a change made in the drawer reloads the document.
import { useState } from 'react';
import { Plus } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { useResource } from '../lib/useResource.js';
import { PageHeader } from '../widgets/PageHeader.jsx';
import { PeriodPicker } from '../widgets/PeriodPicker.jsx';
import { Loaded } from '../widgets/Loaded.jsx';
import { Card } from '../widgets/Card.jsx';
import { RepairList } from '../repairs/list/index.js';
import { RepairDrawer } from '../repairs/drawer/index.js';
import { IntakeDialog } from '../repairs/intake/index.js';
import { StatusRing } from '../charts/index.js';
import { ProfitChart } from '../charts/index.js';
import { StatCards } from './StatCards.jsx';
import { LatestRepairs } from './LatestRepairs.jsx';
import { comparisonKey, periodQuery } from './dashboardRules.js';

export function DashboardScreen() {
  const { t } = useI18n();
  const [value, setValue] = useState({ period: 'today' });
  const resource = useResource('/store/dashboard', periodQuery(value));
  const { data, loading, reload } = resource;
  const [openId, setOpenId] = useState(null);
  const [intakeOpen, setIntakeOpen] = useState(false);
  const comparison = t(comparisonKey(value.period));

  return (
    <div data-page="dashboard">
      <PageHeader
        title={t('store.dashTitle')}
        subtitle={t('store.dashSub')}
        actions={(
          <>
            <PeriodPicker value={value} onChange={setValue} />
            <button type="button" className="btn btn-primary" onClick={() => setIntakeOpen(true)}>
              <Plus size={16} />
              {t('store.newRepair')}
            </button>
          </>
        )}
      />

      <Loaded resource={resource}>
        {() => (
          // The size container: its breakpoints count the area beside the
          // sidebar. It holds no fixed overlay, which containment would confine.
          <div data-testid="dashboard-content" className={`@container flex flex-col gap-4 transition-opacity ${loading ? 'opacity-50' : ''}`}>
            <StatCards doc={data} comparison={comparison} />
            <div className="grid grid-cols-1 gap-4 @min-[880px]:grid-cols-12">
              <Card title={t('store.repairsState')} className="@min-[880px]:col-span-5 @min-[1400px]:col-span-4">
                <StatusRing distribution={data.distribution ?? {}} size={128} />
              </Card>
              <Card title={t('store.profitEvolution')} className="@min-[880px]:col-span-7 @min-[1400px]:col-span-4">
                <ProfitChart days={data.days ?? []} height={230} />
              </Card>
              <LatestRepairs items={data.latest} onOpen={setOpenId} />
            </div>
          </div>
        )}
      </Loaded>

      <div className="mt-4">
        <RepairList defaultPeriod="today" showNewButton={false} onRepairChange={reload} onRepairDeleted={reload} />
      </div>

      <RepairDrawer id={openId} onClose={() => setOpenId(null)} onChange={reload} onDeleted={reload} />
      <IntakeDialog open={intakeOpen} onClose={() => setIntakeOpen(false)} onCreated={reload} />
    </div>
  );
}
