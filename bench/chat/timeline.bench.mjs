// Timeline benchmark: a conversation with 10,000 loaded messages in Debian's Chromium on a production
// build. Measures the list model (whole build, one live message, one page of 50 older events) and the
// view's update after a pagination step and after a live message. The baseline, measured in the same
// run, is the same rows all drawn. Run: node bench/chat/timeline.bench.mjs
import { execFileSync } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../../e2e/support/web.mjs';

const MESSAGES = 10_000;
const RUNS = 25;

const repo = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const out = join(repo, 'build/bench-chat');
execFileSync('npx', ['vite', 'build', '--logLevel', 'warn', '--config', 'bench/chat/vite.config.ts'], { cwd: repo, stdio: 'inherit' });

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const browser = await launchBrowser();
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml' };

/** A fresh page with the benchmark loaded and a room of MESSAGES messages whose list is built. */
async function freshPage() {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.route('http://bench.local/**', async (route) => {
    const path = new URL(route.request().url()).pathname;
    const file = join(out, path === '/' ? 'timeline.html' : path);
    if (!file.startsWith(out)) return route.fulfill({ status: 404 });
    try {
      return route.fulfill({ body: await readFile(file), contentType: TYPES[extname(file)] ?? 'application/octet-stream' });
    } catch {
      return route.fulfill({ status: 404 });
    }
  });
  // Nothing here talks to a server; avatars and media are absent from the generated room.
  await page.route(/127\.0\.0\.1:8008/, (route) => route.abort());
  await page.goto('http://bench.local/');
  await page.waitForFunction(() => 'timelineBench' in window);
  const call = (name, ...args) => page.evaluate(([n, a]) => window.timelineBench[n](...a), [name, args]);
  const events = await call('makeRoom', MESSAGES);
  return { page, call, events };
}

try {
  const model = { build: [], live: [], page: [] };
  const { page: modelPage, call: onModel, events } = await freshPage();
  for (let i = 0; i < RUNS; i++) model.build.push(await onModel('buildModel'));
  const loaded = await onModel('size');
  for (let i = 0; i < RUNS; i++) model.live.push(await onModel('modelLive'));
  for (let i = 0; i < RUNS; i++) model.page.push(await onModel('modelPage'));
  await modelPage.close();

  const view = {};
  for (const variant of ['plain', 'windowed']) {
    const { page, call } = await freshPage();
    await call('buildModel');
    // The first drawing of a fresh page also loads fonts and warms the engine; the second is measured.
    await call('mount', variant);
    const mount = await call('mount', variant);
    const pages = [];
    let anchorDrift = 0;
    for (let i = 0; i < RUNS; i++) {
      // History is asked for when the reader has reached the first loaded message.
      await call('scrollToTop');
      const first = await call('firstId');
      pages.push(await call('renderPage'));
      if (variant === 'windowed') anchorDrift = Math.max(anchorDrift, Math.abs(await call('anchorOffset', first)));
    }
    const rows = await call('rows');
    const lives = [];
    for (let i = 0; i < RUNS; i++) lives.push(await call('renderLive'));
    view[variant] = { mount, page: median(pages), live: median(lives), rows, anchorDrift };
    await page.close();
  }

  const fmt = (ms) => `${ms.toFixed(2)} ms`;
  const ratio = (a, b) => (a / b).toFixed(3);
  console.log(`timeline, ${loaded} loaded messages (${events} events in the room), Chromium ${browser.version()}, medians of ${RUNS}`);
  console.log('| measure | all rows drawn (baseline) | drawn slice | ratio |');
  console.log('|---|---|---|---|');
  console.log(`| first draw | ${fmt(view.plain.mount)} | ${fmt(view.windowed.mount)} | ${ratio(view.windowed.mount, view.plain.mount)} |`);
  console.log(`| view update after a page of 50 older messages | ${fmt(view.plain.page)} | ${fmt(view.windowed.page)} | ${ratio(view.windowed.page, view.plain.page)} |`);
  console.log(`| view update after a live message | ${fmt(view.plain.live)} | ${fmt(view.windowed.live)} | ${ratio(view.windowed.live, view.plain.live)} |`);
  console.log(`rows in the document: baseline ${view.plain.rows}, slice ${view.windowed.rows}`);
  console.log(`list model: whole build ${fmt(median(model.build))}, live message ${fmt(median(model.live))}, page of 50 older events ${fmt(median(model.page))}`);
  const pageTotal = median(model.page) + view.windowed.page;
  const liveTotal = median(model.live) + view.windowed.live;
  console.log(`per update, model + view: pagination ${fmt(pageTotal)}, live message ${fmt(liveTotal)}`);
  console.log(`reading position after paging: the former first row stood ${view.windowed.anchorDrift.toFixed(1)} px from the top at most`);
  console.log(`goal (under 16 ms median per update): ${pageTotal < 16 && liveTotal < 16 ? 'met' : 'NOT met'}`);
} finally {
  await browser.close();
}
