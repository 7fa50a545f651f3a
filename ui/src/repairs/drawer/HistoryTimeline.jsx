// The repair's history card: one timeline entry per status change, in the
// order the server lists them, each with its status colour, date and note.
// Props: repair.
import { useI18n } from '../../lib/i18n.js';
import { STATUS_COLORS } from '../../lib/statuses.js';
import { Num } from '../../widgets/Num.jsx';
import { Card } from '../../widgets/Card.jsx';

export function HistoryTimeline({ repair }) {
  const { t, dateTime } = useI18n();
  return (
    <Card look="panel" testId="history-card" title={t('repair.history')}>
      <ol className="ms-1.5 border-s border-slate-200">
        {repair.history.map((event) => (
          <li key={event.id} className="relative pb-4 ps-5 last:pb-0">
            <span className="absolute -start-[5px] top-1.5 size-2.5 rounded-full" style={{ background: STATUS_COLORS[event.toStatus] ?? '#94A3B8' }} />
            {/* An event that keeps the status records that the customer was told. */}
            <p className="fs-13 font-medium text-ink">
              {event.fromStatus && event.fromStatus === event.toStatus ? t('notify.event') : t(`statusLong.${event.toStatus}`)}
            </p>
            <p className="fs-12 text-slate-500"><Num>{dateTime(event.createdAt)}</Num></p>
            {event.note && <p className="fs-11 text-slate-400">{event.note}</p>}
          </li>
        ))}
      </ol>
    </Card>
  );
}
