import { SettingsScreen } from '../settings/SettingsScreen.jsx';
import { HistoryPage } from '../repairs/HistoryPage.jsx';
import { WorkshopBoard } from '../repairs/WorkshopBoard.jsx';
import { DashboardScreen } from '../dashboard/DashboardScreen.jsx';
import { ReportsScreen } from '../reports/ReportsScreen.jsx';
import { CustomersScreen } from '../customers/CustomersScreen.jsx';

// One screen per page id; the frame creates it afresh on every visit.
const SCREENS = {
  dashboard: DashboardScreen,
  reparations: WorkshopBoard,
  historique: HistoryPage,
  clients: CustomersScreen,
  rapports: ReportsScreen,
  parametres: SettingsScreen,
};

export function PageView({ page }) {
  const Screen = SCREENS[page] ?? DashboardScreen;
  return <Screen />;
}
