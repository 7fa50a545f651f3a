// The page "historique": the full history card, whose first row carries the
// page's title, so the table starts high enough to show a screen of rows.
import { useI18n } from '../../lib/i18n.js';
import { RepairList } from './RepairList.jsx';

export function HistoryPage() {
  const { t } = useI18n();
  const heading = (
    <div>
      <h1 className="text-[22px] font-bold tracking-tight text-ink">{t('store.historyTitle')}</h1>
      <p className="fs-13 text-slate-500">{t('store.historySub')}</p>
    </div>
  );
  return (
    <div data-page="historique">
      <RepairList defaultPeriod="week" showNewButton heading={heading} />
    </div>
  );
}
