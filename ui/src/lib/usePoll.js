import { useEffect, useRef } from 'react';

// Calls `fn` now and every `ms` while mounted. Failures are the caller's to
// swallow; a reply that arrives after unmounting is dropped by the caller's
// `alive` check.
export function usePoll(fn, ms, enabled = true) {
  const saved = useRef(fn);
  saved.current = fn;
  useEffect(() => {
    if (!enabled) return undefined;
    const alive = { current: true };
    const run = () => saved.current(alive);
    run();
    const id = setInterval(run, ms);
    return () => {
      alive.current = false;
      clearInterval(id);
    };
  }, [ms, enabled]);
}
