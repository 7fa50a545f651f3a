import { CheckCircle2, Cloud, CloudOff } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { Num } from '../widgets/Num.jsx';
import { useSyncState } from './useSyncState.js';

export function SyncBanner() {
  const { t, time, num } = useI18n();
  const s = useSyncState();
  if (!s) return null;
  const pending = Number(s.pending) || 0;
  let look;
  let icon;
  let text;
  if (s.online && pending === 0) {
    look = 'bg-green-50 text-green-800 border-green-200';
    icon = <CheckCircle2 size={16} />;
    text = <>{t('sync.upToDate')}{s.lastSync ? <> · <Num>{time(s.lastSync)}</Num></> : null}</>;
  } else if (s.online) {
    look = 'bg-blue-50 text-blue-800 border-blue-200';
    icon = <Cloud size={16} className="animate-pulse" />;
    text = <>{t('sync.sending')} · <Num>{num(pending)}</Num></>;
  } else {
    look = 'bg-amber-50 text-amber-800 border-amber-200';
    icon = <CloudOff size={16} />;
    text = <>{t('sync.offlineLocal')}{pending > 0 ? <> · <Num>{num(pending)}</Num> {t('sync.waiting')}</> : null}</>;
  }
  return (
    <div data-testid="sync-banner" className={`no-print flex items-center gap-2 border-b px-6 py-2 fs-13 font-medium ${look}`}>
      {icon}
      <span>{text}</span>
    </div>
  );
}
