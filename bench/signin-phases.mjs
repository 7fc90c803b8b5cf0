// Where a large account's sign-in goes, in the desktop window and in Chromium: the phases of the
// page's own clock after the identity provider hands back to the front end.
//
//   unshare -n sh -c 'ip link set lo up; nice xvfb-run -a -s "-screen 0 1920x1080x24" node bench/signin-phases.mjs'
//
// (after `make build`; port 8008, hence the private network namespace.) Environment: SIZE=2000
// (conversations of alice's account, grown as in bench/scale-signin.mjs), TARGETS=desktop,chromium,
// DESKTOP= / DIST= another build. Prints, per target, from the application page's navigation start:
// the first /sync request that asks for rooms sent and answered (resource timing; the front end's
// first request only asks whether the server speaks sliding sync; the path is printed: classic
// /sync on the local stack, sliding sync on Synapse), the full list shown, the page's performance
// marks (add temporary ones to see more phases); the size of the first sync's answer as the stack
// sends it; and the time of a fixed arithmetic loop (a script engine without its JIT takes tens of
// times longer).
import { resolve } from 'node:path';
import { APP_ORIGIN, startDesktop, waitFor } from '../e2e/support/desktop.mjs';
import { startStack } from '../e2e/support/stack.mjs';
import { serveFrontend } from '../e2e/support/web.mjs';
import { growAccount, LIST_COUNT, restAfterGrowth, signInChromium } from './support/account.mjs';

const SIZE = Number(process.env.SIZE ?? 2000);
const targets = (process.env.TARGETS ?? 'desktop,chromium').split(',');
// The window built for the real stack's addresses, when the e2e-real environment names one.
const desktopPath = process.env.DESKTOP ?? process.env.VELMORA_E2E_DESKTOP;
const DESKTOP = desktopPath ? resolve(desktopPath) : undefined;
const DIST = process.env.DIST ? resolve(process.env.DIST) : undefined;

const PHASES = `const syncs = performance.getEntriesByType('resource').filter((e) => e.name.includes('/sync'));
  const first = syncs[1] ?? syncs[0];
  const loop = (() => { const t = performance.now(); let x = 0; for (let i = 0; i < 2e7; i++) x = (x + i * 7) % 1000003; return [performance.now() - t, x]; })();
  return { now: performance.now(), firstSync: first && { start: first.startTime, answered: first.responseEnd, bytes: first.decodedBodySize, name: first.name.slice(0, 200) },
    syncRequests: syncs.length, loopMs: loop[0], marks: performance.getEntriesByType('mark').map((m) => m.name + ' ' + m.startTime.toFixed(0)).join(', ') };`;

const stack = await startStack({ timeout: 60_000 });
const web = await serveFrontend(DIST ? { root: DIST } : {});
try {
  const alice = await stack.login('alice');
  const bob = await stack.login('bob');
  const total = await growAccount(stack, alice, bob, SIZE);
  await restAfterGrowth();
  for (const filter of ['', `&filter=${encodeURIComponent(JSON.stringify({ room: { timeline: { limit: 1 } } }))}`]) {
    const started = Date.now();
    const answer = await fetch(`${stack.homeserverUrl}/_matrix/client/v3/sync?timeout=0${filter}`, { headers: { authorization: `Bearer ${alice.accessToken}` } });
    const text = await answer.text();
    console.log(`first sync of ${total} rooms${filter ? ' (one timeline event per room, as the front end asks)' : ''}: ${(text.length / 1024 / 1024).toFixed(2)} MiB in ${Date.now() - started} ms`);
  }
  // How many the list shows: every room but the demo seed's bridge chats (as bench/scale-signin.mjs).
  const shown = total - 2;
  for (const target of targets) {
    let result;
    if (target === 'desktop') {
      const desktop = await startDesktop({ executable: DESKTOP, waitForApp: false, timeout: 60_000 });
      try {
        await waitFor(() => desktop.execute('return document.activeElement?.id === "username"'), { timeout: 60_000, message: 'the login form' });
        await desktop.type(await desktop.find('input[name="username"]'), 'alice');
        await desktop.type(await desktop.find('input[name="password"]'), stack.password);
        const submitted = Date.now();
        await desktop.click(await desktop.find('button[type="submit"]'));
        await waitFor(async () => (await desktop.url()).startsWith(APP_ORIGIN) && (await desktop.execute(LIST_COUNT)) >= shown, { timeout: 300_000, interval: 50, message: 'the full list' });
        const signInMs = Date.now() - submitted;
        result = { signInMs, ...(await desktop.execute(PHASES)) };
      } finally {
        await desktop.kill();
      }
    } else {
      const { browser, page, signInMs } = await signInChromium(stack, shown, 300_000);
      try {
        result = { signInMs, ...(await page.evaluate(new Function(PHASES))) };
      } finally {
        await browser.close();
      }
    }
    const s = result.firstSync ?? {};
    console.log(`${target}, ${total} rooms: sign-in ${result.signInMs} ms; page clock: first /sync (${s.name ? new URL(s.name).pathname : 'none'}) sent ${s.start?.toFixed(0)} ms, ` +
      `answered ${s.answered?.toFixed(0)} ms (${((s.bytes ?? 0) / 1024 / 1024).toFixed(2)} MiB), full list seen ${result.now.toFixed(0)} ms; ` +
      `${result.syncRequests} /sync requests; arithmetic loop ${result.loopMs.toFixed(0)} ms${result.marks ? `; marks: ${result.marks}` : ''}`);
  }
} finally {
  await web.close();
  await stack.stop();
}
