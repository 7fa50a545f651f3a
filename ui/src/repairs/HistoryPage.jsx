// The page "historique": its header above the full history card.
import { useI18n } from '../lib/i18n.js';
import { PageHeader } from '../widgets/PageHeader.jsx';
import { RepairList } from './RepairList.jsx';

export function HistoryPage() {
  const { t } = useI18n();
  return (
    <div data-page="historique">
      <PageHeader title={t('store.historyTitle')} subtitle={t('store.historySub')} />
      <RepairList defaultPeriod="week" showNewButton showTitle={false} />
    </div>
  );
}
