// The printed documents: the deposit ticket's button and the pickup receipt.
export { TicketButton } from './TicketButton.jsx';
export { printPickupReceipt } from './pickupReceipt.js';
