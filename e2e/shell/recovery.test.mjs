// A window that survives its web content process: the page is reloaded once when the process
// dies, and a second death soon after shows the failure page, whose "try again" brings the front
// end back. Run on the fixture build, whose page logs "[fixture] loaded" each time it runs.
// WebKitWebDriver ends its session when the page's process dies, so from then on the test reads
// the window's output and works the window with the keyboard, as a person would.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { startDesktop } from '../support/desktop.mjs';
import { FIXTURE_EXECUTABLE } from './fixture.mjs';

// The web content processes started under this window's driver (each runs inside bubblewrap).
function webProcessesOf(desktop) {
  const rows = execFileSync('ps', ['-eo', 'pid=,ppid=,comm='], { encoding: 'utf8' })
    .trim()
    .split('\n')
    .map((l) => l.trim().split(/\s+/));
  const parent = new Map(rows.map(([pid, ppid]) => [pid, ppid]));
  const mine = (pid) => {
    for (let p = pid; p && p !== '1'; p = parent.get(p)) if (p === String(desktop.driver.pid)) return true;
    return false;
  };
  return rows.filter(([pid, , comm]) => comm.startsWith('WebKitWebProces') && mine(pid)).map(([pid]) => Number(pid));
}

async function killWebProcess(desktop) {
  const [pid] = await desktop.waitFor(() => {
    const pids = webProcessesOf(desktop);
    return pids.length === 1 ? pids : null;
  }, { message: 'one web content process' });
  process.kill(pid, 'SIGKILL');
  return pid;
}

const count = (text, pattern) => text.match(new RegExp(pattern.source, 'g'))?.length ?? 0;
const LOADED = /\[fixture\] loaded/;

test('the page is reloaded once after its process dies, then the failure page offers to try again', async () => {
  const desktop = await startDesktop({ executable: FIXTURE_EXECUTABLE });
  try {
    await desktop.waitFor(() => count(desktop.output(), LOADED) === 1, { message: 'the first load' });

    const first = await killWebProcess(desktop);
    await desktop.waitForOutput(/reloading the page after the web content process ended/);
    await desktop.waitFor(() => count(desktop.output(), LOADED) === 2, { timeout: 20_000, message: 'the reload' });
    assert.ok(!webProcessesOf(desktop).includes(first));

    await killWebProcess(desktop);
    await desktop.waitForOutput(/showing the failure page/);
    // The failure page runs no script; its one link, "try again", is the first stop of Tab.
    const window = execFileSync('xdotool', ['search', '--onlyvisible', '--class', 'eu.ostrel.velmora'], { encoding: 'utf8' }).trim().split('\n')[0];
    await desktop.waitFor(() => webProcessesOf(desktop).length === 1, { message: 'the failure page process' });
    execFileSync('xdotool', ['windowfocus', '--sync', window]);
    await desktop.waitFor(
      () => {
        execFileSync('xdotool', ['key', 'Tab', 'Return']);
        return count(desktop.output(), LOADED) === 3;
      },
      { timeout: 20_000, interval: 1000, message: '"try again" to load the page' },
    );
    assert.equal(count(desktop.output(), /showing the failure page/), 1);
  } catch (error) {
    error.message += `\n--- desktop output ---\n${desktop.output()}`;
    throw error;
  } finally {
    await desktop.kill();
  }
});
