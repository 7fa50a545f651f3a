// The six pages, addressed as "#/" + id, in menu order.
import { LayoutDashboard, Wrench, History, ChartColumn, Users, Settings } from 'lucide-react';

export const PAGES = [
  { id: 'dashboard', key: 'nav.dashboard', icon: LayoutDashboard },
  { id: 'reparations', key: 'nav.repairs', icon: Wrench },
  { id: 'historique', key: 'nav.history', icon: History },
  { id: 'clients', key: 'nav.customers', icon: Users },
  { id: 'rapports', key: 'nav.reports', icon: ChartColumn },
  { id: 'parametres', key: 'nav.settings', icon: Settings },
];

// A page may hold a place of its own after a further "/" (the customer
// page: "#/clients/0551234567"); the page is the part before it.
export function pageFromHash(hash) {
  const id = String(hash ?? '').replace(/^#\/?/, '').split('/')[0];
  return PAGES.some((p) => p.id === id) ? id : 'dashboard';
}
