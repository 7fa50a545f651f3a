import { Menu } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { HeaderSearch } from './HeaderSearch.jsx';

export function LanguageSwitch() {
  const { lang, setLang } = useI18n();
  const button = (code, label) => (
    <button
      type="button"
      onClick={() => setLang(code)}
      aria-pressed={lang === code}
      lang={code}
      className={`h-8 min-w-9 rounded-lg px-2 fs-13 font-bold transition-colors ${
        lang === code ? 'bg-brand text-white' : 'text-slate-500 hover:bg-slate-100'}`}
    >
      {label}
    </button>
  );
  return (
    <div className="flex items-center gap-1 rounded-xl border border-slate-200 bg-white p-1" data-testid="lang-switch">
      {button('fr', 'FR')}
      {button('ar', 'ع')}
    </div>
  );
}

// onRepairsChanged: a repair opened from the header's field was changed.
export function Header({ title, onMenu, onRepairsChanged }) {
  const { t } = useI18n();
  return (
    <header className="no-print sticky top-0 z-20 flex h-14 items-center gap-3 border-b border-slate-200/70 bg-page px-6 lg:h-12">
      <button type="button" className="rounded-lg p-2 text-slate-600 hover:bg-white lg:hidden" onClick={onMenu} aria-label={t('nav.menu')}>
        <Menu size={22} />
      </button>
      {/* Beside the sidebar each page's own heading names it; the bar names it only when the sidebar is folded away. */}
      <h2 className="text-lg font-bold text-ink lg:hidden" data-testid="page-title">{title}</h2>
      <div className="ms-auto flex items-center gap-3">
        <HeaderSearch onRepairsChanged={onRepairsChanged} />
        <LanguageSwitch />
      </div>
    </header>
  );
}
