import { describe, expect, it, vi } from 'vitest';

// The stored choice is read when the module loads, so each case loads it fresh.
describe('starting language', () => {
  it.each([
    ['ar', 'ar', 'rtl'],
    ['fr', 'fr', 'ltr'],
    ['en', 'fr', 'ltr'],
    [null, 'fr', 'ltr'],
  ])('stored %s starts in %s', async (stored, lang, dir) => {
    vi.resetModules();
    localStorage.clear();
    if (stored !== null) localStorage.setItem('norvane.lang', stored);
    const i18n = await import('../../src/lib/i18n.js');
    expect(i18n.getLang()).toBe(lang);
    expect(document.documentElement.dir).toBe(dir);
    localStorage.clear();
  });
});
