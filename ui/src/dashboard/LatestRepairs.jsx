// The dashboard card of the most recently moved repairs. Props: items (the
// document's "latest"), onOpen(id). A line opens the repair; its call button
// dials without opening it.
import { Smartphone } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { Num } from '../widgets/Num.jsx';
import { CallButton } from '../widgets/CallButton.jsx';
import { StatusBadge } from '../widgets/StatusBadge.jsx';
import { phoneText } from '../shared/phone.js';
import { pressable } from '../widgets/pressable.js';
import { OverdueMark } from '../repairs/controls/index.js';

function LatestLine({ item, onOpen }) {
  const { time } = useI18n();
  const phone = item.customer?.phone ?? '';
  return (
    <li
      data-testid="latest-item"
      data-id={item.id}
      role="button"
      {...pressable(() => onOpen(item.id))}
      className="flex cursor-pointer items-center gap-3 rounded-xl px-2 py-2 hover:bg-slate-50"
    >
      <CallButton phone={phone} />
      <span className="flex size-9 shrink-0 items-center justify-center rounded-xl bg-brand-soft text-brand">
        <Smartphone size={17} />
      </span>
      <span className="min-w-0 flex-1">
        <span dir="auto" className="block truncate fs-13 font-semibold text-ink">{item.deviceModel}</span>
        <Num className="fs-12 block truncate text-slate-500 rtl:text-right">{phoneText(phone)}</Num>
        <OverdueMark repair={item} />
      </span>
      <span className="flex shrink-0 flex-col items-end gap-1">
        <StatusBadge status={item.status} />
        <Num className="fs-11 text-slate-400">{time(item.statusChangedAt)}</Num>
      </span>
    </li>
  );
}

export function LatestRepairs({ items, onOpen }) {
  const { t } = useI18n();
  const list = items ?? [];
  return (
    <section className="card flex flex-col p-4 @min-[880px]:col-span-12 @min-[1400px]:col-span-4" data-testid="latest-card">
      <div className="mb-2 flex items-center justify-between gap-2">
        <h2 className="fs-14 font-bold text-ink">{t('store.latestRepairs')}</h2>
        <a href="#/reparations" className="fs-12 font-semibold text-brand hover:underline">{t('common.seeAll')}</a>
      </div>
      {list.length === 0 ? (
        <p className="fs-13 py-8 text-center text-slate-400">{t('common.noData')}</p>
      ) : (
        <ul className="flex flex-col gap-1">
          {list.map((item) => <LatestLine key={item.id} item={item} onOpen={onOpen} />)}
        </ul>
      )}
    </section>
  );
}
