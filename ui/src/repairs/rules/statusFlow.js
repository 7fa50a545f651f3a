// The workshop's step order and the rules the status control applies before
// it sends a change. Pure functions, so the table is tested on its own.
import { parseAmount } from '../../lib/format.js';

// The step the control's main button moves a repair to; the two end states
// have none.
export const NEXT_STEP = {
  DEPOSITED: 'QUEUED',
  QUEUED: 'IN_PROGRESS',
  IN_PROGRESS: 'COMPLETED',
  WAITING_PART: 'IN_PROGRESS',
  COMPLETED: 'PICKED_UP',
  PICKED_UP: null,
  NOT_REPAIRED: null,
};

// The next status code, or null when there is none (an unknown status too).
export function nextStep(status) {
  return NEXT_STEP[status] ?? null;
}

export const hasPrice = (repair) => repair?.price !== null && repair?.price !== undefined;

// Handing a device back asks about the money only when something is owed
// on a priced repair; otherwise the change goes through at once.
export function needsPickupDialog(repair, target) {
  return target === 'PICKED_UP' && hasPrice(repair) && Number(repair.balance) > 0;
}

// The body of POST .../status. The reason is trimmed and left out when
// nothing but white space was typed: a blank reason would only show an
// empty red line under the badge.
export function statusBody(status, reason) {
  const text = String(reason ?? '').trim();
  return text ? { status, reason: text } : { status };
}

// The pickup dialog's "received now" field read against the balance: the
// amount to record, or the key of the text that says why it cannot be.
// Received money is added to what was paid, so nothing typed there can erase
// the deposit; an empty field or 0 is no choice (handing back unpaid is).
export function receivedAmount(text, balance) {
  if (String(text ?? '').trim() === '') return { error: 'pickupNeedAmount' };
  const amount = parseAmount(text);
  if (amount === null || amount < 0) return { error: 'pickupBadAmount' };
  if (amount === 0) return { error: 'pickupNeedAmount' };
  if (amount > balance) return { error: 'pickupTooMuch' };
  return { amount };
}
