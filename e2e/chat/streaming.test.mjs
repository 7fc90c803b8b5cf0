// Video that starts before the whole file has arrived, in Chromium and in the desktop window, with
// the token only in the Authorization header. The player's streaming module (built from the front
// end's source) runs in both engines against a media server stand-in that sends the first half of
// the file and then holds the rest back until the test lets it go: a player that needed the whole
// file could not start while the server holds.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { fileURLToPath } from 'node:url';
import { readFile } from 'node:fs/promises';
import { build } from 'esbuild';
import { launchBrowser } from '../support/web.mjs';
import { waitFor } from '../support/wait.mjs';
import { startDesktop } from '../support/desktop.mjs';
import { FIXTURE_EXECUTABLE } from '../shell/fixture.mjs';

// The fixture build's policy lets pages connect to the stack's address, where this stand-in listens.
const PORT = 8008;
const ORIGIN = `http://127.0.0.1:${PORT}`;
const TOKEN = 'secret-token';

let browser;
let video; // a WebM file recorded by Chromium itself
let mp4; // { faststart, indexLast } file contents
let streaming; // the front end's streaming module as a script

// Six seconds of a moving picture as VP8 WebM, recorded in the page.
async function recordWebm(page) {
  const base64 = await page.evaluate(async () => {
    const canvas = Object.assign(document.createElement('canvas'), { width: 320, height: 240 });
    const context = canvas.getContext('2d');
    const recorder = new MediaRecorder(canvas.captureStream(25), { mimeType: 'video/webm;codecs=vp8', videoBitsPerSecond: 2_000_000 });
    const chunks = [];
    recorder.ondataavailable = (event) => chunks.push(event.data);
    let frame = 0;
    const draw = setInterval(() => {
      context.fillStyle = `hsl(${(frame += 7) % 360} 80% 50%)`;
      context.fillRect(0, 0, 320, 240);
      for (let i = 0; i < 200; i++) {
        context.fillStyle = `rgb(${Math.random() * 255} ${Math.random() * 255} 0)`;
        context.fillRect(Math.random() * 320, Math.random() * 240, 8, 8);
      }
    }, 40);
    recorder.start(1000);
    await new Promise((done) => setTimeout(done, 6000));
    const stopped = new Promise((done) => (recorder.onstop = done));
    recorder.stop();
    await stopped;
    clearInterval(draw);
    const bytes = new Uint8Array(await new Blob(chunks).arrayBuffer());
    let text = '';
    for (const b of bytes) text += String.fromCharCode(b);
    return btoa(text);
  });
  return Buffer.from(base64, 'base64');
}

const MP4 = {
  // Four seconds of H.264 and AAC made by ffmpeg, once with the index first (-movflags +faststart)
  // and once with it after the media data, as cameras and phones write it.
  faststart: fileURLToPath(new URL('../../frontend/matrix/testdata/video-faststart.mp4', import.meta.url)),
  indexLast: fileURLToPath(new URL('../../frontend/matrix/testdata/video-index-last.mp4', import.meta.url)),
};

const MP4_TYPE = 'video/mp4; codecs="avc1.4d400c, mp4a.40.2"';

/**
 * Serves `file` at /media/<n>: the first half at once, the rest once `release()` is called. A Range
 * request from a position on is answered at once with 206 where `ranges` is set, and with the whole
 * file (held back the same way) where not, as by a server that ignores Range.
 */
