import { useState } from 'react';
import { publicRequest } from '../lib/api.js';
import { usePoll } from './usePoll.js';

export const SYNC_POLL_MS = 8000;

// Each caller polls the sync state on its own timer; failed polls change nothing.
export function useSyncState() {
  const [state, setState] = useState(null);
  usePoll(async (alive) => {
    try {
      const s = await publicRequest('/sync/state');
      if (alive.current && s && typeof s === 'object') setState(s);
    } catch {
      // The banner keeps what it showed.
    }
  }, SYNC_POLL_MS);
  return state;
}
