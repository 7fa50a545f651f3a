// Dictionary lookup with the French dictionary as fallback and the key itself
// as the last resort.

function walk(dict, parts) {
  let node = dict;
  for (const p of parts) {
    if (node === null || typeof node !== 'object' || !Object.hasOwn(node, p)) return undefined;
    node = node[p];
  }
  return typeof node === 'string' ? node : undefined;
}

export function translate(dictionaries, lang, key, values) {
  const parts = String(key).split('.');
  let text = walk(dictionaries[lang], parts);
  if (text === undefined) text = walk(dictionaries.fr, parts);
  if (text === undefined) text = String(key);
  if (values) {
    for (const [name, value] of Object.entries(values)) {
      // A function replacement so "$" in a value is taken literally.
      text = text.replace(`{${name}}`, () => String(value));
    }
  }
  return text;
}
