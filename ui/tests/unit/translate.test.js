import { describe, expect, it } from 'vitest';
import { translate } from '../../src/lib/translate.js';

const dicts = {
  fr: { common: { save: 'Enregistrer', minutesAgo: 'il y a {n} min', both: '{a} et {a}' }, only: { fr: 'seulement' } },
  ar: { common: { save: 'حفظ' } },
};

describe('translate', () => {
  it.each([
    ['ar', 'common.save', undefined, 'حفظ'],
    ['ar', 'only.fr', undefined, 'seulement'],
    ['ar', 'missing.key', undefined, 'missing.key'],
    ['fr', 'common', undefined, 'common'],
    ['fr', 'common.save.deeper', undefined, 'common.save.deeper'],
    ['fr', 'common.minutesAgo', { n: 5 }, 'il y a 5 min'],
    ['fr', 'common.both', { a: 'x' }, 'x et {a}'],
    ['fr', 'common.minutesAgo', { n: '$&' }, 'il y a $& min'],
    ['fr', 'toString', undefined, 'toString'],
  ])('%s %s', (lang, key, values, want) => {
    expect(translate(dicts, lang, key, values)).toBe(want);
  });
});
