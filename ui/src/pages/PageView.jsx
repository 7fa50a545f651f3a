import { SettingsScreen } from '../settings/index.js';
import { HistoryPage } from '../repairs/list/index.js';
import { WorkshopBoard } from '../repairs/list/index.js';
import { DashboardScreen } from '../dashboard/index.js';
import { ReportsScreen } from '../reports/index.js';
import { CustomersScreen } from '../customers/index.js';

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
