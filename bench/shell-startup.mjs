// Cold start to first paint, and memory (PSS of all processes), of the desktop shell against a
// bare WebKitGTK window showing the same document, measured alternately in the same run.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" node bench/shell-startup.mjs [runs] [build-dir]
//
// Start: from the WebDriver session request (the driver then launches the program) to the
// document's first contentful paint (performance.timeOrigin + its start time). Both programs are
// launched the same way, so the driver's share cancels out in the ratio.
// Memory: summed Pss (/proc/<pid>/smaps_rollup) of the program and every process it started
// (web, network and GPU processes, the sandbox's bwrap and D-Bus proxy), 3 s after first paint.
//
// The front end sends the window to the identity provider as soon as it runs. So that both
// programs stay on the document being measured, the identity provider's address is held by a
// server that accepts and never answers: the navigation stays pending and the document stays.
// The local stack must therefore not be running.
import { createServer } from 'node:net';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { startDesktop, waitFor } from '../e2e/support/desktop.mjs';
import { processTree, totalPssMiB } from './support/processes.mjs';

const root = resolve(fileURLToPath(new URL('..', import.meta.url)));
const runs = Number(process.argv[2] ?? 7);
const buildDir = resolve(root, process.argv[3] ?? 'build/cmake');
const variants = {
  shell: { executable: resolve(root, 'build/velmora-desktop'), args: [] },
  bare: { executable: resolve(buildDir, 'bench/velmora-bare-webview'), args: [resolve(root, 'frontend/dist')] },
};

async function measure({ executable, args }) {
  const requested = Date.now();
  // Commands must not wait for the pending sign-in navigation.
  const desktop = await startDesktop({ executable, args, pageLoadStrategy: 'none' });
  try {
    const paint = await waitFor(
      () =>
        desktop.execute(`if (location.href !== 'velmora://app/') throw new Error('left the document: ' + location.href);
                         const p = performance.getEntriesByName('first-contentful-paint')[0];
                         return p ? performance.timeOrigin + p.startTime : null;`),
      { message: 'first contentful paint', timeout: 60000 },
    ).catch(() => null);
    // A document that left for the identity provider before it painted has no first paint:
    // counted, not measured.
    if (paint === null) return null;
    await sleep(3000);
    const processes = await processTree(desktop.driver.pid);
    return { startMs: paint - requested, pssMiB: await totalPssMiB(processes), processes: processes.map((p) => p.name).sort().join(',') };
  } finally {
    await desktop.kill();
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const idp = new URL(process.env.VELMORA_IDP_URL ?? 'http://127.0.0.1:8008');
const held = [];
const blackHole = createServer((socket) => held.push(socket));
await new Promise((ok, fail) => blackHole.once('error', fail).listen(Number(idp.port || 80), idp.hostname, ok)).catch((error) => {
  console.error(`cannot hold the identity provider's address ${idp.host} (${error.code}): stop the local stack first`);
  process.exit(2);
});

const results = { shell: [], bare: [] };
const unpainted = { shell: 0, bare: 0 };
for (let i = 0; i < runs; i++) {
  // Alternate the order so neither side always runs on a warmer machine.
  for (const name of i % 2 ? ['bare', 'shell'] : ['shell', 'bare']) {
    const r = await measure(variants[name]);
    if (!r) {
      unpainted[name] += 1;
      console.log(`run ${i + 1} ${name}: no first paint before the document was left`);
      continue;
    }
    results[name].push(r);
    console.log(`run ${i + 1} ${name}: first paint ${r.startMs.toFixed(0)} ms, PSS ${r.pssMiB.toFixed(1)} MiB (${r.processes})`);
  }
}
const summary = {};
for (const name of ['shell', 'bare']) {
  summary[name] = {
    startMs: median(results[name].map((r) => r.startMs)),
    pssMiB: median(results[name].map((r) => r.pssMiB)),
  };
}
for (const socket of held) socket.destroy();
blackHole.close();
console.log(`\nmedians over ${runs} runs (without first paint: shell ${unpainted.shell}, bare ${unpainted.bare}):`);
console.log(`  cold start to first paint: shell ${summary.shell.startMs.toFixed(0)} ms, bare ${summary.bare.startMs.toFixed(0)} ms, ratio ${(summary.shell.startMs / summary.bare.startMs).toFixed(3)}`);
console.log(`  PSS of all processes:      shell ${summary.shell.pssMiB.toFixed(1)} MiB, bare ${summary.bare.pssMiB.toFixed(1)} MiB, ratio ${(summary.shell.pssMiB / summary.bare.pssMiB).toFixed(3)}`);
