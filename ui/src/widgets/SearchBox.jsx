// The search field of the list screens: a magnifier and the "q" input.
// onEnter (optional) hears Enter with the text, outside an IME composition.
// onScan (optional) hears what a barcode scanner typed (see keyBurst.js)
// when Enter ends it, before onEnter: it answers true when it took the text,
// and onEnter then hears nothing; false lets the Enter through as typed.
// name, placeholder and inputRef serve a field other than the lists' search.
import { useRef } from 'react';
import { Search } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { createKeyBurst } from './keyBurst.js';

// Keys that type nothing and leave a scanner's burst going (a scanner holds
// Shift for capitals; a dead key is followed by the character it makes).
const SILENT_KEYS = new Set(['Shift', 'CapsLock', 'AltGraph', 'Dead', 'Unidentified']);

export function SearchBox({
  value, onChange, onEnter, onScan, name = 'q', placeholder, inputRef, className = '',
}) {
  const { t } = useI18n();
  const burst = useRef(null);
  burst.current ??= createKeyBurst();
  // The character of the last key press, until its input event arrives: a
  // character comes as both, or (typed by a program) as the input alone.
  const pressed = useRef('');
  const text = placeholder ?? t('common.search');

  const onKeyDown = (e) => {
    const { key, timeStamp } = e.nativeEvent;
    if (key === 'Enter' && !e.nativeEvent.isComposing) {
      const scanned = burst.current.enter(timeStamp);
      pressed.current = '';
      if (scanned && onScan?.(scanned)) {
        e.preventDefault();
        return;
      }
      onEnter?.(e.currentTarget.value);
      return;
    }
    if (key.length === 1 && [...key].length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey) {
      burst.current.type(key, timeStamp);
      pressed.current = key;
    } else if (!SILENT_KEYS.has(key)) {
      burst.current.reset();
      pressed.current = '';
    }
  };
  const onInput = (e) => {
    const { inputType, data, timeStamp } = e.nativeEvent;
    if (inputType === 'insertText' && data) {
      if (data !== pressed.current) burst.current.type(data, timeStamp);
    } else if (inputType !== 'insertCompositionText') {
      // Pasted, deleted, dropped: whatever the burst held is no longer what was typed.
      burst.current.reset();
    }
    pressed.current = '';
  };

  return (
    <label className={`relative block ${className}`}>
      <Search size={16} className="pointer-events-none absolute start-3 top-1/2 -translate-y-1/2 text-slate-400" />
      <input
        ref={inputRef}
        type="search"
        name={name}
        className="input ps-9"
        placeholder={text}
        aria-label={text}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={onKeyDown}
        onInput={onInput}
      />
    </label>
  );
}
