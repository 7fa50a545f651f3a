// The interface's borders. Every folder under src/ is a feature (each folder
// under src/repairs/ is one of its own), except the library folders every
// feature may use freely (lib, widgets, i18n, shared), which import no
// feature. A feature is reached from outside only through its index.js, and
// no two features import each other, however long the way round; nor do two
// folders of src/ (the features of repairs/ counted as one).
// `node scripts/check-borders.mjs [SRC]` prints each fault and exits 1 on any;
// the unit tests run it too.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

export const LIBRARIES = ['lib', 'widgets', 'i18n', 'shared'];
// Folders whose subfolders are features in their own right.
const GROUPS = ['repairs'];

const SOURCE = /\.(js|jsx|mjs)$/;
// import ... from 'x', export ... from 'x', import 'x', import('x')
const SPECIFIER = /(?:\bfrom\s*|\bimport\s*\(\s*|\bimport\s+)(['"])([^'"\n]+)\1/g;

function walk(dir) {
  const out = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) out.push(...walk(path));
    else if (SOURCE.test(name)) out.push(path);
  }
  return out;
}

// The feature (or library) a file under src/ belongs to: "" for the files at
// the root (the entry point and the app), which count as a feature.
export function unitOf(rel) {
  const parts = rel.split('/');
  if (parts.length === 1) return '';
  if (GROUPS.includes(parts[0]) && parts.length > 2) return `${parts[0]}/${parts[1]}`;
  return parts[0];
}

const isLibrary = (unit) => LIBRARIES.includes(unit);

export function importsOf(text) {
  // Comments may quote an import; they are not one.
  const code = text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/(^|[^:'"`\\])\/\/.*$/gm, '$1');
  return [...code.matchAll(SPECIFIER)].map((m) => m[2]);
}

// Returns the faults found under `src`, each a line of text naming the file.
export function checkBorders(src) {
  const root = resolve(src);
  const faults = [];
  const edges = new Map(); // unit -> Map(unit -> first file seen importing it)
  const folders = new Map(); // the same between the folders of src/
  const link = (graph, from, to, rel) => {
    if (!graph.has(from)) graph.set(from, new Map());
    if (!graph.get(from).has(to)) graph.get(from).set(to, rel);
  };
  for (const file of walk(root)) {
    const rel = relative(root, file).split(sep).join('/');
    const from = unitOf(rel);
    if (GROUPS.includes(rel.split('/')[0]) && rel.split('/').length === 2) {
      faults.push(`${rel}: a file directly in ${rel.split('/')[0]}/ belongs to none of its features`);
    }
    for (const spec of importsOf(readFileSync(file, 'utf8'))) {
      if (!spec.startsWith('.')) continue;
      const target = relative(root, resolve(dirname(file), spec)).split(sep).join('/');
      if (target.startsWith('..')) {
        faults.push(`${rel}: imports ${spec}, outside src/`);
        continue;
      }
      const to = unitOf(target);
      if (to === from) continue;
      link(edges, from, to, rel);
      const [fromFolder, toFolder] = [from.split('/')[0], to.split('/')[0]];
      if (fromFolder !== toFolder) link(folders, fromFolder, toFolder, rel);
      if (isLibrary(from) && !isLibrary(to)) {
        faults.push(`${rel}: the library ${from}/ imports the feature ${to || 'root'} (${spec})`);
      } else if (!isLibrary(to) && target !== `${to}/index.js`) {
        faults.push(`${rel}: deep import ${spec}; another feature is reached through ${to}/index.js`);
      }
    }
  }
  faults.push(...cyclesOf(edges, 'cycle'));
  faults.push(...cyclesOf(folders, 'folder cycle'));
  return faults;
}

// Every cycle of the units' graph, each named once by the way round it.
function cyclesOf(edges, kind) {
  const faults = [];
  const seen = new Set();
  const state = new Map(); // unit -> 'open' | 'done'
  const path = [];
  const visit = (unit) => {
    state.set(unit, 'open');
    path.push(unit);
    for (const next of edges.get(unit)?.keys() ?? []) {
      if (state.get(next) === 'open') {
        const loop = path.slice(path.indexOf(next));
        const key = [...loop].sort().join(' ');
        if (!seen.has(key)) {
          seen.add(key);
          const named = [...loop, next].map((u) => u || 'root');
          faults.push(`${kind}: ${named.join(' -> ')} (${edges.get(unit).get(next)})`);
        }
      } else if (!state.has(next)) {
        visit(next);
      }
    }
    path.pop();
    state.set(unit, 'done');
  };
  for (const unit of [...edges.keys()].sort()) if (!state.has(unit)) visit(unit);
  return faults;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const src = process.argv[2] ?? join(dirname(fileURLToPath(import.meta.url)), '..', 'src');
  const faults = checkBorders(src);
  for (const f of faults) console.error(f);
  console.log(`borders: ${faults.length} fault${faults.length === 1 ? '' : 's'}`);
  process.exit(faults.length === 0 ? 0 : 1);
}
