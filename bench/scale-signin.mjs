// The whole client at scale: sign-in time, memory at rest and idle CPU for accounts of 6, 100, 500
// and 2,000 conversations, in the desktop window and in Chromium, against the local stack (or the
// real servers, see below).
//
//   unshare -n sh -c 'ip link set lo up; nice xvfb-run -a -s "-screen 0 1920x1080x24" node bench/scale-signin.mjs [runs]'
//
// (after `make build`; the stack takes the fixed port 8008, hence the private network namespace.)
// Environment: SIZES=6,100,500,2000 (conversations of the account; the smallest is the demo seed's
// own), TARGETS=desktop,chromium, IDLE_MS=15000 (rest before memory is read), CPU_MS=30000;
// DESKTOP and DIST measure another build (a copy of build/velmora-desktop and of frontend/dist,
// e.g. the one before a change) in the desktop window and in Chromium; with BEFORE (a copy of an
// older build/velmora-desktop) and the target "before", that build runs in the same run as well,
// against the same stack and account, alternating with the others. GROUP_ROOMS=n with GROUP_MEMBERS=m:
// the first n rooms the benchmark adds are groups that m more users have joined and never wrote in
// (what the first sync sends of a room's members; without them every added room has one or two).
// PAUSE_MS: rest before each sign-in of a size but its first (see below).
//
// Per size and run, in each target, with a fresh profile:
//   - first screen: from the same click to the list holding its first ten conversations (the whole
//     account if smaller), what a user sees before scrolling;
//   - sign-in: from the click on the login form's submit button to the conversation list holding
//     every conversation of the account (read from the height of the list's row area: rows are 72 px,
//     section headings 32 px, so the count is exact with at most three headings);
//   - memory: summed PSS of every process of the window (desktop: the shell, its web, network and
//     sandbox processes; Chromium: the browser and all its children) after IDLE_MS at rest;
//   - idle CPU: user + system time of the web process(es) over the CPU_MS that follow.
// Same-run baselines: the demo seed account (the smallest size) and a bare WebKitGTK window
// (bench/shell_bare_webview.cpp) showing a static page, measured the same way for memory and CPU.
//
// The account is alice of the demo seed; the larger sizes add rooms through the Matrix API
// (bench/support/account.mjs).
//
// Against the real servers (Keycloak, Synapse, the backend) instead of the local stack, with the front
// end and the window built for their addresses:
//
//   scripts/real-stack.sh start > build/real-stack.env && scripts/real-stack.sh build-client
//   VELMORA_E2E_STACK=real VELMORA_E2E_DIST=build/real-dist VELMORA_E2E_DESKTOP=build/real/velmora-desktop \
//     xvfb-run -a -s "-screen 0 1920x1080x24" node bench/scale-signin.mjs [runs]; scripts/real-stack.sh stop
import { mkdtemp, writeFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { APP_ORIGIN, startDesktop, waitFor } from '../e2e/support/desktop.mjs';
import { startStack } from '../e2e/support/stack.mjs';
import { launchBrowser, serveFrontend, submitLoginForm, WEB_ORIGIN } from '../e2e/support/web.mjs';
import { extraMembers, firstScreen, growAccount, LIST_COUNT, restAfterGrowth, signInChromium } from './support/account.mjs';
import { median } from './support/benchPage.mjs';
import { cpuSeconds, processTree, totalPssMiB } from './support/processes.mjs';

const root = resolve(fileURLToPath(new URL('..', import.meta.url)));
const runs = Number(process.argv[2] ?? 1);
const sizes = (process.env.SIZES ?? '6,100,500,2000').split(',').map(Number).sort((a, b) => a - b);
const targets = (process.env.TARGETS ?? 'desktop,chromium').split(',');
const IDLE_MS = Number(process.env.IDLE_MS ?? 15_000);
const CPU_MS = Number(process.env.CPU_MS ?? 30_000);
const SIGN_IN_TIMEOUT_MS = Number(process.env.SIGN_IN_TIMEOUT_MS ?? 180_000);
const BARE = resolve(root, 'build/cmake/bench/velmora-bare-webview');
// The window built for the real stack's addresses, when the e2e-real environment names one.
const desktopPath = process.env.DESKTOP ?? process.env.VELMORA_E2E_DESKTOP;
const DESKTOP = desktopPath ? resolve(desktopPath) : undefined;
const DIST = process.env.DIST ? resolve(process.env.DIST) : undefined;
const BEFORE = process.env.BEFORE ? resolve(process.env.BEFORE) : undefined;
const GROUP_ROOMS = Number(process.env.GROUP_ROOMS ?? 0);
const GROUP_MEMBERS = Number(process.env.GROUP_MEMBERS ?? 0);
// Rest before each sign-in but the first of a size, so that the homeserver has finished what the last
// one started (against Synapse: the side sync's first answer, about 20 s at 2,000 conversations).
const PAUSE_MS = Number(process.env.PAUSE_MS ?? 0);

const stack = await startStack({ timeout: 60_000 });
const web = await serveFrontend(DIST ? { root: DIST } : {});

// Rest, then memory of the whole tree, then the web processes' CPU over CPU_MS.
async function atRest(rootPid, isWebProcess, belongs = () => true) {
  await sleep(IDLE_MS);
  const processes = (await processTree(rootPid)).filter(belongs);
  const pssMiB = await totalPssMiB(processes);
  const webPids = processes.filter(isWebProcess).map((p) => p.pid);
  const before = await Promise.all(webPids.map(cpuSeconds));
  await sleep(CPU_MS);
  const after = await Promise.all(webPids.map(cpuSeconds));
  const cpuS = after.reduce((sum, value, i) => sum + (value - before[i]), 0);
  return { pssMiB, cpuS, webProcesses: webPids.length };
}

const isWebKitWebProcess = (p) => p.name.startsWith('WebKitWebProces');
const isChromiumRenderer = (p) => p.cmdline.includes('--type=renderer');

async function desktopRun(total, executable = DESKTOP) {
  const desktop = await startDesktop({ executable, waitForApp: false, timeout: 60_000 });
  try {
    await waitFor(async () => (await desktop.url()).startsWith(stack.idpUrl), { timeout: 60_000, message: 'the login page' });
    await waitFor(() => desktop.execute('return document.activeElement?.id === "username"'), { timeout: 60_000, message: 'the focused login form' });
    await desktop.type(await desktop.find('input[name="username"]'), 'alice');
    await desktop.type(await desktop.find('input[name="password"]'), stack.password);
    const submit = await desktop.find('button[type="submit"]');
    const submitted = Date.now();
    await desktop.click(submit);
    let shown = 0;
    let firstScreenMs = NaN;
    await waitFor(async () => {
      if (!(await desktop.url()).startsWith(APP_ORIGIN)) return false;
      shown = await desktop.execute(LIST_COUNT);
      if (Number.isNaN(firstScreenMs) && shown >= firstScreen(total)) firstScreenMs = Date.now() - submitted;
      return shown >= total;
    }, {
      timeout: SIGN_IN_TIMEOUT_MS,
      interval: 50,
      message: `${total} conversations in the list`,
    }).catch((error) => {
      error.message += ` (the list showed ${shown})`;
      throw error;
    });
    const signInMs = Date.now() - submitted;
    // What the shell, the page's console and the driver wrote up to the full list.
    const outputLines = desktop.output().split('\n').length;
    return { firstScreenMs, signInMs, outputLines, ...(await atRest(desktop.driver.pid, isWebKitWebProcess)) };
  } finally {
    await desktop.kill();
  }
}

async function chromiumRun(total) {
  const { browser, firstScreenMs, signInMs } = await signInChromium(stack, total, SIGN_IN_TIMEOUT_MS);
  try {
    // Playwright starts the browser as a child of this process (so does the stack: told apart by name).
    return { firstScreenMs, signInMs, ...(await atRest(process.pid, isChromiumRenderer, (p) => p.name.startsWith('chrom'))) };
  } finally {
    await browser.close();
  }
}

// The bare window shows a static page: the least a GTK + WebKitGTK window costs.
async function bareRun() {
  const page = await mkdtemp(join(tmpdir(), 'velmora-bare-page-'));
  await writeFile(join(page, 'index.html'), '<!doctype html><html lang="nl"><title>Velmora</title><body><p>Velmora</p></body></html>');
  const desktop = await startDesktop({ executable: BARE, args: [page], timeout: 60_000 });
  try {
    return { signInMs: NaN, ...(await atRest(desktop.driver.pid, isWebKitWebProcess)) };
  } finally {
    await desktop.kill();
    await rm(page, { recursive: true, force: true });
  }
}

// Untimed: how many conversations the list of the demo account shows once it has settled.
async function shownAfterSignIn() {
  const browser = await launchBrowser();
  try {
    const page = await (await browser.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
    await page.goto(`${WEB_ORIGIN}/`);
    await page.waitForURL((url) => !url.href.startsWith(WEB_ORIGIN), { timeout: 60_000 });
    await submitLoginForm(page, 'alice', stack.password);
    await page.waitForFunction(new Function(`return (() => { ${LIST_COUNT} })() > 0`), undefined, { timeout: SIGN_IN_TIMEOUT_MS });
    // Settled: the same count ten seconds apart (a list that fills in step by step keeps growing).
    let count = -1;
    for (let last = -2; count !== last; ) {
      last = count;
      await sleep(10_000);
      count = await page.evaluate(new Function(`return (() => { ${LIST_COUNT} })()`));
    }
    return count;
  } finally {
    await browser.close();
  }
}

const measureIn = { desktop: desktopRun, chromium: chromiumRun, before: (total) => desktopRun(total, BEFORE) };
if (targets.includes('before') && !BEFORE) throw new Error('the target "before" needs BEFORE=<executable>');
let hiddenRooms;
const results = new Map(); // "target size" → [{ signInMs, pssMiB, cpuS }]
const record = (key, value) => results.set(key, [...(results.get(key) ?? []), value]);
const f1 = (x) => (Number.isFinite(x) ? x.toFixed(1) : '—');
const f2 = (x) => (Number.isFinite(x) ? x.toFixed(2) : '—');

try {
  const alice = await stack.login('alice');
  const bob = await stack.login('bob');
  const groups = { groups: GROUP_ROOMS, members: GROUP_ROOMS ? await extraMembers(stack, GROUP_MEMBERS) : [] };
  const accountSizes = [];
  for (const size of sizes) {
    const total = await growAccount(stack, alice, bob, size, groups);
    await restAfterGrowth();
    // The list leaves out some rooms of the demo seed (the bridge bots' chats); every added room shows.
    hiddenRooms ??= total - (await shownAfterSignIn());
    const shown = total - hiddenRooms;
    accountSizes.push(total);
    for (let run = 0; run < runs; run++) {
      for (const [i, target] of (run % 2 ? [...targets].reverse() : targets).entries()) {
        if (run > 0 || i > 0) await sleep(PAUSE_MS);
        const r = await measureIn[target](shown);
        record(`${target} ${total}`, r);
        console.log(`${target} ${total} conversations, run ${run + 1}: first screen ${r.firstScreenMs} ms, sign-in ${r.signInMs} ms, PSS ${f1(r.pssMiB)} MiB, web CPU ${f2(r.cpuS)} s in ${CPU_MS / 1000} s (${r.webProcesses} web processes)${r.outputLines ? `, ${r.outputLines} output lines` : ''}`);
      }
      if (size === sizes[0] && targets.includes('desktop')) {
        const r = await bareRun();
        record('bare', r);
        console.log(`bare WebKitGTK window, run ${run + 1}: PSS ${f1(r.pssMiB)} MiB, web CPU ${f2(r.cpuS)} s`);
      }
    }
  }

  const med = (key, field) => median((results.get(key) ?? []).map((r) => r[field]));
  console.log(`\nmedians of ${runs} run(s); ratios against the ${accountSizes[0]}-conversation account of the same run`);
  console.log(`| target | conversations | sign-in → first screen | sign-in → full list | ratio | PSS at rest | MiB per 1,000 more | web CPU in ${CPU_MS / 1000} s idle |`);
  console.log('|---|---|---|---|---|---|---|---|');
  for (const target of targets) {
    const base = `${target} ${accountSizes[0]}`;
    for (const total of accountSizes) {
      const key = `${target} ${total}`;
      const growth = total === accountSizes[0] ? NaN : ((med(key, 'pssMiB') - med(base, 'pssMiB')) * 1000) / (total - accountSizes[0]);
      console.log(`| ${target} | ${total} | ${f2(med(key, 'firstScreenMs') / 1000)} s | ${(med(key, 'signInMs') / 1000).toFixed(2)} s | ${f2(med(key, 'signInMs') / med(base, 'signInMs'))} | ` +
        `${f1(med(key, 'pssMiB'))} MiB | ${f1(growth)} | ${f2(med(key, 'cpuS'))} s |`);
    }
  }
  if (results.has('bare')) {
    const bare = med('bare', 'pssMiB');
    console.log(`\nbare WebKitGTK window: PSS ${f1(bare)} MiB, web CPU ${f2(med('bare', 'cpuS'))} s`);
    console.log(`desktop window with the ${accountSizes[0]}-conversation account / bare window: ${f2(med(`desktop ${accountSizes[0]}`, 'pssMiB') / bare)}`);
  }
} finally {
  await web.close();
  await stack.stop();
}
