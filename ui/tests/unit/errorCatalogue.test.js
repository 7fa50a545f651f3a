// Every error code the program answers (src/base/error_codes.def) has its
// French and Arabic text, so that no refusal reaches the user as the
// generic "an error occurred".
import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import fr from '../../src/i18n/fr.js';
import ar from '../../src/i18n/ar.js';

const catalogue = readFileSync(join(import.meta.dirname, '../../../src/base/error_codes.def'), 'utf8');
const codes = [...catalogue.matchAll(/^NORVANE_ERROR\((\w+), (\d+)\)$/gm)].map((m) => m[1]);

describe('error catalogue', () => {
  it('is read from the C++ list', () => {
    expect(codes).toContain('REPAIR_NOT_FOUND');
    const entries = catalogue.split('\n').filter((l) => l.trim() !== '' && !l.startsWith('//'));
    expect(entries).toHaveLength(codes.length);
  });

  it.each([['fr', fr], ['ar', ar]])('has a %s text for every code', (_, dictionary) => {
    const missing = codes.filter((code) => typeof dictionary.errors[code] !== 'string' || dictionary.errors[code].trim() === '');
    expect(missing).toEqual([]);
  });
});
