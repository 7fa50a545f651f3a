import { Lock, Store } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { PAGES } from './pages.js';
import { useSyncState } from './SyncStateContext.jsx';
import { TOKEN_REPLACED, syncView } from './syncRules.js';

// Where the data go, as they go: "sent to your account" only while this PC
// is connected to one and it accepts them. Every line but the sending ones
// leads to the account card, where the staff can act.
const LINES = {
  local: { dot: 'bg-slate-300', key: 'sync.local', toCard: true },
  online: { dot: 'bg-green-500', key: 'cloud.lineSent', sub: 'common.online' },
  offline: { dot: 'bg-amber-500', key: 'cloud.lineWaiting', sub: 'common.offline' },
  refused: { dot: 'bg-red-500', key: 'cloud.lineRefused', toCard: true },
};

function ConnectionLine({ onNavigate }) {
  const { t } = useI18n();
  const state = useSyncState();
  const { line } = syncView(state);
  // Nothing is claimed before the first reply.
  if (!line) return null;
  const { dot, key, sub, toCard } = LINES[line];
  const replaced = line === 'refused' && state?.error === TOKEN_REPLACED;
  const inside = (
    <>
      <span className={`size-2 shrink-0 rounded-full ${dot}`} />
      <span>{t(replaced ? 'cloud.lineReplaced' : key)}</span>
      {sub && <span className="text-slate-400">{' · '}{t(sub)}</span>}
    </>
  );
  const look = 'flex flex-wrap items-center gap-x-1.5 fs-12 text-slate-500';
  if (!toCard) return <span className={look} data-testid="connection" data-line={line}>{inside}</span>;
  return (
    <a
      href="#/parametres"
      className={`${look} hover:text-brand hover:underline`}
      data-testid="connection"
      data-line={line}
      title={t('cloud.openCard')}
      onClick={(e) => { e.preventDefault(); onNavigate?.('parametres'); }}
    >
      {inside}
    </a>
  );
}

export function Sidebar({ page, onNavigate, storeName, pinEnabled, onLock }) {
  const { t } = useI18n();
  return (
    <div className="flex h-full w-[260px] flex-col border-e border-slate-200/70 bg-white">
      <div className="px-5 pt-5 pb-4">
        <img src="/logo-light.svg" alt="Norvane Software" className="h-11" />
      </div>
      <div className="mx-4 mb-4 flex items-center gap-3 rounded-2xl bg-page p-3">
        <span className="flex size-10 items-center justify-center rounded-xl bg-white text-brand shadow-card"><Store size={20} /></span>
        <div className="min-w-0">
          <div className="fs-11 font-medium uppercase tracking-wide text-slate-400">{t('store.myStore')}</div>
          {/* The name is the shop's own text, often Latin: it runs, and is cut, in its own direction. */}
          <div dir="auto" className="truncate fs-14 font-bold text-ink" data-testid="store-name">{storeName || 'Norvane Software'}</div>
          <ConnectionLine onNavigate={onNavigate} />
        </div>
      </div>
      <nav className="flex flex-col gap-1 px-3">
        {PAGES.map(({ id, key, icon: Icon }) => (
          <a
            key={id}
            href={`#/${id}`}
            onClick={(e) => { e.preventDefault(); onNavigate(id); }}
            aria-current={page === id ? 'page' : undefined}
            className={`flex items-center gap-3 rounded-xl px-3.5 h-11 fs-14 font-semibold transition-colors ${
              page === id
                ? 'bg-gradient-to-r from-brand to-brand-dark text-white shadow-glow rtl:bg-gradient-to-l'
                : 'text-slate-600 hover:bg-slate-50 hover:text-ink'}`}
          >
            <Icon size={19} />
            {t(key)}
          </a>
        ))}
      </nav>
      {pinEnabled && (
        <div className="px-3 pt-3">
          <button type="button" className="btn btn-ghost w-full" onClick={onLock} data-testid="lock-now">
            <Lock size={16} />
            {t('soft.lockNow')}
          </button>
        </div>
      )}
      <div className="mt-auto flex items-center gap-2.5 border-t border-slate-100 px-5 py-4">
        <img src="/norvane-mark.svg" alt="" className="size-7" />
        <bdi dir="ltr" className="fs-13 font-semibold text-slate-600">Norvane Software</bdi>
      </div>
    </div>
  );
}
