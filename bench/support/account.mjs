// A large account for the benchmarks of the whole client: rooms added through the Matrix API.

import { setTimeout as sleep } from 'node:timers/promises';

// The front end notifies (and plays a sound) for messages younger than this at sign-in; a grown
// account's messages must be older, as on an account at rest, or the sign-in measures hundreds of
// notifications instead of the list.
const RECENT_MESSAGE_MS = 30_000;
let grownAt = 0;

/** Waits until the last growth's messages no longer count as recent. */
export async function restAfterGrowth() {
  const left = grownAt + RECENT_MESSAGE_MS + 1_000 - Date.now();
  if (left > 0) await sleep(left);
}

/**
 * Grows alice's account to `total` joined rooms (none removed when it holds more), four requests
 * at a time. Each new room has a name and one message; bob joins every other one and sends its
 * message there. Resolves to the number of joined rooms afterwards.
 */
export async function growAccount(stack, alice, bob, total) {
  const joined = async () => (await stack.matrix(alice, 'GET', '/joined_rooms')).joined_rooms.length;
  const before = await joined();
  let next = before;
  const worker = async () => {
    while (next < total) {
      const i = next++;
      const withBob = i % 2 === 0;
      const { room_id: roomId } = await stack.matrix(alice, 'POST', '/createRoom', {
        name: `Schaaltest ${String(i).padStart(4, '0')}`,
        preset: 'private_chat',
        ...(withBob ? { invite: ['@bob:velmora.local'] } : {}),
      });
      const room = encodeURIComponent(roomId);
      if (withBob) await stack.matrix(bob, 'POST', `/rooms/${room}/join`, {});
      await stack.matrix(withBob ? bob : alice, 'PUT', `/rooms/${room}/send/m.room.message/scale${i}`, { msgtype: 'm.text', body: `Bericht ${i}` });
    }
  };
  const started = Date.now();
  await Promise.all([worker(), worker(), worker(), worker()]);
  if (next > before) grownAt = Date.now();
  const after = await joined();
  if (after > before) console.log(`  account grown to ${after} conversations (${after - before} rooms in ${((Date.now() - started) / 1000).toFixed(1)} s)`);
  return after;
}
