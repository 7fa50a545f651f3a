// Runs every *.e2e.mjs file and prints the one summary line the test script reads.
import { run } from 'node:test';
import { spec } from 'node:test/reporters';
import { readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const only = process.argv.slice(2);
const files = readdirSync(here)
  .filter((f) => f.endsWith('.e2e.mjs') && (only.length === 0 || only.some((o) => f.includes(o))))
  .map((f) => join(here, f));

let passed = 0;
let failed = 0;
const stream = run({ files, concurrency: 2, timeout: 180000 });
stream.on('test:pass', (e) => { if (e.details?.type !== 'suite') passed += 1; });
stream.on('test:fail', (e) => { if (e.details?.type !== 'suite') failed += 1; });
stream.compose(spec).pipe(process.stdout);
stream.on('end', () => {
  console.log(`e2e: ${passed} passed, ${failed} failed`);
  process.exitCode = failed === 0 && passed > 0 ? 0 : 1;
});
