import { useState } from 'react';
import { useI18n } from '../lib/i18n.js';
import { PAGES } from './pages.js';
import { Sidebar } from './Sidebar.jsx';
import { Header } from './Header.jsx';
import { SyncBanner } from './SyncBanner.jsx';
import { SyncStateProvider } from './SyncStateContext.jsx';
import { PageView } from '../pages/index.js';

export function AppFrame({ page, onNavigate, status, onLock }) {
  const { t } = useI18n();
  const [menuOpen, setMenuOpen] = useState(false);
  // Bumped when a repair opened from the header's field was changed: the page
  // under it starts again, so its lists and figures show the change.
  const [pageRound, setPageRound] = useState(0);
  const entry = PAGES.find((p) => p.id === page) ?? PAGES[0];
  const sidebar = (
    <Sidebar
      page={page}
      onNavigate={(id) => { setMenuOpen(false); onNavigate(id); }}
      storeName={status?.storeName ?? ''}
      pinEnabled={Boolean(status?.pinEnabled)}
      onLock={onLock}
    />
  );
  return (
    <SyncStateProvider>
    <div className="flex min-h-full">
      <aside className="no-print sticky top-0 hidden h-screen shrink-0 lg:block">{sidebar}</aside>
      {menuOpen && (
        <div className="no-print fixed inset-0 z-40 bg-slate-900/40 lg:hidden" onMouseDown={(e) => { if (e.target === e.currentTarget) setMenuOpen(false); }}>
          <div className="h-full w-[260px] shadow-pop">{sidebar}</div>
        </div>
      )}
      <div className="flex min-w-0 flex-1 flex-col">
        <Header title={t(entry.key)} onMenu={() => setMenuOpen(true)} onRepairsChanged={() => setPageRound((n) => n + 1)} />
        <SyncBanner />
        <main className="flex-1 p-4 md:p-6">
          <PageView key={`${page}:${pageRound}`} page={page} status={status} />
        </main>
      </div>
    </div>
    </SyncStateProvider>
  );
}
