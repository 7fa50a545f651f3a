// The frame's "find a repair" field, on every page: Ctrl+K or F2 puts the
// cursor in it from anywhere (except behind an open dialog or drawer, which
// keeps the keyboard). Enter looks up the reference in it, typed or scanned,
// in any of the forms scanDecode.js reads; the repair opens in a drawer of
// its own and the field empties. Text that is no reference is left as typed
// and a note says what the field takes. onRepairsChanged (optional) hears,
// once the drawer closes, that the repair was changed or deleted in it.
import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useI18n } from '../lib/i18n.js';
import { notify } from '../widgets/notify.jsx';
import { SearchBox } from '../widgets/SearchBox.jsx';
import { RepairDrawer } from '../repairs/drawer/index.js';
import { openScanned } from '../repairs/scan/index.js';

export const isFindShortcut = (e) => e.key === 'F2' || ((e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === 'k');

export function HeaderSearch({ onRepairsChanged }) {
  const { t } = useI18n();
  const [text, setText] = useState('');
  const [openId, setOpenId] = useState(null);
  const input = useRef(null);
  const changed = useRef(false);

  useEffect(() => {
    const onKey = (e) => {
      if (!isFindShortcut(e) || document.querySelector('[aria-modal="true"]')) return;
      e.preventDefault();
      input.current?.focus();
      input.current?.select();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const close = () => {
    setOpenId(null);
    if (changed.current) onRepairsChanged?.();
    changed.current = false;
  };
  const find = (value) => openScanned(value, { open: setOpenId, clear: () => setText('') });
  const onEnter = (value) => {
    if (!find(value) && value.trim()) notify(t('scan.notReference'), 'err');
  };
  return (
    <div data-testid="header-search" className="w-56 max-w-[40vw] md:w-72">
      <SearchBox
        name="find"
        value={text}
        onChange={setText}
        onScan={find}
        onEnter={onEnter}
        placeholder={t('scan.findPh')}
        inputRef={input}
      />
      {/* Above the page, not inside the header's layer. */}
      {createPortal(
        <RepairDrawer id={openId} onClose={close} onChange={() => { changed.current = true; }} onDeleted={() => { changed.current = true; }} />,
        document.body,
      )}
    </div>
  );
}
