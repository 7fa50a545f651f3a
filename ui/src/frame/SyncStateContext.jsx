// The cloud worker's state, polled once for the whole frame: the sidebar's
// connection line and the banner read the same reply.
import { createContext, useContext, useState } from 'react';
import { publicRequest } from '../lib/api.js';
import { usePoll } from '../lib/usePoll.js';

export const SYNC_POLL_MS = 8000;

const SyncStateContext = createContext(null);

export function SyncStateProvider({ children }) {
  const [state, setState] = useState(null);
  usePoll(async (alive) => {
    try {
      const s = await publicRequest('/sync/state');
      if (alive.current && s && typeof s === 'object') setState(s);
    } catch {
      // A failed poll keeps what was shown.
    }
  }, SYNC_POLL_MS);
  return <SyncStateContext.Provider value={state}>{children}</SyncStateContext.Provider>;
}

// null until the first reply.
export const useSyncState = () => useContext(SyncStateContext);
