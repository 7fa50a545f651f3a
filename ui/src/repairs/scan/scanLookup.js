// Finding the repair a scanned (or typed) reference names, and opening it.
// A whole reference is asked of GET /repairs/by-reference/{ref} (exact,
// letter case ignored). The number alone names the newest repair of that
// number under any prefix (a shop that changed its prefix has the same number
// under both), so the list search is asked for the number's own text
// ("-0034", which every reference with that number holds) and the match is
// picked from its reply.
//
// findByReference(reference) → the repair, or null when none has it (other
// failures are thrown). scanQuery(scan) → the list query; pickScanned(items,
// scan) → the repair, or undefined: with a prefix, the reference with that
// prefix and number; with the number alone, the newest repair of that number.
// openScanned(text, { open, clear }) decodes the text and answers whether it
// was a reference; if so it looks it up, then calls clear() and open(id), or
// tells the user that nothing matches. A customer's tracking address (a QR
// code read by a 2D scanner) opens its repair through the tracking route.
import { apiRequest, errorText } from '../../lib/api.js';
import { t } from '../../lib/i18n.js';
import { notify } from '../../widgets/notify.jsx';
import { EXPORT_SIZE } from '../rules/index.js';
import { decodeScan, decodeTrackingAddress, referenceParts } from './scanDecode.js';

export const scanQuery = (scan) => ({
  period: 'all',
  filter: 'all',
  q: `-${String(scan.number).padStart(4, '0')}`,
  sort: 'createdAt',
  dir: 'desc',
  page: 1,
  pageSize: EXPORT_SIZE,
});

export async function findByReference(reference) {
  try {
    return await apiRequest(`/repairs/by-reference/${encodeURIComponent(reference)}`);
  } catch (err) {
    if (err?.status === 404) return null;
    throw err;
  }
}

// The repair a decoded scan names, or undefined.
async function scanned(scan) {
  if (scan.prefix !== null) return (await findByReference(scan.text)) ?? undefined;
  const reply = await apiRequest('/repairs', { query: scanQuery(scan) });
  return pickScanned(reply?.items, scan);
}

export function pickScanned(items, scan) {
  const matches = (items ?? []).filter((r) => {
    const parts = referenceParts(r?.reference);
    return parts && parts.number === scan.number && (scan.prefix === null || parts.prefix === scan.prefix);
  });
  return matches.reduce((newest, r) => (!newest || String(r.createdAt) > String(newest.createdAt) ? r : newest), undefined);
}

function openTracked(code, { open, clear }) {
  (async () => {
    try {
      const repair = await apiRequest(`/tracking/${encodeURIComponent(code)}`);
      clear?.();
      open(repair.id);
    } catch (err) {
      notify(err?.status === 404 ? t('scan.notFound', { ref: code }) : errorText(err), 'err');
    }
  })();
}

export function openScanned(text, { open, clear }) {
  const tracking = decodeTrackingAddress(text);
  if (tracking) {
    openTracked(tracking, { open, clear });
    return true;
  }
  const scan = decodeScan(text);
  if (!scan) return false;
  (async () => {
    try {
      const hit = await scanned(scan);
      if (!hit) {
        notify(t('scan.notFound', { ref: scan.text }), 'err');
        return;
      }
      clear?.();
      open(hit.id);
    } catch (err) {
      notify(errorText(err), 'err');
    }
  })();
  return true;
}
