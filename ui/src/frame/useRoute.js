import { useCallback, useEffect, useState } from 'react';
import { pageFromHash } from './pages.js';

// The current page follows the address fragment, however it changes.
export function useRoute() {
  const [page, setPage] = useState(() => pageFromHash(window.location.hash));
  useEffect(() => {
    const onHash = () => setPage(pageFromHash(window.location.hash));
    window.addEventListener('hashchange', onHash);
    return () => window.removeEventListener('hashchange', onHash);
  }, []);
  const go = useCallback((id) => {
    window.location.hash = `#/${id}`;
    setPage(pageFromHash(`#/${id}`));
  }, []);
  return [page, go];
}
