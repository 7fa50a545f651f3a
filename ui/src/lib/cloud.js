// The shop's online account as the program answers it (GET /cloud:
// connected, address, shop, lastSync, pending, fromEnvironment; never the
// token) and the rules the screens draw from it.
//
// trackingAddress(account, code) → the customer's own link for a repair,
// "{address}/s/{code}", or "" when the PC is not connected or the repair has
// no code. useTrackingAddress(code) asks the program once per mount and gives
// the same. recoveryStep(reply) reads GET /cloud/recover.
import { useResource } from './useResource.js';

// How often a running recovery is asked how far it got.
export const RECOVER_POLL_MS = 500;

export function trackingAddress(account, code) {
  const tracking = String(code ?? '').trim();
  const address = String(account?.address ?? '').trim().replace(/\/+$/, '');
  if (account?.connected !== true || tracking === '' || address === '') return '';
  return `${address}/s/${tracking}`;
}

// A failed question counts as not connected: the ticket prints as before.
export function useTrackingAddress(code) {
  const account = useResource('/cloud');
  return trackingAddress(account.error ? null : account.data, code);
}

const count = (v) => (Number.isFinite(Number(v)) && Number(v) > 0 ? Math.floor(Number(v)) : 0);

// What a recovery's state reply means for the screen:
//   { kind: 'idle' }                      nothing runs (nor ran since start);
//   { kind: 'running', received, total }  records fetched so far of the total;
//   { kind: 'done', repairs }             the repairs written back;
//   { kind: 'failed', error }             why it stopped (a code), nothing changed.
// An unreadable reply is idle: the form stays.
export function recoveryStep(reply) {
  switch (reply?.state) {
    case 'running':
      return { kind: 'running', received: count(reply.received), total: count(reply.total) };
    case 'done':
      return { kind: 'done', repairs: count(reply.repairs) };
    case 'failed':
      return { kind: 'failed', error: String(reply.error || 'ERROR') };
    default:
      return { kind: 'idle' };
  }
}
