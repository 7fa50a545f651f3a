// The rule by which a list editor accepts a typed entry.
export const TAG_MAX_LENGTH = 60;

export function cleanTag(text) {
  // Cut by characters, not UTF-16 units, so no half character is kept.
  const one = String(text ?? '').trim().replace(/\s+/g, ' ');
  return Array.from(one).slice(0, TAG_MAX_LENGTH).join('').trimEnd();
}

// The list with `text` added, or the same list when the entry is refused.
export function addTag(list, text, maximum = 100) {
  const entry = cleanTag(text);
  if (!entry || list.length >= maximum) return list;
  const lower = entry.toLocaleLowerCase();
  if (list.some((e) => e.toLocaleLowerCase() === lower)) return list;
  return [...list, entry];
}
