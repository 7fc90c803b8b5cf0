// Every stylesheet is loaded into the one document, so a class that two of them style at the top
// level takes whichever rule the bundle orders last: the conversation list's 44 × 44 channel chip once
// turned the room panel's member labels into squares. Each class belongs to one stylesheet; another
// may only style it inside one of its own elements (".vm-settings-name-row .vm-field").

import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

const FRONTEND = dirname(__dirname);
const sheets: Record<string, string> = Object.fromEntries(
  readdirSync(FRONTEND, { recursive: true, encoding: 'utf8' })
    .filter((path) => path.endsWith('.css') && !path.startsWith('dist'))
    .map((path) => [path, readFileSync(join(FRONTEND, path), 'utf8')]),
);

/** The classes a stylesheet styles at the top level: those in the first compound of a selector. */
export function topLevelClasses(css: string): Set<string> {
  const classes = new Set<string>();
  const withoutComments = css.replace(/\/\*[\s\S]*?\*\//g, '');
  for (const [, prelude] of withoutComments.matchAll(/([^{}]+)\{/g)) {
    if (prelude.trim().startsWith('@')) continue;
    for (const selector of prelude.split(',')) {
      // Up to the first combinator outside parentheses: `:where(.a, .b) c` keeps `:where(.a, .b)`.
      let depth = 0;
      let end = 0;
      const text = selector.trim();
      for (; end < text.length; end += 1) {
        const c = text[end];
        if (c === '(') depth += 1;
        else if (c === ')') depth -= 1;
        else if (depth === 0 && /[\s>+~]/.test(c)) break;
      }
      for (const [, name] of text.slice(0, end).matchAll(/\.(vm-[\w-]+)/g)) classes.add(name);
    }
  }
  return classes;
}

describe('stylesheets', () => {
  it('finds the stylesheets of every feature', () => {
    expect(Object.keys(sheets)).toEqual(expect.arrayContaining(['chat/chat.css', 'classification/classification.css', 'workspace/workspace.css', 'theme/theme.css']));
  });

  it('reads the top-level classes of a rule, not those it styles inside its own elements', () => {
    const css = `/* .vm-comment {} */
      .vm-a.is-active:hover, .vm-b > span { x: 1 }
      .vm-own .vm-other { x: 1 }
      :where(.vm-c, .vm-d) button { x: 1 }
      @media (max-width: 767px) { .vm-e { x: 1 } }`;
    expect([...topLevelClasses(css)].sort()).toEqual(['vm-a', 'vm-b', 'vm-c', 'vm-d', 'vm-e', 'vm-own']);
  });

  it('styles each class at the top level in one stylesheet only', () => {
    const owners = new Map<string, string[]>();
    for (const [path, css] of Object.entries(sheets)) {
      for (const name of topLevelClasses(css)) owners.set(name, [...(owners.get(name) ?? []), path]);
    }
    const shared = [...owners].filter(([, paths]) => paths.length > 1);
    expect(shared).toEqual([]);
  });
});
