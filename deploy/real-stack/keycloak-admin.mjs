// Keycloak's admin REST API, as the real-stack script and the real-stack tests use it: make the realm
// from realm-velmora.json, give users their passwords, add users, change token lifetimes, end sessions.
//
//   node deploy/real-stack/keycloak-admin.mjs setup     (reads the environment below; used by scripts/real-stack.sh)
//
//   import { keycloakAdmin } from '../../deploy/real-stack/keycloak-admin.mjs';
//   const admin = keycloakAdmin({ url, adminPassword });
//   await admin.createUser('dewi', 'secret');
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';

export const REALM = 'velmora';
const REALM_FILE = new URL('./realm-velmora.json', import.meta.url);

export function keycloakAdmin({ url, adminPassword, adminUser = 'admin', realm = REALM }) {
  let token;
  let tokenExpires = 0;

  async function accessToken() {
    if (token && Date.now() < tokenExpires) return token;
    const response = await fetch(`${url}/realms/master/protocol/openid-connect/token`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({ grant_type: 'password', client_id: 'admin-cli', username: adminUser, password: adminPassword }),
    });
    if (!response.ok) throw new Error(`Keycloak admin sign-in: ${response.status} ${await response.text()}`);
    const answer = await response.json();
    token = answer.access_token;
    tokenExpires = Date.now() + (answer.expires_in - 10) * 1000;
    return token;
  }

  async function call(method, path, body) {
    const response = await fetch(`${url}/admin/realms${path}`, {
      method,
      headers: {
        Authorization: `Bearer ${await accessToken()}`,
        ...(body === undefined ? {} : { 'Content-Type': 'application/json' }),
      },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`Keycloak admin ${method} ${path}: ${response.status} ${text}`);
    return text ? JSON.parse(text) : undefined;
  }

  async function userId(username) {
    const [user] = await call('GET', `/${realm}/users?exact=true&username=${encodeURIComponent(username)}`);
    if (!user) throw new Error(`no user ${username} in realm ${realm}`);
    return user.id;
  }

  async function setPassword(username, password) {
    await call('PUT', `/${realm}/users/${await userId(username)}/reset-password`, { type: 'password', value: password, temporary: false });
  }

  return {
    call,
    /** Makes the realm from the repository's file; `accessTokenLifespan` (seconds) overrides the file's. */
    async createRealm({ accessTokenLifespan } = {}) {
      const representation = JSON.parse(await readFile(REALM_FILE, 'utf8'));
      if (accessTokenLifespan) representation.accessTokenLifespan = accessTokenLifespan;
      await call('POST', '', representation);
    },
    setPassword,
    /** A realm user with this password; one that exists already (a test run again) gets the new password. */
    async createUser(username, password, { firstName = username, lastName = 'Test' } = {}) {
      try {
        await call('POST', `/${realm}/users`, {
          username, enabled: true, email: `${username}@velmora.local`, emailVerified: true, firstName, lastName,
        });
      } catch (failure) {
        if (!failure.message.includes(': 409 ')) throw failure;
      }
      await setPassword(username, password);
    },
    /** Realm settings, e.g. `{ accessTokenLifespan: 20 }`; tokens issued from then on follow them. */
    async updateRealm(settings) {
      await call('PUT', `/${realm}`, settings);
    },
    /** Ends every SSO session of the user: its tokens can no longer be renewed or pass userinfo. */
    async logoutUser(username) {
      await call('POST', `/${realm}/users/${await userId(username)}/logout`);
    },
  };
}

async function setup() {
  const { KEYCLOAK_URL: url, KEYCLOAK_ADMIN_PASSWORD: adminPassword, DEMO_PASSWORD: password, ACCESS_TOKEN_LIFESPAN } = process.env;
  const admin = keycloakAdmin({ url, adminPassword });
  await admin.createRealm({ accessTokenLifespan: Number(ACCESS_TOKEN_LIFESPAN) || undefined });
  for (const username of ['alice', 'bob', 'carol']) await admin.setPassword(username, password);
}

if (process.argv[1] === fileURLToPath(import.meta.url) && process.argv[2] === 'setup') {
  setup().catch((failure) => {
    console.error(failure.message);
    process.exit(1);
  });
}
