// The dashboard screen, and its period query the reports share.
export { DashboardScreen } from './DashboardScreen.jsx';
export { periodQuery } from './dashboardRules.js';
