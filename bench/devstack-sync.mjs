// Local stack /sync benchmark on loopback (run by hand: `node bench/devstack-sync.mjs`, after
// `make build`). Starts its own build/velmora-devstack on a free port, in memory, with the seed.
//
// 1. Wake-up: bob long-polls /sync; alice sends a message; time from the start of alice's send
//    to bob's answer. Baseline in the same run: the round trip of the send alone.
// 2. Fan-out: 200 clients (devices of bob) long-poll at once; alice sends; time until all 200
//    have the message; every request must succeed.
// 3. Scale: bob joins LARGE_ROOMS (default 2,000) more rooms and reads each; the wake-up of 1. again, against its
//    figure with bob's few rooms of the seed (ratio); and the memory an initial sync of all those
//    rooms takes: the stack's peak resident memory (VmHWM, reset just before) over one such answer;
//    and the time of such a first sync as the front end asks for it (one timeline event per room,
//    without the state it does not read), median of INITIAL_ROUNDS, to the parsed answer.
import { spawn } from 'node:child_process';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { performance } from 'node:perf_hooks';
import http from 'node:http';
import { readFile, writeFile } from 'node:fs/promises';
import { FIRST_SYNC_FILTER } from './support/firstSync.mjs';

// Keep-alive connections, as a client's sync loop uses; enough of them for every poller at once.
const agent = new http.Agent({ keepAlive: true, maxSockets: 1024 });

// DEVSTACK measures another build (e.g. a copy of the one before a change).
const BIN = process.env.DEVSTACK ? resolve(process.env.DEVSTACK) : resolve(fileURLToPath(new URL('../build/velmora-devstack', import.meta.url)));
const ROUNDS = Number(process.env.ROUNDS ?? 200);
const CLIENTS = Number(process.env.CLIENTS ?? 200);
const FANOUT_ROUNDS = Number(process.env.FANOUT_ROUNDS ?? 20);
const LARGE_ROOMS = Number(process.env.LARGE_ROOMS ?? 2000);
const INITIAL_ROUNDS = Number(process.env.INITIAL_ROUNDS ?? 9);
const password = 'bench-' + Math.random().toString(36).slice(2);

const child = spawn(BIN, ['--port', '0', '--memory', '--seed', 'demo', '--seed-password', password], { stdio: ['ignore', 'pipe', 'pipe'] });
const base = await new Promise((done, fail) => {
  let out = '';
  const onData = (d) => {
    out += d;
    const m = out.match(/listening on (http:\/\/127\.0\.0\.1:\d+)/);
    if (m) done(m[1]);
  };
  child.stdout.on('data', onData);
  child.stderr.on('data', onData);
  child.once('exit', () => fail(new Error(`devstack ended:\n${out}`)));
});

function api(token, method, path, body) {
  return new Promise((done, fail) => {
    const data = body === undefined ? undefined : JSON.stringify(body);
    const req = http.request(`${base}/_matrix/client/v3${path}`, {
      method,
      agent,
      headers: {
        ...(token ? { Authorization: `Bearer ${token}` } : {}),
        ...(data ? { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(data) } : {}),
      },
    }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (c) => { text += c; });
      res.on('end', () => (res.statusCode < 300 ? done(JSON.parse(text)) : fail(new Error(`${method} ${path}: ${res.statusCode} ${text}`))));
    });
    req.on('error', fail);
    req.end(data);
  });
}
const login = async (user) =>
  (await api(null, 'POST', '/login', { type: 'm.login.password', identifier: { type: 'm.id.user', user }, password })).access_token;

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const p95 = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length * 0.95)]; };

