import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { STATUSES, STATUS_GROUPS } from '../../src/lib/statuses.js';

const SOURCE = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'src', 'lib', 'statuses.js'), 'utf8');

describe('STATUS_GROUPS', () => {
  it.each(Object.entries(STATUS_GROUPS))('%s holds known statuses, in workflow order, once each', (_, group) => {
    expect(group.length).toBeGreaterThan(0);
    expect(group.every((s) => STATUSES.includes(s))).toBe(true);
    expect([...group].sort((a, b) => STATUSES.indexOf(a) - STATUSES.indexOf(b))).toEqual(group);
    expect(new Set(group).size).toBe(group.length);
  });

  it('keeps every open status in the workshop', () => {
    expect(STATUS_GROUPS.open.every((s) => STATUS_GROUPS.workshop.includes(s))).toBe(true);
  });

  // The server's test reads the groups from the file's text, one line each.
  it('is written one group a line, as the server reads it', () => {
    const lines = [...SOURCE.matchAll(/^ {2}(\w+): \[((?:'[A-Z_]+'(?:, )?)*)\],$/gm)];
    const read = Object.fromEntries(lines.map(([, name, list]) => [name, list.split(', ').map((s) => s.slice(1, -1))]));
    expect(read).toEqual(STATUS_GROUPS);
  });
});
