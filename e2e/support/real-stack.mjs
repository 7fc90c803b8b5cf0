// The journeys' view of the real stack (Keycloak, Synapse, the LiveKit server and the backend), which
// `scripts/real-stack.sh start` has started once for the whole e2e-real run. It offers what the local
// stack's handle offers (stack.mjs), through the servers' own APIs: Matrix sessions through Synapse's
// JWT login, realm users and token lifetimes through Keycloak's admin API, expired sessions through
// Synapse's admin API.
//
// A file runs on the real stack when `VELMORA_E2E_STACK=real` (scripts/run-tests.sh e2e-real sets it)
// and its first lines carry the marker `// e2e-real`.
import { execFile } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { keycloakAdmin } from '../../deploy/real-stack/keycloak-admin.mjs';
import { synapseClient } from '../../deploy/real-stack/synapse.mjs';

const REPO = resolve(fileURLToPath(new URL('../..', import.meta.url)));
export const ON_REAL_STACK = process.env.VELMORA_E2E_STACK === 'real';
export const REAL_STACK_STATE = process.env.VELMORA_REAL_STACK_STATE ?? resolve(REPO, 'build/real-stack');
export const REAL_STACK_SCRIPT = resolve(REPO, 'scripts/real-stack.sh');

const read = (name) => readFile(resolve(REAL_STACK_STATE, name), 'utf8');

/** The addresses `scripts/real-stack.sh start` printed (and kept in its state folder). */
export async function realStackAddresses() {
  const lines = (await read('addresses.env')).split('\n').filter(Boolean);
  return Object.fromEntries(lines.map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]));
}

/** Runs `scripts/real-stack.sh` with the given arguments, e.g. `stop-service livekit`. */
export async function realStackCommand(...args) {
  await promisify(execFile)(REAL_STACK_SCRIPT, args, { env: { ...process.env, VELMORA_REAL_STACK_STATE: REAL_STACK_STATE } });
}

/**
 * A handle on the running real stack. `accessTokenLifespan` (seconds) holds for tokens issued from now
 * until `stop()`, which puts the realm's own value back.
 */
export async function connectRealStack({ accessTokenLifespan } = {}) {
  const addresses = await realStackAddresses();
  const serverName = 'velmora.local';
  const keycloak = keycloakAdmin({ url: addresses.VELMORA_IDP_URL, adminPassword: await read('secrets/keycloak-admin-password') });
  const synapse = synapseClient({
    url: addresses.VELMORA_HOMESERVER_URL,
    serverName,
    jwtSecret: await read('secrets/matrix-jwt-secret'),
    registrationSecret: await read('secrets/registration-shared-secret'),
  });
  let restoreLifespan;
  if (accessTokenLifespan) {
    restoreLifespan = (await keycloak.call('GET', '/velmora')).accessTokenLifespan;
    await keycloak.updateRealm({ accessTokenLifespan });
  }

  return {
    kind: 'real',
    idpUrl: addresses.VELMORA_IDP_URL,
    backendUrl: addresses.VELMORA_BACKEND_URL,
    homeserverUrl: addresses.VELMORA_HOMESERVER_URL,
    mediaUrl: addresses.VELMORA_MEDIA_URL,
    serverName,
    password: await read('demo-password'),
    users: ['alice', 'bob', 'carol'],
    demoRooms: JSON.parse(await read('demo-rooms.json')),
    output: async () => (await Promise.all(['keycloak', 'synapse', 'livekit', 'backend'].map(
      async (name) => `== ${name}\n${(await read(`logs/${name}.log`).catch(() => '')).split('\n').slice(-40).join('\n')}`,
    ))).join('\n'),
    matrix: synapse.matrix,
    synapseAdmin: synapse.admin,
    keycloak,
    login: (username, options) => synapse.login(username, options),
    /** A new user of the realm with its own password; the Matrix account follows at first sign-in. */
    async createUser(username, password = randomBytes(12).toString('base64url')) {
      await keycloak.createUser(username, password);
      return { username, password };
    },
    /**
     * Ends a session's device at the homeserver, which answers M_UNKNOWN_TOKEN for it from then on.
     * With `{ otherDevices: true }` every other device of that user instead (e.g. the one a browser holds).
     */
    async expireToken(session, { otherDevices = false } = {}) {
      if (!otherDevices) {
        await synapse.matrix(session, 'POST', '/logout', {});
        return { expired: 1 };
      }
      const user = encodeURIComponent(session.userId);
      const { devices } = await synapse.admin('GET', `/v2/users/${user}/devices`);
      const others = devices.filter((device) => device.device_id !== session.deviceId);
      for (const device of others) await synapse.admin('DELETE', `/v2/users/${user}/devices/${encodeURIComponent(device.device_id)}`);
      return { expired: others.length };
    },
    async stop() {
      if (restoreLifespan) await keycloak.updateRealm({ accessTokenLifespan: restoreLifespan });
    },
  };
}
