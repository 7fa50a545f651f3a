import { afterEach, describe, expect, it } from 'vitest';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { checkBorders, importsOf } from '../../scripts/check-borders.mjs';

const SRC = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'src');

let tree;
// A small source tree of the given files (path -> text).
function plant(files) {
  tree = mkdtempSync(join(tmpdir(), 'norvane-borders-'));
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(tree, path)), { recursive: true });
    writeFileSync(join(tree, path), text);
  }
  return tree;
}
afterEach(() => {
  if (tree) rmSync(tree, { recursive: true, force: true });
  tree = undefined;
});

describe('the interface borders', () => {
  it('hold in src/', () => {
    expect(checkBorders(SRC)).toEqual([]);
  });

  it('reads every form of import, and none quoted in a comment', () => {
    const text = [
      "import { a } from './a.js';",
      "import b from \"../b/index.js\";",
      "export { c } from './c.js';",
      "import './d.css';",
      "const e = await import('./e.js');",
      "// import { f } from '../f/F.jsx';",
      "/* import { g } from '../g/G.jsx'; */",
    ].join('\n');
    expect(importsOf(text)).toEqual(['./a.js', '../b/index.js', './c.js', './d.css', './e.js']);
  });

  const base = {
    'lib/api.js': 'export const api = 1;\n',
    'customers/index.js': "export { Page } from './Page.jsx';\n",
    'customers/Page.jsx': "import { api } from '../lib/api.js';\nexport const Page = api;\n",
    'repairs/drawer/index.js': "export { Drawer } from './Drawer.jsx';\n",
    'repairs/drawer/Drawer.jsx': 'export const Drawer = 1;\n',
  };

  it.each([
    ['a deep import across features', {
      'repairs/drawer/Drawer.jsx': "import { Page } from '../../customers/Page.jsx';\nexport const Drawer = Page;\n",
    }, /repairs\/drawer\/Drawer\.jsx: deep import \.\.\/\.\.\/customers\/Page\.jsx/],
    ['a deep import between two features of repairs/', {
      'repairs/list/index.js': "export { List } from './List.jsx';\n",
      'repairs/list/List.jsx': "import { Drawer } from '../drawer/Drawer.jsx';\nexport const List = Drawer;\n",
    }, /repairs\/list\/List\.jsx: deep import/],
    ['a cycle through the public faces', {
      'repairs/drawer/Drawer.jsx': "import { Page } from '../../customers/index.js';\nexport const Drawer = Page;\n",
      'customers/Page.jsx': "import { Drawer } from '../repairs/drawer/index.js';\nexport const Page = Drawer;\n",
    }, /^cycle: .*customers.*repairs\/drawer/],
    ['a cycle between folders, through two features of repairs/', {
      'repairs/intake/index.js': "export { Intake } from './Intake.jsx';\n",
      'repairs/intake/Intake.jsx': "import { Page } from '../../customers/index.js';\nexport const Intake = Page;\n",
      'customers/Page.jsx': "import { Drawer } from '../repairs/drawer/index.js';\nexport const Page = Drawer;\n",
    }, /^folder cycle: .*customers.*repairs/],
    ['a library importing a feature', {
      'lib/api.js': "import { Page } from '../customers/index.js';\nexport const api = Page;\n",
    }, /lib\/api\.js: the library lib\/ imports the feature customers/],
    ['a file left directly in repairs/', {
      'repairs/loose.js': 'export const loose = 1;\n',
    }, /repairs\/loose\.js: a file directly in repairs\//],
  ])('fail on %s', (_, planted, fault) => {
    const faults = checkBorders(plant({ ...base, ...planted }));
    expect(faults.some((f) => fault.test(f)), faults.join('\n')).toBe(true);
  });

  it('pass on the same tree without the planted fault', () => {
    expect(checkBorders(plant(base))).toEqual([]);
  });
});
