// The controls a repair is changed with, shared by the drawer, the intake, the
// list and the board: its status, telling the customer, the device's fields,
// the technician, the overdue and warranty marks.
export { DeviceFields } from './DeviceFields.jsx';
export { NotifiedMark, NotifyControl } from './NotifyControl.jsx';
export { OverdueMark } from './OverdueMark.jsx';
export { StatusControl } from './StatusControl.jsx';
export { TechnicianPicker } from './TechnicianPicker.jsx';
export { WarrantyNotice } from './WarrantyNotice.jsx';
