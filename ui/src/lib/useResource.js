// Loads a path through the API client and keeps the reply for a screen. Only
// the most recent load may set data, error or the loading flag, so a slow
// earlier reply never overwrites a newer one; old data stays while loading.
// With { keep: false } a new path or query drops the data and error it had
// (it names another thing, not another view of the same); a reload keeps them.
// A null path loads nothing.
import { useCallback, useEffect, useRef, useState } from 'react';
import { apiRequest } from './api.js';

export function useResource(path, query, { keep = true } = {}) {
  const [data, setData] = useState(undefined);
  const [error, setError] = useState(null);
  const [loading, setLoading] = useState(Boolean(path));
  const [tick, setTick] = useState(0);
  const sequence = useRef(0);
  const queryKey = JSON.stringify(query ?? null);

  // Declared before the load, so the drop runs first and a late reply for
  // the old path cannot land after it.
  useEffect(() => {
    if (keep) return;
    sequence.current += 1;
    setData(undefined);
    setError(null);
  }, [path, queryKey, keep]);

  useEffect(() => {
    if (!path) return undefined;
    const mine = ++sequence.current;
    setLoading(true);
    apiRequest(path, { query: JSON.parse(queryKey) ?? undefined }).then(
      (value) => {
        if (mine !== sequence.current) return;
        setData(value);
        setError(null);
        setLoading(false);
      },
      (err) => {
        if (mine !== sequence.current) return;
        setError(err?.message ?? String(err));
        setLoading(false);
      },
    );
    return undefined;
  }, [path, queryKey, tick]);

  // A screen that goes away must not be updated by its last reply.
  useEffect(() => () => { sequence.current += 1; }, []);

  const reload = useCallback(() => setTick((n) => n + 1), []);
  return { data, error, loading, reload, setData };
}
