import { afterEach, describe, expect, it } from 'vitest';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { dictionaries, setLang, t, money, getLang, LANG_STORAGE_KEY } from '../../src/lib/i18n.js';

function leaves(node, prefix = '') {
  return Object.entries(node).flatMap(([k, v]) => (typeof v === 'string' ? [`${prefix}${k}`] : leaves(v, `${prefix}${k}.`)));
}

describe('dictionaries', () => {
  it('hold the same keys in both languages, each with a text', () => {
    const fr = leaves(dictionaries.fr).sort();
    const ar = leaves(dictionaries.ar).sort();
    expect(ar).toEqual(fr);
    const walk = (d, key) => key.split('.').reduce((n, p) => n[p], d);
    for (const key of fr) {
      expect(walk(dictionaries.fr, key).trim(), key).not.toBe('');
      expect(walk(dictionaries.ar, key).trim(), key).not.toBe('');
    }
  });

  it('hold every key the interface names', () => {
    const src = join(import.meta.dirname, '../../src');
    const files = readdirSync(src, { recursive: true }).filter((f) => /\.(jsx?|mjs)$/.test(f) && !f.startsWith('i18n'));
    const known = new Set(leaves(dictionaries.fr));
    const missing = [];
    for (const f of files) {
      const text = readFileSync(join(src, f), 'utf8');
      for (const [, key] of text.matchAll(/\bt\(\s*'([a-z]\w*\.[\w.]+)'/gi)) {
        if (!known.has(key)) missing.push(`${f}: ${key}`);
      }
    }
    expect(missing).toEqual([]);
  });

  it('keep the placeholders of each text in both languages', () => {
    for (const key of leaves(dictionaries.fr)) {
      const names = (text) => (text.match(/\{\w+\}/g) ?? []).sort();
      const walk = (d) => key.split('.').reduce((n, p) => n[p], d);
      expect(names(walk(dictionaries.ar)), key).toEqual(names(walk(dictionaries.fr)));
    }
  });
});

describe('language', () => {
  afterEach(() => setLang('fr'));
  it('switching sets the document language, direction and stored choice', () => {
    setLang('ar');
    expect(getLang()).toBe('ar');
    expect(document.documentElement.dir).toBe('rtl');
    expect(document.documentElement.lang).toBe('ar');
    expect(localStorage.getItem(LANG_STORAGE_KEY)).toBe('ar');
    expect(t('common.save')).toBe('حفظ');
    expect(money(1500)).toBe('1\u00A0500 د.ج');
    setLang('fr');
    expect(document.documentElement.dir).toBe('ltr');
    expect(localStorage.getItem(LANG_STORAGE_KEY)).toBe('fr');
  });

  it('ignores languages it does not have', () => {
    setLang('en');
    expect(getLang()).toBe('fr');
  });

  it('quoted texts are exact', () => {
    expect(t('common.minutesAgo', { n: 5 })).toBe('il y a 5 min');
    expect(t('status.DEPOSITED')).toBe('Déposé');
    setLang('ar');
    expect(t('common.minutesAgo', { n: 5 })).toBe('منذ 5 د');
    expect(t('periods.last30')).toBe('آخر 30 يوماً');
  });
});
