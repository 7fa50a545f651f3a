import { useI18n } from '../lib/i18n.js';
import { STATUS_BADGE_CLASSES, STATUS_COLORS } from '../lib/statuses.js';

export function StatusBadge({ status }) {
  const { t } = useI18n();
  return (
    <span className={`chip h-6 px-2.5 fs-12 ${STATUS_BADGE_CLASSES[status] ?? 'bg-slate-100 text-slate-700'}`} data-status={status}>
      <span className="size-1.5 rounded-full" style={{ background: STATUS_COLORS[status] ?? '#94A3B8' }} />
      {t(`status.${status}`)}
    </span>
  );
}
