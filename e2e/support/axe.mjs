// axe-core in a page of the front end: the WCAG 2.1 A and AA rules, and a readable account of what fails.
//
//   import { auditPage, describeViolations } from '../support/axe.mjs';
//   const violations = await auditPage(page);          // [{ id, impact, help, targets: ['css', ...] }]
//   describeViolations(violations)                     // one line per rule with the elements it names
import { createRequire } from 'node:module';

const AXE_SCRIPT = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
export const WCAG21_AA_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];
/** The impacts that block: a user of assistive technology cannot get past these. */
export const BLOCKING_IMPACTS = new Set(['serious', 'critical']);

/**
 * Runs the WCAG 2.1 A/AA rules on the whole document and gives every violation with the elements it
 * names. The script is injected once per document; a navigation needs a fresh one, which this checks.
 */
export async function auditPage(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.addScriptTag({ path: AXE_SCRIPT });
  // Transitions (150 ms) would let contrast be measured on a colour half-way through its change.
  await page.waitForTimeout(200);
  return page.evaluate(async (tags) => {
    const result = await window.axe.run(document, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'] });
    return result.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      help: v.help,
      targets: v.nodes.map((n) => `${n.target.join(' ')}${n.any[0]?.message ? ` (${n.any[0].message})` : ''}`),
    }));
  }, WCAG21_AA_TAGS);
}

export const blocking = (violations) => violations.filter((v) => BLOCKING_IMPACTS.has(v.impact));

export function describeViolations(violations) {
  return violations
    .map((v) => `  [${v.impact}] ${v.id}: ${v.help}\n${v.targets.map((t) => `      ${t}`).join('\n')}`)
    .join('\n');
}
