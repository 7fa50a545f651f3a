import { act } from '@testing-library/react';
import { vi } from 'vitest';

// Fake timers that still move with the real clock, so the library's waits and
// a user's typing go on as usual, while passes(ms) runs every timer due in
// the next `ms` at once: whatever a debounce would still send has been sent
// (and rendered) when it returns. Stopped by vi.useRealTimers().
export const startClock = () => vi.useFakeTimers({
  shouldAdvanceTime: true,
  toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'],
});

export const passes = (ms) => act(() => vi.advanceTimersByTimeAsync(ms));
