import { useI18n } from '../lib/i18n.js';
import { Num } from './Num.jsx';

export const pageCount = (total, pageSize) => Math.max(1, Math.ceil(total / pageSize));

export function Pager({ page, pageSize, total, onPage }) {
  const { t, num } = useI18n();
  const pages = pageCount(total, pageSize);
  if (total <= pageSize) return null;
  return (
    <nav className="flex items-center justify-between gap-3 px-4 py-3 fs-13 text-slate-600" aria-label={t('common.page')}>
      <span data-testid="pager-text">
        {t('common.page')} <Num>{num(page)}</Num> {t('common.of')} <Num>{num(pages)}</Num> · <Num>{num(total)}</Num>
      </span>
      <div className="flex gap-2">
        <button type="button" className="btn btn-ghost h-9" disabled={page <= 1} onClick={() => onPage(page - 1)}>{t('common.prev')}</button>
        <button type="button" className="btn btn-ghost h-9" disabled={page >= pages} onClick={() => onPage(page + 1)}>{t('common.next')}</button>
      </div>
    </nav>
  );
}
