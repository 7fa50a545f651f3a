// Every status, the current one disabled, as the items of the status menu.
import { useI18n } from '../../lib/i18n.js';
import { STATUSES, STATUS_COLORS } from '../../lib/statuses.js';

export function StatusItems({ current, onChoose }) {
  const { t } = useI18n();
  return STATUSES.map((code) => (
    <button
      key={code}
      type="button"
      role="menuitem"
      tabIndex={-1}
      disabled={code === current}
      data-status={code}
      onClick={() => onChoose(code)}
      className="flex w-full items-center gap-2.5 rounded-lg px-3 py-2 text-start fs-13 text-slate-700 outline-none hover:bg-slate-50 focus-visible:bg-slate-100 focus-visible:ring-2 focus-visible:ring-brand/40 disabled:cursor-default disabled:bg-slate-50 disabled:font-semibold disabled:text-slate-400"
    >
      <span className="size-2.5 shrink-0 rounded-full" style={{ background: STATUS_COLORS[code] }} />
      {t(`statusLong.${code}`)}
    </button>
  ));
}
