// The repair drawer: every detail of one repair, opened over any screen.
export { RepairDrawer } from './RepairDrawer.jsx';
