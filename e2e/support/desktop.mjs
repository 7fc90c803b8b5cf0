// Drives the real desktop window (build/velmora-desktop) from outside, through WebKitGTK's own
// WebDriver (Debian's webkit2gtk-driver). Needs a display: run under `xvfb-run -a`.
//
//   import { startDesktop } from '../support/desktop.mjs';
//   const desktop = await startDesktop();             // driver + session + window, page loaded
//   await desktop.waitFor(() => desktop.execute('return document.readyState === "complete"'));
//   const button = await desktop.find('button[aria-label="Inloggen"]');
//   await desktop.click(button);
//   await desktop.type(await desktop.find('#username'), 'alice');
//   const { status } = await desktop.close();         // closes the window; the shell's exit status
//
// How it works: the harness starts WebKitWebDriver on a free port and asks for a session whose
// browser is the shell started with `--automation`. The driver launches it with
// WEBKIT_INSPECTOR_SERVER set; the shell then allows automation, creates its one web view as
// controlled by automation and hands it to the session. A WebDriver "close window" makes the
// web view emit `close`, which destroys the window and ends the process.
//
// Each session runs with a fresh HOME (unless `home` is given), so the window's local storage,
// the Downloads folder and the system's link handlers are the test's own:
//   - `desktop.home`: that HOME. Pass it to a second `startDesktop({ home })` to see what
//     persisted across runs.
//   - `desktop.opened()`: addresses the shell handed to the system's default handler (a
//     stand-in handler registered for http, https, mailto and tel, PDF, plain text and zip files
//     and folders records them instead of starting a browser or viewer).
//   - `desktop.output()`: everything the shell, its web processes and the driver wrote
//     (the shell's "velmora: [level] ..." lines and the page's console lines).
//   - `desktop.waitForOutput(/regex/)`: waits until such a line appears.
//
// Elements are WebDriver element references; `find` takes a CSS selector and waits up to
// `timeout` ms for it. For role/label queries run script through `execute` (it receives the
// arguments as `arguments[0]`..., element references come back as references).
// Failed commands throw `WebDriverError` with the driver's `error` code and message.
//
// Methods: url, navigate, title (the document's), windowRect, setWindowRect, execute,
// executeAsync, find, findAll, click, type, clear, text, attribute, perform (W3C actions, e.g.
// modifier keys), screenshot, setTimeouts, waitFor, output, waitForOutput, opened, close, kill;
// `command(method, path, body)` sends any other WebDriver command of the session.
//
// Notes for journeys:
//   - The real front end leaves for the identity provider as soon as it starts, so start with
//     `startDesktop({ waitForApp: false })` and wait for the sign-in page (or pass
//     `pageLoadStrategy: 'none'` when commands must not wait for a pending navigation).
//   - The identity provider's redirect back into velmora://app/... is turned into a load by the
//     shell; the window's URL afterwards is that address, fragment included.
//   - A WebDriver navigation to an address the shell refuses never finishes: lower the page-load
//     timeout first (`setTimeouts({ pageLoad: 2000 })`).
//   - Always `close()` (exit status) or `kill()` in a finally block; a driver left over is ended
//     when the test process exits.
import { spawn } from 'node:child_process';
import { mkdtemp, mkdir, readFile, writeFile, chmod, rm } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { waitFor } from './wait.mjs';

export { waitFor };

export const DESKTOP_EXECUTABLE = resolve(fileURLToPath(new URL('../../build/velmora-desktop', import.meta.url)));
export const APP_ORIGIN = process.env.VELMORA_APP_ORIGIN ?? 'velmora://app';

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

