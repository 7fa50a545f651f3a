import { describe, expect, it } from 'vitest';
import { SCAN_GAP_MS, createKeyBurst } from '../../src/widgets/keyBurst.js';

// Types each [character, time] in order, then Enter at `enterAt`.
function burstOf(keys, enterAt) {
  const burst = createKeyBurst();
  for (const [c, at] of keys) burst.type(c, at);
  return burst.enter(enterAt);
}

const steady = (text, start, step) => [...text].map((c, i) => [c, start + i * step]);

describe('createKeyBurst', () => {
  it.each([
    ['a scanner, 4 ms a key', steady('TR-0034', 1000, 4), 1030, 'TR-0034'],
    ['a scanner at the longest gap', steady('TR-0034', 1000, SCAN_GAP_MS), 1000 + 7 * SCAN_GAP_MS, 'TR-0034'],
    ['a scanner with AZERTY characters', steady('TR)àà"\'', 0, 3), 25, 'TR)àà"\''],
    ['two digits typed at once', steady('34', 0, 5), 12, '34'],
    ['a long reference whose prefix holds dashes', steady('TR-2024-0034', 0, 3), 40, 'TR-2024-0034'],
    ['keys stamped at the same moment', steady('TR-0034', 500, 0), 500, 'TR-0034'],
    // An input event is stamped when the page handles it, the next key when it was pressed.
    ['a stamp a little before the one before it', [['T', 10], ['R', 8], ['-', 12], ['3', 15]], 18, 'TR-3'],
    ['a person, 120 ms a key', steady('TR-0034', 1000, 120), 1000 + 7 * 120, ''],
    ['one key too slow in the middle', [['T', 0], ['R', 5], ['-', 10 + SCAN_GAP_MS + 1], ['0', 70]], 75, '-0'],
    ['one key too slow before the last', [...steady('TR-003', 0, 4), ['4', 20 + SCAN_GAP_MS + 1]], 24 + SCAN_GAP_MS, ''],
    ['Enter at the longest gap', steady('TR-0034', 0, 4), 24 + SCAN_GAP_MS, 'TR-0034'],
    ['a scan, then Enter a moment later', steady('TR-0034', 0, 4), 24 + SCAN_GAP_MS + 1, ''],
    ['a single key', [['5', 0]], 3, ''],
    ['nothing typed', [], 3, ''],
    ['typed by hand, then scanned', [...steady('iph', 0, 150), ...steady('TR-0034', 2000, 4)], 2030, 'TR-0034'],
  ])('%s', (_, keys, enterAt, want) => expect(burstOf(keys, enterAt)).toBe(want));

  it('starts empty after an Enter and after a reset', () => {
    const burst = createKeyBurst();
    for (const [c, at] of steady('TR-0034', 0, 4)) burst.type(c, at);
    expect(burst.enter(30)).toBe('TR-0034');
    expect(burst.enter(32)).toBe('');
    for (const [c, at] of steady('TR-0035', 100, 4)) burst.type(c, at);
    burst.reset();
    burst.type('6', 130);
    expect(burst.enter(132)).toBe('');
  });
});
