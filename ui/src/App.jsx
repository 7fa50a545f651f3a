import { useCallback, useEffect, useRef, useState } from 'react';
import { lockSession, onPinRequired, publicRequest } from './lib/api.js';
import { useI18n } from './lib/i18n.js';
import { Toaster } from './widgets/notify.jsx';
import { Spinner } from './widgets/Spinner.jsx';
import { usePoll } from './lib/usePoll.js';
import { AppFrame, LockScreen, WelcomeFlow, useRoute } from './frame/index.js';
import { CustomerPage } from './customers/index.js';
import { StatusContext } from './shared/StatusContext.js';
import { CustomerPanelContext } from './shared/CustomerPanel.js';

export const STATUS_POLL_MS = 20000;

export function App() {
  useI18n();
  const [status, setStatus] = useState(null);
  const [locked, setLocked] = useState(false);
  const [page, go] = useRoute();
  const seenFirst = useRef(false);

  // The server shuts the session as well, so the lock is not the screen's
  // alone: a page load with a PIN set and "lock now" both lock it there.
  const lock = useCallback(() => {
    setLocked(true);
    lockSession();
  }, []);
  // A call the server refused for want of the PIN (another program set
  // one, say): the lock screen, and after it the same page again.
  useEffect(() => onPinRequired(() => setLocked(true)), []);

  const loadStatus = useCallback(async (alive = { current: true }) => {
    let s;
    try {
      s = await publicRequest('/status');
    } catch {
      return; // Polls change nothing when they fail.
    }
    if (!alive.current || !s || typeof s !== 'object') return;
    setStatus(s);
    if (!seenFirst.current) {
      seenFirst.current = true;
      if (s.pinEnabled) lock();
    }
  }, [lock]);
  usePoll(loadStatus, STATUS_POLL_MS);

  let body;
  if (!status) {
    body = <div className="flex min-h-full items-center justify-center" data-testid="loading"><Spinner size={36} /></div>;
  } else if (locked) {
    body = <LockScreen onUnlock={() => setLocked(false)} />;
  } else if (!status.guideSeen) {
    body = <WelcomeFlow onDone={() => loadStatus()} />;
  } else {
    body = <AppFrame page={page} onNavigate={go} status={status} onLock={lock} />;
  }
  return (
    <StatusContext.Provider value={{ status, reloadStatus: loadStatus }}>
      <CustomerPanelContext.Provider value={CustomerPage}>
        {body}
      </CustomerPanelContext.Provider>
      <Toaster />
    </StatusContext.Provider>
  );
}
