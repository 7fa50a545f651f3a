// Taking a device in: the intake dialog.
export { IntakeDialog } from './IntakeDialog.jsx';
