import { AlertTriangle, CloudOff } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { useSyncState } from './SyncStateContext.jsx';
import { TOKEN_REPLACED, syncView } from './syncRules.js';

// Shown only when the staff must act; see syncRules.js. A refusal leads to
// the account card, where the PC is connected again.
export function SyncBanner() {
  const { t, num, dateTime } = useI18n();
  const { strip } = syncView(useSyncState());
  if (!strip) return null;
  const refused = strip.kind === 'refused';
  let text;
  if (refused && strip.error === TOKEN_REPLACED) text = t('cloud.tokenReplaced');
  else if (refused) text = t('sync.refused', { error: strip.error });
  else if (strip.since) text = t('sync.stalled', { since: dateTime(strip.since), n: num(strip.pending) });
  else text = t('sync.neverSent', { n: num(strip.pending) });
  return (
    <div
      role="status"
      data-testid="sync-banner"
      data-kind={strip.kind}
      className={`no-print flex items-center gap-2 border-b px-6 py-2 fs-13 font-medium ${
        refused ? 'border-red-200 bg-red-50 text-red-800' : 'border-amber-200 bg-amber-50 text-amber-800'}`}
    >
      {refused ? <AlertTriangle size={16} className="shrink-0" /> : <CloudOff size={16} className="shrink-0" />}
      <span dir="auto">{text}</span>
      {refused && (
        <a href="#/parametres" className="ms-auto shrink-0 font-semibold underline" data-testid="sync-banner-card">
          {t('cloud.openCard')}
        </a>
      )}
    </div>
  );
}
