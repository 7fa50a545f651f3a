// The search field of the list screens: a magnifier and the "q" input.
// onEnter (optional) hears Enter with the text, outside an IME composition.
import { Search } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';

export function SearchBox({ value, onChange, onEnter, className = '' }) {
  const { t } = useI18n();
  return (
    <label className={`relative block ${className}`}>
      <Search size={16} className="pointer-events-none absolute start-3 top-1/2 -translate-y-1/2 text-slate-400" />
      <input
        type="search"
        name="q"
        className="input ps-9"
        placeholder={t('common.search')}
        aria-label={t('common.search')}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={(e) => {
          if (onEnter && e.key === 'Enter' && !e.nativeEvent.isComposing) onEnter(e.currentTarget.value);
        }}
      />
    </label>
  );
}
