import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook, waitFor } from '@testing-library/react';
import { useResource } from '../../src/lib/useResource.js';
import { stubApi } from './support/fakeApi.js';

function deferredFetch() {
  const pending = [];
  stubApi((method, path) => new Promise((resolve) => pending.push({ url: `/api${path}`, resolve })));
  const answer = (i, body, status = 200) => pending[i].resolve([status, body]);
  return { pending, answer };
}

describe('resource loader', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('keeps the newest reply when an older one arrives last', async () => {
    const { pending, answer } = deferredFetch();
    const { result, rerender } = renderHook(({ q }) => useResource('/repairs', { q }), { initialProps: { q: 'a' } });
    rerender({ q: 'b' });
    await waitFor(() => expect(pending).toHaveLength(2));
    await act(async () => answer(1, { which: 'second' }));
    await waitFor(() => expect(result.current.data).toEqual({ which: 'second' }));
    expect(result.current.loading).toBe(false);
    await act(async () => answer(0, { which: 'first' }));
    await new Promise((r) => setTimeout(r, 10));
    expect(result.current.data).toEqual({ which: 'second' });
  });

  it('two reloads: only the last reply counts and old data stays while loading', async () => {
    const { pending, answer } = deferredFetch();
    const { result } = renderHook(() => useResource('/x'));
    await act(async () => answer(0, { n: 0 }));
    await waitFor(() => expect(result.current.data).toEqual({ n: 0 }));
    act(() => result.current.reload());
    act(() => result.current.reload());
    await waitFor(() => expect(pending).toHaveLength(3));
    expect(result.current.loading).toBe(true);
    expect(result.current.data).toEqual({ n: 0 });
    await act(async () => answer(2, { n: 2 }));
    await act(async () => answer(1, { n: 1 }));
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current.data).toEqual({ n: 2 });
  });

  it('reloads only when the query changes as JSON text', async () => {
    const { pending, answer } = deferredFetch();
    const { rerender } = renderHook(({ q }) => useResource('/x', q), { initialProps: { q: { a: 1 } } });
    rerender({ q: { a: 1 } });
    rerender({ q: { a: 1 } });
    await new Promise((r) => setTimeout(r, 10));
    expect(pending).toHaveLength(1);
    rerender({ q: { a: 2 } });
    await waitFor(() => expect(pending).toHaveLength(2));
    expect(pending[1].url).toBe('/api/x?a=2');
    await act(async () => { answer(0, {}); answer(1, {}); });
  });

  it('loads nothing without a path and exposes the error message', async () => {
    const { pending, answer } = deferredFetch();
    const none = renderHook(() => useResource(null));
    expect(none.result.current.loading).toBe(false);
    expect(pending).toHaveLength(0);
    const { result } = renderHook(() => useResource('/x'));
    await act(async () => answer(0, { message: 'REPAIR_NOT_FOUND' }, 404));
    await waitFor(() => expect(result.current.error).toBe('REPAIR_NOT_FOUND'));
  });

  it('setData replaces the data locally', async () => {
    const { answer } = deferredFetch();
    const { result } = renderHook(() => useResource('/x'));
    await act(async () => answer(0, { rows: [1] }));
    await waitFor(() => expect(result.current.data).toEqual({ rows: [1] }));
    act(() => result.current.setData({ rows: [2] }));
    expect(result.current.data).toEqual({ rows: [2] });
  });
  it.each([
    ['keeps', true, { n: 0 }],
    ['drops', false, undefined],
  ])('a new path %s the old data while it loads unless told otherwise', async (_, keep, during) => {
    const { pending, answer } = deferredFetch();
    const { result, rerender } = renderHook(({ path }) => useResource(path, undefined, { keep }), { initialProps: { path: '/a' } });
    await act(async () => answer(0, { n: 0 }));
    await waitFor(() => expect(result.current.data).toEqual({ n: 0 }));
    rerender({ path: '/b' });
    await waitFor(() => expect(pending).toHaveLength(2));
    expect(result.current.data).toEqual(during);
    await act(async () => answer(1, { n: 1 }));
    await waitFor(() => expect(result.current.data).toEqual({ n: 1 }));
    // A reload is the same thing again: its data stays either way.
    act(() => result.current.reload());
    await waitFor(() => expect(pending).toHaveLength(3));
    expect(result.current.data).toEqual({ n: 1 });
  });

  it('without keep, a path gone and back starts empty until its new reply', async () => {
    const { pending, answer } = deferredFetch();
    const { result, rerender } = renderHook(({ path }) => useResource(path, undefined, { keep: false }), { initialProps: { path: '/a' } });
    await act(async () => answer(0, { n: 0 }));
    await waitFor(() => expect(result.current.data).toEqual({ n: 0 }));
    rerender({ path: null });
    expect(result.current.data).toBeUndefined();
    rerender({ path: '/a' });
    await waitFor(() => expect(pending).toHaveLength(2));
    expect(result.current.data).toBeUndefined();
    await act(async () => answer(1, { n: 1 }));
    await waitFor(() => expect(result.current.data).toEqual({ n: 1 }));
  });
});
