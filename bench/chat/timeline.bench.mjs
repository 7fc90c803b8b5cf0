// Timeline benchmark: a conversation with 10,000 loaded messages in Debian's Chromium on a production
// build. Measures the list model (whole build, one live message, one page of 50 older events) and the
// view's update after a pagination step and after a live message. The baseline, measured in the same
// run, is the same rows all drawn. Run: node bench/chat/timeline.bench.mjs
import { launchBrowser } from '../../e2e/support/web.mjs';
import { buildBenchPage, median, openBenchPage } from '../support/benchPage.mjs';

const MESSAGES = 10_000;
const RUNS = 25;

const out = buildBenchPage('chat');
const browser = await launchBrowser();

/** A fresh page with the benchmark loaded and a room of MESSAGES messages whose list is built. */
async function freshPage() {
  // Nothing here talks to a server; avatars and media are absent from the generated room.
  const page = await openBenchPage(browser, out, 'timeline.html', 'timelineBench');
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
