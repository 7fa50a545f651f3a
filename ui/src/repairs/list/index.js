// The repair screens: the list with its filters, the workshop board, the
// history page.
export { HistoryPage } from './HistoryPage.jsx';
export { RepairList } from './RepairList.jsx';
export { WorkshopBoard } from './WorkshopBoard.jsx';
