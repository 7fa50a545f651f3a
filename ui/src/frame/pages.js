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

export function pageFromHash(hash) {
  const id = String(hash ?? '').replace(/^#\/?/, '');
  return PAGES.some((p) => p.id === id) ? id : 'dashboard';
}
