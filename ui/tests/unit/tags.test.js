import { describe, expect, it } from 'vitest';
import { addTag, cleanTag } from '../../src/lib/tags.js';

describe('list entries', () => {
  it.each([
    ['trimmed and collapsed', [], '  iPhone   11 ', 100, ['iPhone 11']],
    ['empty refused', ['a'], '   ', 100, ['a']],
    ['same ignoring case refused', ['iPhone 11'], 'IPHONE 11', 100, ['iPhone 11']],
    ['full list refused', ['a', 'b'], 'c', 2, ['a', 'b']],
    ['added at the end', ['a'], 'b', 100, ['a', 'b']],
    ['default maximum 100', Array.from({ length: 100 }, (_, i) => `m${i}`), 'new', undefined, Array.from({ length: 100 }, (_, i) => `m${i}`)],
  ])('%s', (_, list, text, max, want) => {
    expect(addTag(list, text, max)).toEqual(want);
  });

  it('cuts to 60 characters without splitting one', () => {
    expect(cleanTag('x'.repeat(70))).toBe('x'.repeat(60));
    const emoji = `${'a'.repeat(59)}📱b`;
    expect(cleanTag(emoji)).toBe(`${'a'.repeat(59)}📱`);
  });

  it('an accepted entry returns a new list, a refused one the same list', () => {
    const list = ['a'];
    expect(addTag(list, 'A')).toBe(list);
    expect(addTag(list, 'b')).not.toBe(list);
  });
});
