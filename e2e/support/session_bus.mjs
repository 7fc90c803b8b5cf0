// A private D-Bus session bus for one test, with stand-ins for the desktop's services on it
// (desktop_services.py): a notification service that records what it shows and clicks on request,
// a listener for the launcher entry signal, and another application's window to take the focus. Pass `env` to the process under test.
//
//   const bus = await startSessionBus();
//   const desktop = await startDesktop({ env: bus.env });
//   const shown = await bus.waitForEvent((e) => e.event === 'notify' && e.summary === 'Overleg');
//   bus.click(shown.id);
//   await bus.stop();
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { waitFor } from './wait.mjs';

const SERVICES = fileURLToPath(new URL('./desktop_services.py', import.meta.url));

function lines(stream, onLine) {
  createInterface({ input: stream }).on('line', onLine);
}

export async function startSessionBus() {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const address = await new Promise((resolve, reject) => {
    daemon.once('error', reject);
    daemon.once('exit', (code) => reject(new Error(`dbus-daemon ended (${code})`)));
    lines(daemon.stdout, (line) => line.trim() && resolve(line.trim()));
  });
  const env = { DBUS_SESSION_BUS_ADDRESS: address };
  // Debian's Python: its gi bindings are the system's, whatever python3 comes first on the path.
  const services = spawn('/usr/bin/python3', [SERVICES], { env: { ...process.env, ...env }, stdio: ['pipe', 'pipe', 'inherit'] });
  const events = [];
  lines(services.stdout, (line) => {
    try {
      events.push(JSON.parse(line));
    } catch {
      // not one of ours
    }
  });
  await waitFor(() => events.some((e) => e.event === 'ready'), { message: 'the test notification service', timeout: 10_000 });

  return {
    env,
    events,
    /** The first event (after any earlier ones) that `match` accepts. */
    waitForEvent: (match, { timeout = 20_000, message = 'a desktop service event' } = {}) =>
      waitFor(() => events.find(match), { timeout, message }),
    click: (id) => services.stdin.write(`click ${id}\n`),
    /** Another application's window takes the keyboard focus; resolves once it has it. */
    async focusElsewhere() {
      services.stdin.write('focus\n');
      await waitFor(() => events.some((e) => e.event === 'focused'), { message: 'the focus in another window', timeout: 10_000 });
    },
    async stop() {
      services.stdin.end();
      services.kill();
      daemon.kill();
    },
  };
}
