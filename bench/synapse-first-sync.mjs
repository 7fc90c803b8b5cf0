// The homeserver's side of a large account's sign-in on the real stack: how long Synapse takes to
// answer the first sync the front end asks for, against the first answer of simplified sliding sync
// (MSC4186) for the whole list and for a first screen of it.
//
//   scripts/real-stack.sh start > build/real-stack.env
//   VELMORA_E2E_STACK=real node bench/synapse-first-sync.mjs [rounds]; scripts/real-stack.sh stop
//
// Environment: SIZE=2000 (conversations of alice's account, grown as in bench/scale-signin.mjs),
// SCREEN=20 (rooms of a first screen). Each request comes from a new device of alice, so that no
// answer is served from the homeserver's cache of a device's syncs; the kinds alternate per round.
// Prints per kind the median time to the whole answer (read and parsed) and the answer's size.
import { performance } from 'node:perf_hooks';
import { startStack } from '../e2e/support/stack.mjs';
import { growAccount, restAfterGrowth } from './support/account.mjs';
import { median } from './support/benchPage.mjs';
import { FIRST_SYNC_FILTER } from './support/firstSync.mjs';

const rounds = Number(process.argv[2] ?? 5);
const SIZE = Number(process.env.SIZE ?? 2000);
const SCREEN = Number(process.env.SCREEN ?? 20);

// What the list reads of a room, asked for as sliding sync asks: named state, lazy-loaded members.
const REQUIRED_STATE = [
  ['m.room.create', ''], ['m.room.name', ''], ['m.room.avatar', ''], ['m.room.canonical_alias', ''], ['m.room.topic', ''],
  ['m.room.power_levels', ''], ['m.room.encryption', ''], ['m.room.member', '$LAZY'], ['m.room.member', '$ME'],
  ['eu.velmora.classification', ''], ['eu.velmora.call', ''], ['m.bridge', '*'], ['uk.half-shot.bridge', '*'],
];
// A first sliding sync answer for the first `rooms` rooms of the list.
const sliding = (session, rooms) => timed(session, '/_matrix/client/unstable/org.matrix.simplified_msc3575/sync?timeout=0', {
  method: 'POST',
  body: JSON.stringify({
    lists: { all: { ranges: [[0, rooms - 1]], required_state: REQUIRED_STATE, timeline_limit: 1 } },
    extensions: { account_data: { enabled: true }, receipts: { enabled: true }, typing: { enabled: true } },
  }),
});

const stack = await startStack();
const homeserver = stack.homeserverUrl;

async function timed(session, path, init = {}) {
  const started = performance.now();
  const answer = await fetch(`${homeserver}${path}`, { ...init, headers: { Authorization: `Bearer ${session.accessToken}`, 'Content-Type': 'application/json' } });
  const text = await answer.text();
  if (!answer.ok) throw new Error(`${path.split('?')[0]}: ${answer.status} ${text.slice(0, 200)}`);
  const body = JSON.parse(text);
  return { ms: performance.now() - started, bytes: text.length, body };
}

const kinds = {
  classic: (session) => timed(session, `/_matrix/client/v3/sync?timeout=0&filter=${FIRST_SYNC_FILTER}`),
  'sliding, whole list': (session) => sliding(session, SIZE),
  [`sliding, first ${SCREEN}`]: (session) => sliding(session, SCREEN),
};

try {
  const alice = await stack.login('alice');
  const bob = await stack.login('bob');
  const total = await growAccount(stack, alice, bob, SIZE);
  await restAfterGrowth();
  const results = Object.fromEntries(Object.keys(kinds).map((kind) => [kind, []]));
  for (let round = 0; round < rounds; round++) {
    const order = round % 2 ? Object.keys(kinds).reverse() : Object.keys(kinds);
    for (const kind of order) {
      const r = await kinds[kind](await stack.login('alice', { deviceName: 'bench' }));
      const rooms = Object.keys(r.body.rooms?.join ?? r.body.rooms ?? {}).length;
      results[kind].push(r);
      console.log(`${kind}, round ${round + 1}: ${r.ms.toFixed(0)} ms, ${(r.bytes / 1024).toFixed(0)} KiB, ${rooms} rooms`);
    }
  }
  console.log(`\nalice in ${total} rooms, medians of ${rounds}:`);
  console.log('| first answer | time | size |\n|---|---|---|');
  for (const [kind, list] of Object.entries(results)) {
    console.log(`| ${kind} | ${(median(list.map((r) => r.ms)) / 1000).toFixed(2)} s | ${(median(list.map((r) => r.bytes)) / 1024).toFixed(0)} KiB |`);
  }
} finally {
  await stack.stop();
}