try {
  const alice = await login('alice');
  const bob = await login('bob');
  const { room_id: room } = await api(alice, 'POST', '/createRoom', { name: 'bench', invite: ['@bob:velmora.local'] });
  await api(bob, 'POST', `/rooms/${encodeURIComponent(room)}/join`, {});
  const filter = encodeURIComponent(JSON.stringify({ room: { timeline: { limit: 10 } } }));
  let since = (await api(bob, 'GET', `/sync?filter=${filter}&timeout=0`)).next_batch;

  let txn = 0;
  const send = (token, body) =>
    api(token, 'PUT', `/rooms/${encodeURIComponent(room)}/send/m.room.message/b${++txn}`, { msgtype: 'm.text', body });

  // 1. Wake-up latency against the send's own round trip.
  const wake = [];
  const sendRtt = [];
  const wakeRound = async (i) => {
    const poll = api(bob, 'GET', `/sync?filter=${filter}&timeout=30000&since=${since}`);
    await new Promise((r) => setTimeout(r, 2)); // let the poll reach the server and wait
    const t0 = performance.now();
    const sent = send(alice, `w${i}`).then(() => performance.now() - t0);
    const answer = await poll;
    wake.push(performance.now() - t0);
    sendRtt.push(await sent);
    const events = answer.rooms.join[room]?.timeline.events ?? [];
    if (!events.some((e) => e.content.body === `w${i}`)) throw new Error('wake-up answer without the message');
    since = answer.next_batch;
  };
  for (let i = 0; i < ROUNDS; i += 1) await wakeRound(i);
  const joinedRooms = async (token) => (await api(token, 'GET', '/joined_rooms')).joined_rooms.length;
  const fewRooms = await joinedRooms(bob);

  // 2. Fan-out to concurrent long-polling clients.
  const tokens = [];
  for (let i = 0; i < CLIENTS; i += 1) tokens.push(await login('bob'));
  const positions = await Promise.all(tokens.map(async (t) => (await api(t, 'GET', `/sync?filter=${filter}&timeout=0`)).next_batch));
  let errors = 0;
  const fanout = [];
  for (let round = 0; round < FANOUT_ROUNDS; round += 1) {
    const polls = tokens.map((t, i) =>
      api(t, 'GET', `/sync?filter=${filter}&timeout=30000&since=${positions[i]}`)
        .then((a) => { positions[i] = a.next_batch; return a; })
        .catch(() => { errors += 1; return null; }));
    await new Promise((r) => setTimeout(r, 50));
    const t0 = performance.now();
    await send(alice, `f${round}`);
    const answers = await Promise.all(polls);
    fanout.push(performance.now() - t0);
    for (const a of answers) if (!a?.rooms.join[room]?.timeline.events.some((e) => e.content.body === `f${round}`)) errors += 1;
  }

  // 3. The same wake-up with bob in thousands of rooms, and the memory of one initial sync of them.
  let next = 0;
  const joinOne = async () => {
    while (next < LARGE_ROOMS) {
      const i = next++;
      const { room_id: id } = await api(alice, 'POST', '/createRoom', { name: `schaal ${i}`, invite: ['@bob:velmora.local'] });
      await api(bob, 'POST', `/rooms/${encodeURIComponent(id)}/join`, {});
      const { event_id: read } = await api(alice, 'PUT', `/rooms/${encodeURIComponent(id)}/send/m.room.message/s${i}`, { msgtype: 'm.text', body: `s${i}` });
      await api(bob, 'POST', `/rooms/${encodeURIComponent(id)}/receipt/m.read/${encodeURIComponent(read)}`, {});
    }
  };
  await Promise.all([joinOne(), joinOne(), joinOne(), joinOne()]);
  const manyRooms = await joinedRooms(bob);
  since = (await api(bob, 'GET', `/sync?filter=${filter}&timeout=0&since=${since}`)).next_batch;
  const fewWake = wake.splice(0);
  const fewSend = sendRtt.splice(0);
  for (let i = 0; i < ROUNDS; i += 1) await wakeRound(ROUNDS + i);
  const peakKiB = async () => Number((await readFile(`/proc/${child.pid}/status`, 'utf8')).match(/^VmHWM:\s+(\d+) kB/m)[1]);
  // Writing 5 to clear_refs resets the peak to the present resident size (Linux 4.0 and later).
  await writeFile(`/proc/${child.pid}/clear_refs`, '5');
  const peakBefore = await peakKiB();
  const initial = await api(bob, 'GET', `/sync?filter=${filter}&timeout=0`);
  const peakAfter = await peakKiB();
  const answered = Object.keys(initial.rooms.join).length;
  const firstSync = [];
  for (let i = 0; i < INITIAL_ROUNDS; i += 1) {
    const t0 = performance.now();
    await api(bob, 'GET', `/sync?filter=${FIRST_SYNC_FILTER}&timeout=0`);
    firstSync.push(performance.now() - t0);
  }

  const f = (x) => x.toFixed(2);
  console.log(`wake-up after send: median ${f(median(fewWake))} ms, p95 ${f(p95(fewWake))} ms (${ROUNDS} rounds)`);
  console.log(`baseline send round trip: median ${f(median(fewSend))} ms; ratio wake/send ${f(median(fewWake) / median(fewSend))}`);
  console.log(`${CLIENTS} long-polling clients: all answered in median ${f(median(fanout))} ms, p95 ${f(p95(fanout))} ms ` +
    `(${FANOUT_ROUNDS} rounds), errors ${errors}; per client ${f(median(fanout) / CLIENTS)} ms`);
  console.log(`wake-up with bob in ${fewRooms} rooms: median ${f(median(fewWake))} ms; in ${manyRooms} rooms: median ${f(median(wake))} ms, ` +
    `p95 ${f(p95(wake))} ms; ratio ${f(median(wake) / median(fewWake))} (send round trip then ${f(median(sendRtt))} ms)`);
  console.log(`initial sync of ${answered} rooms: the stack's peak resident memory ${f(peakBefore / 1024)} → ${f(peakAfter / 1024)} MiB ` +
    `(+${f((peakAfter - peakBefore) / 1024)} MiB); as the front end asks for it: median ${f(median(firstSync))} ms (${INITIAL_ROUNDS} rounds)`);
  if (errors) process.exitCode = 1;
} finally {
  agent.destroy();
  child.kill('SIGTERM');
}
