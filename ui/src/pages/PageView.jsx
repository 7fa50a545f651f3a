import { useI18n } from '../lib/i18n.js';
import { PageHeader } from '../widgets/PageHeader.jsx';
import { SettingsScreen } from '../settings/SettingsScreen.jsx';
import { HistoryPage } from '../repairs/HistoryPage.jsx';
import { WorkshopBoard } from '../repairs/WorkshopBoard.jsx';

// Titles of the screens still to come; each page is created fresh per visit.
const HEADERS = {
  dashboard: ['store.dashTitle', 'store.dashSub'],
  clients: ['store.customersTitle', 'store.customersSub'],
  rapports: ['nav.reports', 'admin.reportsSub'],
};

export function PageView({ page }) {
  const { t } = useI18n();
  if (page === 'parametres') return <SettingsScreen />;
  if (page === 'historique') return <HistoryPage />;
  if (page === 'reparations') return <WorkshopBoard />;
  const [title, subtitle] = HEADERS[page] ?? HEADERS.dashboard;
  return <div data-page={page}><PageHeader title={t(title)} subtitle={t(subtitle)} /></div>;
}
