// Conversation list benchmark: draws 2,000 conversations and types into the search box, in Debian's
// Chromium on a production build. The baseline, measured in the same run, is the same rows drawn without
// virtualisation. Run: node bench/workspace/list.bench.mjs
import { launchBrowser } from '../../e2e/support/web.mjs';
import { buildBenchPage, median, openBenchPage } from '../support/benchPage.mjs';

const ROOMS = 2000;
const MOUNTS = 15;
const QUERY = ['p', 'pr', 'pro', 'proj', 'proje', 'proj', 'pro', 'pr', 'p', '', 'o', 'ov', 'ove', 'over', 'ove', 'ov', 'o', ''];
const ROUNDS = 10;

const out = buildBenchPage('workspace');
const browser = await launchBrowser();
try {
  // The list asks the backend for bridge connections; here there is none.
  const page = await openBenchPage(browser, out, 'list.html', 'listBench');

  const results = {};
  for (const variant of ['plain', 'virtual']) {
    const mounts = [];
    for (let i = 0; i < MOUNTS; i++) mounts.push(await page.evaluate(([v, n]) => window.listBench.mount(v, n), [variant, ROOMS]));
    const drawn = await page.evaluate(() => window.listBench.rows());
    const keys = [];
    for (let round = 0; round < ROUNDS; round++) {
      for (const text of QUERY) keys.push(await page.evaluate((t) => window.listBench.type(t), text));
    }
    results[variant] = { mount: median(mounts), keystroke: median(keys), drawn };
  }

  const fmt = (ms) => `${ms.toFixed(2)} ms`;
  console.log(`conversation list, ${ROOMS} rooms, Chromium ${browser.version()}`);
  console.log(`| measure | plain list (baseline) | virtualised list | ratio |`);
  console.log(`|---|---|---|---|`);
  for (const [label, key] of [['first draw (median of ' + MOUNTS + ')', 'mount'], ['search keystroke (median of ' + QUERY.length * ROUNDS + ')', 'keystroke']]) {
    const { plain, virtual } = { plain: results.plain[key], virtual: results.virtual[key] };
    console.log(`| ${label} | ${fmt(plain)} | ${fmt(virtual)} | ${(virtual / plain).toFixed(3)} |`);
  }
  console.log(`rows in the document: plain ${results.plain.drawn}, virtualised ${results.virtual.drawn}`);
  const goal = results.virtual.keystroke < 16;
  console.log(`goal (keystroke median under 16 ms): ${goal ? 'met' : 'NOT met'}`);
} finally {
  await browser.close();
}
