// The mark of a repair ready for three days or more whose customer has not
// been told: on the board's cards and the dashboard's latest repairs.
// Props: repair (a RepairView, or a dashboard "latest" item).
import { BellRing } from 'lucide-react';
import { useI18n } from '../../lib/i18n.js';
import { notifyOverdue, readyDays } from '../rules/index.js';

export function OverdueMark({ repair }) {
  const { t } = useI18n();
  const now = Date.now();
  if (!notifyOverdue(repair, now)) return null;
  return (
    <span data-testid="overdue-mark" className="fs-11 inline-flex items-center gap-1 rounded-full bg-amber-50 px-2 py-0.5 font-semibold text-amber-700">
      <BellRing size={12} />
      {t('notify.overdue', { n: readyDays(repair, now) })}
    </span>
  );
}
