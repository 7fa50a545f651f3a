// "Print the ticket" for one repair: asks once, when shown, whether this PC
// is connected to the shop's online account, so that the ticket's QR code
// carries the customer's tracking address (as printed before otherwise).
// Props: repair, shopName, lang, options (as printDepositTicket takes them),
// className, children (the button's content).
import { useTrackingAddress } from '../../lib/cloud.js';
import { printDepositTicket } from './depositTicket.js';

export function TicketButton({ repair, shopName, lang, options, className, children }) {
  const trackingAddress = useTrackingAddress(repair?.trackingCode);
  return (
    <button
      type="button"
      className={className}
      onClick={() => printDepositTicket(repair, shopName, lang, { ...options, trackingAddress })}
    >
      {children}
    </button>
  );
}
