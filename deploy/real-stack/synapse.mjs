// Synapse's client and admin APIs as the real-stack scripts and tests use them: Matrix sessions for
// users through the JWT login the backend uses too, an admin session through the registration shared
// secret, and plain Client-Server calls.
//
//   const synapse = synapseClient({ url, serverName, jwtSecret, registrationSecret });
//   const alice = await synapse.login('alice');                    // { userId, accessToken, deviceId }
//   await synapse.matrix(alice, 'POST', '/createRoom', { name: 'x' });
//   await synapse.admin('DELETE', `/v2/users/${id}/devices/${device}`);
import { createHmac, randomBytes } from 'node:crypto';

/** An HS256 JSON Web Token, as Synapse's `jwt_config` checks it. */
export function hs256(claims, secret) {
  const encode = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
  const unsigned = `${encode({ alg: 'HS256', typ: 'JWT' })}.${encode(claims)}`;
  return `${unsigned}.${createHmac('sha256', secret).update(unsigned).digest('base64url')}`;
}

/**
 * A JSON call to a homeserver as `session` (or none): `url` + `prefix` + `path`; resolves to the JSON
 * answer, throws with the status (and the parsed error body) otherwise.
 */
export function homeserverRequest(url) {
  return async (prefix, session, method, path, body) => {
    const response = await fetch(`${url}${prefix}${path}`, {
      method,
      headers: {
        ...(session ? { Authorization: `Bearer ${session.accessToken}` } : {}),
        ...(body === undefined ? {} : { 'Content-Type': 'application/json' }),
      },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) {
      const error = new Error(`${method} ${path}: ${response.status} ${text}`);
      error.status = response.status;
      error.body = text ? JSON.parse(text) : null;
      throw error;
    }
    return text ? JSON.parse(text) : {};
  };
}

export function synapseClient({ url, serverName, jwtSecret, registrationSecret }) {
  let adminSession;
  const request = homeserverRequest(url);

  /** A Client-Server API call as `session`; resolves to the JSON answer, throws with the status otherwise. */
  const matrix = (session, method, path, body) => request('/_matrix/client/v3', session, method, path, body);

  /** The harness's own server admin, registered once through the shared secret. */
  async function adminLogin() {
    if (adminSession) return adminSession;
    const { nonce } = await request('/_synapse/admin/v1', null, 'GET', '/register');
    const username = `e2eadmin${randomBytes(4).toString('hex')}`;
    const password = randomBytes(24).toString('base64url');
    const mac = createHmac('sha1', registrationSecret).update(`${nonce}\0${username}\0${password}\0admin`).digest('hex');
    const answer = await request('/_synapse/admin/v1', null, 'POST', '/register', { nonce, username, password, admin: true, mac });
    adminSession = { userId: answer.user_id, accessToken: answer.access_token, deviceId: answer.device_id };
    return adminSession;
  }

  return {
    url,
    serverName,
    matrix,
    /** A new Matrix device for `username` (the account is made on first login). */
    async login(username, { deviceName = 'e2e' } = {}) {
      const now = Math.floor(Date.now() / 1000);
      const answer = await matrix(null, 'POST', '/login', {
        type: 'org.matrix.login.jwt',
        token: hs256({ sub: username, iat: now, exp: now + 300 }, jwtSecret),
        initial_device_display_name: deviceName,
      });
      return { userId: answer.user_id, accessToken: answer.access_token, deviceId: answer.device_id };
    },
    /** A Synapse admin API call (path after /_synapse/admin). */
    async admin(method, path, body) {
      return request('/_synapse/admin', await adminLogin(), method, path, body);
    },
  };
}