// Drivers run in process groups of their own (so that ending one ends the shell it launched);
// if this process ends first, they must not outlive it.
const liveDrivers = new Set();
function killLiveDrivers() {
  for (const pid of liveDrivers) {
    try {
      process.kill(-pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  liveDrivers.clear();
}
process.once('exit', killLiveDrivers);
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.once(signal, () => {
    killLiveDrivers();
    process.kill(process.pid, signal);
  });
}

export class WebDriverError extends Error {
  constructor(command, status, value) {
    super(`${command}: ${value?.error ?? status}: ${value?.message ?? ''}`.trim());
    this.name = 'WebDriverError';
    this.error = value?.error;
    this.status = status;
  }
}

async function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

// A stand-in for the desktop's default handlers of web, mail and phone links: it appends each
// address it is given to a file. GIO finds it through XDG_DATA_HOME/applications.
async function installLinkRecorder(home) {
  const applications = join(home, '.local/share/applications');
  await mkdir(applications, { recursive: true });
  const opened = join(home, 'opened-links.txt');
  const recorder = join(home, 'record-link.sh');
  await writeFile(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  await chmod(recorder, 0o755);
  // Also files the shell opens after a download, and the folder it shows one in.
  const types = ['x-scheme-handler/http', 'x-scheme-handler/https', 'x-scheme-handler/mailto', 'x-scheme-handler/tel',
    'application/pdf', 'text/plain', 'application/zip', 'inode/directory'];
  await writeFile(
    join(applications, 'velmora-test-link-recorder.desktop'),
    `[Desktop Entry]\nType=Application\nName=Link recorder\nExec=${recorder} %u\nMimeType=${types.join(';')};\nNoDisplay=true\n`,
  );
  await writeFile(
    join(home, '.config/mimeapps.list'),
    `[Default Applications]\n${types.map((t) => `${t}=velmora-test-link-recorder.desktop`).join('\n')}\n`,
  );
  return opened;
}

// The driver launches this instead of the shell itself, so that the shell's exit status
// can be read after the window has closed.
async function writeLauncher(dir, executable) {
  const launcher = join(dir, 'launch-shell.sh');
  const status = join(dir, 'exit-status');
  await writeFile(launcher, `#!/bin/sh\n'${executable}' "$@"\necho $? > '${status}'\n`);
  await chmod(launcher, 0o755);
  return { launcher, status };
}

/**
 * Starts WebKitWebDriver and a session on the desktop window. Resolves once the window shows
 * its first document (by default: the application origin's root).
 * Options: `executable`, `args` (extra arguments before --automation), `home` (reuse a HOME
 * from an earlier session), `env` (extra variables
 * for the shell's environment), `timeout` (ms for start-up, default 30000), `waitForApp`
 * (default true: wait until the URL is on the application origin), `pageLoadStrategy` ("normal":
 * commands wait while a navigation is pending; "none": they do not).
 */
export async function startDesktop({
  executable = DESKTOP_EXECUTABLE,
  args = [],
  home,
  env = {},
  timeout = 30000,
  waitForApp = true,
  pageLoadStrategy = 'normal',
} = {}) {
  const ownHome = !home;
  home ??= await mkdtemp(join(tmpdir(), 'velmora-desktop-'));
  await mkdir(join(home, '.config'), { recursive: true });
  const opened = await installLinkRecorder(home);
  const runDir = await mkdtemp(join(tmpdir(), 'velmora-run-'));
  const { launcher, status } = await writeLauncher(runDir, executable);

  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: {
      ...process.env,
      HOME: home,
      XDG_DATA_HOME: join(home, '.local/share'),
      XDG_CONFIG_HOME: join(home, '.config'),
      XDG_CACHE_HOME: join(home, '.cache'),
      // No desktop session here: keep GIO from looking for one.
      GIO_USE_VFS: 'local',
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  liveDrivers.add(driver.pid);
  driver.once('exit', () => liveDrivers.delete(driver.pid));
  const desktop = new Desktop({ driver, port, home, ownHome, opened, runDir, statusFile: status });
  try {
    await waitFor(() => desktop.driverReady(), { timeout, message: 'WebKitWebDriver to listen' });
    const { value } = await desktop.command('POST', '/session', {
      capabilities: {
        alwaysMatch: {
          pageLoadStrategy,
          'webkitgtk:browserOptions': { binary: launcher, args: [...args, '--automation'] },
        },
      },
    });
    desktop.sessionId = value.sessionId;
    if (waitForApp) {
      await waitFor(async () => (await desktop.url()).startsWith(APP_ORIGIN), { timeout, message: 'the application document' });
      await waitFor(() => desktop.execute('return document.readyState === "complete"'), { timeout, message: 'the document to load' });
    }
    return desktop;
  } catch (error) {
    await desktop.kill();
    error.message += `\n--- desktop output ---\n${desktop.output()}`;
    throw error;
  }
}

export class Desktop {
  constructor({ driver, port, home, ownHome, opened, runDir, statusFile }) {
    this.driver = driver;
    this.port = port;
    this.home = home;
    this.sessionId = null;
    this.ownHome = ownHome;
    this.openedFile = opened;
    this.runDir = runDir;
    this.statusFile = statusFile;
    this.chunks = [];
    this.exited = new Promise((done) => driver.once('exit', done));
    for (const stream of [driver.stdout, driver.stderr]) stream.on('data', (chunk) => this.chunks.push(chunk));
  }

  /** Everything written so far by the driver, the shell and its web processes. */
  output() {
    return Buffer.concat(this.chunks).toString('utf8');
  }

  async waitForOutput(pattern, options = {}) {
    try {
      return await waitFor(() => this.output().match(pattern), { message: `output matching ${pattern}`, ...options });
    } catch (error) {
      error.message += `\n--- last lines of the desktop output ---\n${this.output().split('\n').slice(-30).join('\n')}`;
      throw error;
    }
  }

  /** Addresses handed to the system's default handler so far, oldest first. */
  async opened() {
    const text = await readFile(this.openedFile, 'utf8').catch(() => '');
    return text.split('\n').filter(Boolean);
  }

  async driverReady() {
    const response = await fetch(`http://127.0.0.1:${this.port}/status`).catch(() => null);
    return response?.ok ?? false;
  }

  /** Sends one WebDriver command; `path` is relative to the session unless it starts with "/session" or "/status". */
  async command(method, path, body) {
    const full = path.startsWith('/session') || path.startsWith('/status') ? path : `/session/${this.sessionId}${path}`;
    const response = await fetch(`http://127.0.0.1:${this.port}${full}`, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json; charset=utf-8' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await response.json().catch(() => ({}));
    if (!response.ok) throw new WebDriverError(`${method} ${path}`, response.status, json.value);
    return json;
  }

  async value(method, path, body) {
    return (await this.command(method, path, body)).value;
  }

  url() {
    return this.value('GET', '/url');
  }

  navigate(url) {
    return this.value('POST', '/url', { url });
  }

  /** WebDriver timeouts in ms: { script, pageLoad, implicit }. */
  setTimeouts(timeouts) {
    return this.value('POST', '/timeouts', timeouts);
  }

  title() {
    return this.value('GET', '/title');
  }

  /** { x, y, width, height } of the window, in logical pixels. */
  windowRect() {
    return this.value('GET', '/window/rect');
  }

  setWindowRect(rect) {
    return this.value('POST', '/window/rect', rect);
  }

  /** Runs `script` (a function body) in the page; `args` become `arguments[0]`... */
  execute(script, ...args) {
    return this.value('POST', '/execute/sync', { script, args });
  }

  /** As execute, but the script ends by calling `arguments[arguments.length - 1](result)`. */
  executeAsync(script, ...args) {
    return this.value('POST', '/execute/async', { script, args });
  }

  /** The first element matching the CSS selector, waiting up to `timeout` ms for it. */
  async find(selector, { timeout = 10000 } = {}) {
    const element = await waitFor(
      async () => {
        const found = await this.value('POST', '/elements', { using: 'css selector', value: selector });
        return found[0];
      },
      { timeout, message: `element ${selector}` },
    );
    return element;
  }

  async findAll(selector) {
    return this.value('POST', '/elements', { using: 'css selector', value: selector });
  }

  static id(element) {
    return element[ELEMENT_KEY] ?? element;
  }

  click(element) {
    return this.value('POST', `/element/${Desktop.id(element)}/click`, {});
  }

  type(element, text) {
    return this.value('POST', `/element/${Desktop.id(element)}/value`, { text });
  }

  clear(element) {
    return this.value('POST', `/element/${Desktop.id(element)}/clear`, {});
  }

  text(element) {
    return this.value('GET', `/element/${Desktop.id(element)}/text`);
  }

  attribute(element, name) {
    return this.value('GET', `/element/${Desktop.id(element)}/attribute/${encodeURIComponent(name)}`);
  }

  /** Keyboard and pointer actions (W3C actions), e.g. a click with Alt held. */
  perform(actions) {
    return this.value('POST', '/actions', { actions });
  }

  /** PNG of the window content, as a Buffer. */
  async screenshot() {
    return Buffer.from(await this.value('GET', '/screenshot'), 'base64');
  }

  waitFor(check, options) {
    return waitFor(check, options);
  }

  /**
   * Closes the window the way a user would end the program and waits for the process to end.
   * Resolves with { status } — the shell's exit status (null if it could not be read).
   */
  async close({ timeout = 15000 } = {}) {
    try {
      if (this.sessionId) {
        await this.command('DELETE', '/window').catch(() => {});
        await this.command('DELETE', `/session/${this.sessionId}`).catch(() => {});
        this.sessionId = null;
      }
      const text = await waitFor(() => readFile(this.statusFile, 'utf8').catch(() => ''), {
        timeout,
        message: 'the shell to exit',
      }).catch(() => '');
      const status = text.trim() === '' ? null : Number(text.trim());
      return { status };
    } finally {
      await this.kill();
    }
  }

  /** Ends the driver (and with it anything it still runs) without ceremony. */
  async kill() {
    if (this.driver.exitCode === null && this.driver.signalCode === null) {
      try {
        process.kill(-this.driver.pid, 'SIGTERM');
      } catch {
        // already gone
      }
      await Promise.race([this.exited, sleep(3000)]);
      if (this.driver.exitCode === null && this.driver.signalCode === null) {
        try {
          process.kill(-this.driver.pid, 'SIGKILL');
        } catch {
          // already gone
        }
      }
    }
    await rm(this.runDir, { recursive: true, force: true });
    if (this.ownHome) await rm(this.home, { recursive: true, force: true });
  }
}

/** Finds a button by its accessible name, the way a person finds it (run through `execute`). */
export const BUTTON_NAMED = `return [...document.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent).trim() === arguments[0]) ?? null;`;

/**
 * Signs a user in inside the window started with `waitForApp: false`: the login page the front end
 * sends the window to, back into the application origin, and the workspace.
 */
export async function signInDesktop(desktop, { stackUrl, username, password }) {
  await desktop.waitFor(async () => (await desktop.url()).startsWith(stackUrl), { timeout: 30_000, message: 'the login page' });
  // The form focuses its user name field itself; typing before that happens would send the rest of
  // the keys into whichever field the focus jumps from.
  await desktop.waitFor(() => desktop.execute('return document.activeElement?.id === "username"'), { timeout: 30_000, message: 'the focused login form' });
  await desktop.type(await desktop.find('input[name="username"]'), username);
  await desktop.type(await desktop.find('input[name="password"]'), password);
  await desktop.click(await desktop.find('button[type="submit"]'));
  await desktop.waitFor(async () => (await desktop.url()).startsWith(APP_ORIGIN), { timeout: 30_000, message: 'the way back' });
  return desktop.waitFor(() => desktop.execute(BUTTON_NAMED, 'Uitloggen'), { timeout: 30_000, message: 'the workspace' });
}
