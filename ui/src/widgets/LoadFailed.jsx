import { RotateCw } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';

// What a screen shows when its first load failed and there is nothing older
// to show: a spinner there would turn for ever.
export function LoadFailed({ onRetry }) {
  const { t } = useI18n();
  return (
    <div role="alert" data-testid="load-failed" className="flex flex-col items-center gap-3 py-16 text-slate-500">
      <p className="fs-14">{t('common.loadFailed')}</p>
      <button type="button" className="btn btn-ghost" onClick={onRetry}>
        <RotateCw size={16} />
        {t('common.retry')}
      </button>
    </div>
  );
}
