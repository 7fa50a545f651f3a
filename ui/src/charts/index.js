// The charts the dashboard and the reports draw.
export { MiniBars } from './MiniBars.jsx';
export { MoneyBarsChart } from './MoneyBarsChart.jsx';
export { ProfitChart } from './ProfitChart.jsx';
export { StatusRing } from './StatusRing.jsx';