async function holdingServer(file, { type, ranges }) {
  const state = { requests: [], served: 0, held: false, rangeClosed: false, release: () => {} };
  const server = createServer((request, response) => {
    // Like a homeserver on another origin: Authorization allowed, Content-Range not exposed.
    const cors = { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': 'Authorization' };
    if (request.method === 'OPTIONS') return response.writeHead(204, cors).end();
    if (!request.url.startsWith('/media/')) return response.writeHead(200, { 'Content-Type': 'text/html' }).end('<!doctype html><title>player</title>');
    const range = request.headers.range ?? null;
    state.requests.push({ url: request.url, authorization: request.headers.authorization ?? null, range });
    if (request.headers.authorization !== `Bearer ${TOKEN}`) return response.writeHead(401, cors).end();
    const from = /^bytes=(\d+)-$/.exec(range ?? '')?.[1];
    if (from !== undefined && ranges) {
      const part = file.subarray(Number(from));
      return response
        .writeHead(206, { ...cors, 'Content-Type': type, 'Content-Length': part.length, 'Content-Range': `bytes ${from}-${file.length - 1}/${file.length}` })
        .end(part);
    }
    if (range !== null) response.once('close', () => (state.rangeClosed = true));
    response.writeHead(200, { ...cors, 'Content-Type': type, 'Content-Length': file.length });
    const half = Math.floor(file.length / 2);
    response.write(file.subarray(0, half), () => {
      if (range !== null) return;
      state.served = half;
      state.held = true;
    });
    if (range !== null) return;
    state.release = () => {
      state.held = false;
      response.end(file.subarray(half), () => (state.served = file.length));
    };
  });
  await new Promise((ok, fail) => server.once('error', fail).listen(PORT, '127.0.0.1', ok));
  return {
    state,
    close: () => {
      server.closeAllConnections();
      return new Promise((done) => server.close(done));
    },
  };
}

// Runs in the page: starts the player; `window.__player.started` settles once it plays (or fails).
const START = `
  const [url, token] = [arguments[0], arguments[1]];
  const done = arguments[arguments.length - 1];
  const element = Object.assign(document.createElement('video'), { muted: true, controls: true });
  document.body.append(element);
  const started = new Promise((resolve) => {
    element.addEventListener('playing', () => resolve({ playing: true }), { once: true });
    element.addEventListener('error', () => resolve({ error: element.error?.message || 'error ' + element.error?.code }), { once: true });
  });
  const playback = VelmoraStreaming.playStreamed(element, url, { Authorization: 'Bearer ' + token });
  const finished = playback.done.then(() => 'done', (e) => 'failed: ' + e.message);
  window.__player = { element, started, finished };
  element.play().catch(() => {});
  done(true);
`;
const STARTED = 'window.__player.started.then(arguments[arguments.length - 1])';
const FINISHED = 'window.__player.finished.then(arguments[arguments.length - 1])';
const NOTHING_TO_PLAY = 'arguments[arguments.length - 1]({ src: window.__player.element.getAttribute("src"), readyState: window.__player.element.readyState })';

const CASES = [
  { name: 'a WebM video', file: () => video, type: 'video/webm', requests: ['main'] },
  { name: 'an MP4 video with its index first', file: () => mp4.faststart, type: 'video/mp4', requests: ['main'] },
  // The index is read with a Range request from where the media data ends.
  { name: 'an MP4 video with its index last', file: () => mp4.indexLast, type: 'video/mp4', ranges: true, requests: ['main', 'range'] },
];

before(async () => {
  browser = await launchBrowser();
  const page = await browser.newPage();
  video = await recordWebm(page);
  await page.close();
  mp4 = { faststart: await readFile(MP4.faststart), indexLast: await readFile(MP4.indexLast) };
  // The module and what it loads (mp4box.js) as one script, as the front end's build bundles them.
  const script = await build({
    entryPoints: [fileURLToPath(new URL('../../frontend/matrix/mediaStreaming.ts', import.meta.url))],
    bundle: true,
    write: false,
    format: 'iife',
    globalName: 'VelmoraStreaming',
    target: 'es2020',
    logLevel: 'error',
  });
  streaming = script.outputFiles[0].text;
});

after(async () => {
  await browser?.close();
});

// `open()` readies an engine's page once the server listens and returns { run(script, ...args) },
// where the script ends by calling its last argument.
async function playsBeforeTheDownloadEnds(open, { file, type, ranges = false, requests }) {
  const bytes = file();
  const server = await holdingServer(bytes, { type, ranges });
  try {
    const engine = await open();
    if (type === 'video/mp4') {
      // Otherwise the player rightly waits for the whole file, and this test for its time limit.
      const supported = await engine.run('arguments[arguments.length - 1](MediaSource.isTypeSupported(arguments[0]))', MP4_TYPE);
      assert.ok(supported, `this engine's MediaSource refuses ${MP4_TYPE} (WebKitGTK: is gstreamer1.0-libav installed? see scripts/bootstrap.sh)`);
    }
    const url = `${ORIGIN}/media/1`;
    await engine.run(`${streaming}; ${START}`, url, TOKEN);
    assert.deepEqual(await engine.run(STARTED), { playing: true });
    // It plays while the server still holds back the second half.
    assert.equal(server.state.held, true);
    assert.ok(server.state.served < bytes.length, `${server.state.served} of ${bytes.length} bytes served`);

    server.state.release();
    assert.equal(await engine.run(FINISHED), 'done');
    assert.equal(server.state.served, bytes.length);
    // The token in the header of every request and nowhere in an address.
    assert.deepEqual(
      server.state.requests.map(({ url, authorization, range }) => ({ url, authorization, ranged: range !== null })),
      requests.map((kind) => ({ url: '/media/1', authorization: `Bearer ${TOKEN}`, ranged: kind === 'range' })),
    );
  } finally {
    server.state.release();
    await server.close();
  }
}

async function inChromium(play) {
  const page = await browser.newPage();
  try {
    // The page lives on the stand-in's own origin, as the front end lives beside its servers.
    await play(async () => {
      await page.goto(`${ORIGIN}/page`);
      return {
        run: (script, ...args) => page.evaluate(([body, values]) => new Promise((done) => new Function(body)(...values, done)), [script, args]),
      };
    });
  } finally {
    await page.close();
  }
}

async function inDesktopWindow(play) {
  const desktop = await startDesktop({ executable: FIXTURE_EXECUTABLE });
  try {
    await play(async () => ({ run: (script, ...args) => desktop.executeAsync(script, ...args) }));
  } catch (error) {
    error.message += `\n--- desktop output ---\n${desktop.output()}`;
    throw error;
  } finally {
    await desktop.kill();
  }
}

for (const item of CASES) {
  test(`Chromium plays ${item.name} before the whole file has arrived`, () => inChromium((open) => playsBeforeTheDownloadEnds(open, item)));
}

// WebKitGTK plays H.264 and AAC through GStreamer's libav plugin (gstreamer1.0-libav, which Debian
// installs with WebKitGTK unless recommended packages are left out).
for (const item of CASES) {
  test(`the desktop window plays ${item.name} before the whole file has arrived`, () => inDesktopWindow((open) => playsBeforeTheDownloadEnds(open, item)));
}

// A seek into the part still held back waits for it, then plays on from there.
const SEEK_AHEAD = `
  const done = arguments[arguments.length - 1];
  const { element } = window.__player;
  window.__player.seeked = new Promise((resolve) => element.addEventListener('seeked', () => resolve(element.currentTime), { once: true }));
  element.currentTime = 3.5;
  done({ seeking: element.seeking });
`;
const PLAYS_ON_FROM_SEEK = `
  const done = arguments[arguments.length - 1];
  const { element, seeked } = window.__player;
  seeked.then((at) => {
    const check = () => (element.currentTime > at && !element.paused ? done({ at: Math.floor(at * 10) / 10, playing: true }) : setTimeout(check, 50));
    check();
  });
`;

for (const [engine, within] of [
  ['Chromium', inChromium],
  ['the desktop window', inDesktopWindow],
]) {
  test(`${engine} waits for the part of an MP4 video a seek jumps to`, () =>
    within(async (open) => {
      const bytes = mp4.faststart;
      const server = await holdingServer(bytes, { type: 'video/mp4', ranges: false });
      try {
        const engine = await open();
        await engine.run(`${streaming}; ${START}`, `${ORIGIN}/media/1`, TOKEN);
        assert.deepEqual(await engine.run(STARTED), { playing: true });
        // The first half holds about two of the four seconds.
        assert.deepEqual(await engine.run(SEEK_AHEAD), { seeking: true });
        assert.equal(server.state.held, true);
        // Still seeking: the part is not there, and the element neither jumps elsewhere nor gives up.
        assert.equal(await engine.run('arguments[arguments.length - 1](window.__player.element.seeking)'), true);
        server.state.release();
        assert.deepEqual(await engine.run(PLAYS_ON_FROM_SEEK), { at: 3.5, playing: true });
        assert.equal(await engine.run(FINISHED), 'done');
      } finally {
        server.state.release();
        await server.close();
      }
    }));
}

test('Chromium plays an MP4 video with its index last once it has arrived where the server ignores Range', () =>
  inChromium(async (open) => {
    const bytes = mp4.indexLast;
    const server = await holdingServer(bytes, { type: 'video/mp4', ranges: false });
    try {
      const engine = await open();
      await engine.run(`${streaming}; ${START}`, `${ORIGIN}/media/1`, TOKEN);
      // The answer to the Range request was the whole file: it is dropped, and the first request
      // carries on. Nothing can play before the index, which comes last.
      await waitFor(() => server.state.rangeClosed, { message: 'the ignored Range request to be dropped' });
      assert.equal(server.state.held, true);
      assert.deepEqual(await engine.run(NOTHING_TO_PLAY), { src: null, readyState: 0 });

      server.state.release();
      assert.deepEqual(await engine.run(STARTED), { playing: true });
      assert.equal(await engine.run(FINISHED), 'done');
      assert.deepEqual(
        server.state.requests.map(({ url, authorization, range }) => ({ url, authorization, ranged: range !== null })),
        [false, true].map((ranged) => ({ url: '/media/1', authorization: `Bearer ${TOKEN}`, ranged })),
      );
    } finally {
      server.state.release();
      await server.close();
    }
  }));
