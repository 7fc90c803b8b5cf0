// Starts the local stack (build/velmora-devstack) on 127.0.0.1:8008 with the demo seed, in memory,
// for one test file, and stops it afterwards. Tests run one at a time under
// `flock /tmp/velmora-e2e.lock`, so the fixed port is free.
//
//   import { startStack } from '../support/stack.mjs';
//   const stack = await startStack();                 // waits until it answers
//   stack.url                                         // "http://127.0.0.1:8008"
//   stack.password                                    // the seed users' password for this run
//   const alice = await stack.login('alice');         // { userId, accessToken, deviceId } (Matrix API)
//   await stack.matrix(alice, 'POST', '/createRoom', { name: 'x' });   // JSON or throws
//   const roomId = await stack.roomNamed(alice, 'Wekelijks teamoverleg');
//   const user = await stack.createUser('dewi');      // a new realm user: { username, password }
//   await stack.expireToken(alice);                   // the homeserver now answers M_UNKNOWN_TOKEN
//   await stack.stop();
//
// The stack runs with --test-controls (createUser, expireToken and the other /_devstack/test/ routes).
// Options: { accessTokenLifespan: 20 } shortens the identity provider's access tokens (seconds);
// { args: ['--bridge-pairing-delay', '600000'] } adds command-line options; { dataFile, password }
// keep the data in a file instead of memory, so that a second startStack with the same two values
// continues the same run (a restart).
//
// With VELMORA_E2E_STACK=real, startStack instead connects to the real stack that
// scripts/real-stack.sh started (see real-stack.mjs), whose handle offers the same calls; the
// addresses differ there per service: stack.idpUrl, stack.homeserverUrl, stack.backendUrl.
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { connectRealStack, ON_REAL_STACK } from './real-stack.mjs';
import { homeserverRequest } from '../../deploy/real-stack/synapse.mjs';

export const DEVSTACK_EXECUTABLE = resolve(fileURLToPath(new URL('../../build/velmora-devstack', import.meta.url)));
export const STACK_PORT = 8008;
export const STACK_URL = `http://127.0.0.1:${STACK_PORT}`;
export const SERVER_NAME = 'velmora.local';
export const APP_ORIGIN = process.env.VELMORA_APP_ORIGIN ?? 'velmora://app';
export const WEB_ORIGIN = 'http://127.0.0.1:5173';
export const SEED_USERS = ['alice', 'bob', 'carol'];

async function answers(url) {
  try {
    const response = await fetch(url, { signal: AbortSignal.timeout(1000) });
    return response.ok;
  } catch {
    return false;
  }
}

export async function startStack({ accessTokenLifespan, ...options } = {}) {
  if (ON_REAL_STACK) return connectRealStack({ accessTokenLifespan });
  const lifetime = accessTokenLifespan ? ['--access-token-lifetime', String(accessTokenLifespan)] : [];
  return startLocalStack({ ...options, args: [...lifetime, ...(options.args ?? [])] });
}

async function startLocalStack({ args = [], timeout = 20_000, dataFile, password = randomBytes(12).toString('base64url') } = {}) {
  const storage = dataFile ? ['--data', dataFile] : ['--memory'];
  const child = spawn(
    DEVSTACK_EXECUTABLE,
    ['--port', String(STACK_PORT), ...storage, '--seed', 'demo', '--seed-password', password, '--test-controls',
      '--allow-origin', APP_ORIGIN, '--allow-origin', WEB_ORIGIN, ...args],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  let exited = null;
  const exit = new Promise((done) => child.once('exit', (code, signal) => { exited = { code, signal }; done(exited); }));
  const stopChild = async () => {
    if (exited) return exited;
    child.kill('SIGTERM');
    const ended = await Promise.race([exit, sleep(5000).then(() => null)]);
    if (ended) return ended;
    child.kill('SIGKILL');
    return exit;
  };
  process.once('exit', () => { if (!exited) child.kill('SIGKILL'); });

  const deadline = Date.now() + timeout;
  while (!(await answers(`${STACK_URL}/_matrix/client/versions`))) {
    if (exited) throw new Error(`velmora-devstack ended (${JSON.stringify(exited)}) before answering:\n${output}`);
    if (Date.now() > deadline) {
      await stopChild();
      throw new Error(`velmora-devstack did not answer within ${timeout} ms:\n${output}`);
    }
    await sleep(50);
  }

  const request = homeserverRequest(STACK_URL);
  /** A Client-Server API call as `session`; resolves to the JSON answer, throws with the status otherwise. */
  const matrix = (session, method, path, body) => request('/_matrix/client/v3', session, method, path, body);

  return {
    kind: 'local',
    url: STACK_URL,
    idpUrl: STACK_URL,
    backendUrl: STACK_URL,
    homeserverUrl: STACK_URL,
    mediaUrl: STACK_URL.replace(/^http/, 'ws'),
    serverName: SERVER_NAME,
    password,
    users: SEED_USERS,
    output: () => output,
    matrix,
    /** Matrix password login of a seed user (alice, bob, carol): a new device each time. */
    async login(username, { deviceName = 'e2e' } = {}) {
      const answer = await matrix(null, 'POST', '/login', {
        type: 'm.login.password',
        identifier: { type: 'm.id.user', user: username },
        password,
        initial_device_display_name: deviceName,
      });
      return { userId: answer.user_id, accessToken: answer.access_token, deviceId: answer.device_id };
    },
    /** The id of the room `session` has joined under this name (e.g. a seed room); throws when there is none. */
    async roomNamed(session, name) {
      const { joined_rooms: rooms } = await matrix(session, 'GET', '/joined_rooms');
      for (const roomId of rooms) {
        const state = await matrix(session, 'GET', `/rooms/${encodeURIComponent(roomId)}/state/m.room.name/`).catch(() => ({}));
        if (state.name === name) return roomId;
      }
      throw new Error(`${session.userId} has no room named ${name}`);
    },
    /** A new user of the realm (identity provider) with its own password; the Matrix account follows at first sign-in. */
    async createUser(username, userPassword = randomBytes(12).toString('base64url')) {
      const response = await fetch(`${STACK_URL}/_devstack/test/users`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ username, password: userPassword }),
      });
      if (!response.ok) throw new Error(`createUser ${username}: ${response.status} ${await response.text()}`);
      return { username, password: userPassword };
    },
    /**
     * Makes the homeserver refuse a session's token with M_UNKNOWN_TOKEN from now on. With
     * `{ otherDevices: true }` every other device of that user instead (e.g. the one a browser holds).
     */
    async expireToken(session, { otherDevices = false } = {}) {
      const response = await fetch(`${STACK_URL}/_devstack/test/expire-token`, {
        method: 'POST',
        headers: { Authorization: `Bearer ${session.accessToken}`, 'Content-Type': 'application/json' },
        body: JSON.stringify(otherDevices ? { all_other_devices: true } : {}),
      });
      if (!response.ok) throw new Error(`expireToken: ${response.status} ${await response.text()}`);
      return response.json();
    },
    stop: stopChild,
  };
}
