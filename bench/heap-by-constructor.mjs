// Where the page's JavaScript heap goes on a large account: signs alice in, in Chromium, at each
// account size and prints the heap in use and the constructors holding most of it (self size, from
// a heap snapshot through the DevTools protocol).
//
//   unshare -n sh -c 'ip link set lo up; nice node bench/heap-by-constructor.mjs'
//
// Environment: SIZES=6,2000 (conversations of alice's account), TOP=25 (constructors listed).
import { setTimeout as sleep } from 'node:timers/promises';
import { startStack } from '../e2e/support/stack.mjs';
import { launchBrowser, serveFrontend, submitLoginForm, WEB_ORIGIN } from '../e2e/support/web.mjs';
import { growAccount, restAfterGrowth } from './support/account.mjs';

const sizes = (process.env.SIZES ?? '6,2000').split(',').map(Number);
const TOP = Number(process.env.TOP ?? 25);

function bySelfSize(snapshot) {
  const { meta } = snapshot.snapshot;
  const fields = meta.node_fields;
  const types = meta.node_types[0];
  const width = fields.length;
  const [typeAt, nameAt, sizeAt] = ['type', 'name', 'self_size'].map((f) => fields.indexOf(f));
  const totals = new Map();
  for (let i = 0; i < snapshot.nodes.length; i += width) {
    const type = types[snapshot.nodes[i + typeAt]];
    const name = type === 'object' || type === 'closure' ? snapshot.strings[snapshot.nodes[i + nameAt]] : `(${type})`;
    const entry = totals.get(name) ?? { count: 0, bytes: 0 };
    entry.count += 1;
    entry.bytes += snapshot.nodes[i + sizeAt];
    totals.set(name, entry);
  }
  return [...totals].sort((a, b) => b[1].bytes - a[1].bytes);
}

const stack = await startStack({ timeout: 60_000 });
const web = await serveFrontend();
try {
  const alice = await stack.login('alice');
  const bob = await stack.login('bob');
  for (const size of sizes) {
    const total = await growAccount(stack, alice, bob, size);
    await restAfterGrowth();
    const browser = await launchBrowser();
    try {
      const page = await (await browser.newContext()).newPage();
      await page.goto(`${WEB_ORIGIN}/`);
      await page.waitForURL((url) => !url.href.startsWith(WEB_ORIGIN), { timeout: 60_000 });
      await submitLoginForm(page, 'alice', stack.password);
      await page.getByRole('button', { name: 'Uitloggen' }).first().waitFor({ timeout: 120_000 });
      await sleep(15_000);
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('HeapProfiler.enable');
      await cdp.send('HeapProfiler.collectGarbage');
      const { usedSize } = await cdp.send('Runtime.getHeapUsage');
      const chunks = [];
      cdp.on('HeapProfiler.addHeapSnapshotChunk', ({ chunk }) => chunks.push(chunk));
      await cdp.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false });
      const rows = bySelfSize(JSON.parse(chunks.join('')));
      console.log(`\n${total} conversations: JS heap in use ${(usedSize / 1048576).toFixed(1)} MiB; largest by self size:`);
      for (const [name, { count, bytes }] of rows.slice(0, TOP)) console.log(`  ${(bytes / 1048576).toFixed(2).padStart(7)} MiB  ${String(count).padStart(8)}  ${name}`);
    } finally {
      await browser.close();
    }
  }
} finally {
  await web.close();
  await stack.stop();
}
