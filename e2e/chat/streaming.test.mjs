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
import { transformWithEsbuild } from 'vite';
import { launchBrowser } from '../support/web.mjs';
import { startDesktop } from '../support/desktop.mjs';
import { FIXTURE_EXECUTABLE } from '../shell/fixture.mjs';

// The fixture build's policy lets pages connect to the stack's address, where this stand-in listens.
const PORT = 8008;
const ORIGIN = `http://127.0.0.1:${PORT}`;
const TOKEN = 'secret-token';

let browser;
let video; // a WebM file recorded by Chromium itself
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

/** Serves `video` at /media/<n>: the first half at once, the rest once `release()` is called. */
async function holdingServer() {
  const state = { requests: [], served: 0, held: false, release: () => {} };
  const server = createServer((request, response) => {
    const cors = { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': 'Authorization' };
    if (request.method === 'OPTIONS') return response.writeHead(204, cors).end();
    if (!request.url.startsWith('/media/')) return response.writeHead(200, { 'Content-Type': 'text/html' }).end('<!doctype html><title>player</title>');
    state.requests.push({ url: request.url, authorization: request.headers.authorization ?? null });
    if (request.headers.authorization !== `Bearer ${TOKEN}`) return response.writeHead(401, cors).end();
    response.writeHead(200, { ...cors, 'Content-Type': 'video/webm', 'Content-Length': video.length });
    const half = Math.floor(video.length / 2);
    response.write(video.subarray(0, half), () => {
      state.served = half;
      state.held = true;
    });
    state.release = () => {
      state.held = false;
      response.end(video.subarray(half), () => (state.served = video.length));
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

// Runs in the page: starts the player and reports once it plays (or fails).
const PLAY = `
  const [url, token] = [arguments[0], arguments[1]];
  const done = arguments[arguments.length - 1];
  const element = Object.assign(document.createElement('video'), { muted: true, controls: true });
  document.body.append(element);
  window.__player = { element, playback: VelmoraStreaming.playStreamed(element, url, { Authorization: 'Bearer ' + token }) };
  window.__player.finished = window.__player.playback.done.then(() => 'done', (e) => 'failed: ' + e.message);
  element.addEventListener('playing', () => done({ playing: true, time: element.currentTime }), { once: true });
  element.addEventListener('error', () => done({ error: element.error?.message ?? 'error' }), { once: true });
  element.play().catch(() => {});
`;

before(async () => {
  browser = await launchBrowser();
  const page = await browser.newPage();
  video = await recordWebm(page);
  await page.close();
  // The module imports nothing, so stripping its types is all it takes to run it as a script.
  const source = fileURLToPath(new URL('../../frontend/matrix/mediaStreaming.ts', import.meta.url));
  const script = await transformWithEsbuild(await readFile(source, 'utf8'), source, {
    format: 'iife',
    globalName: 'VelmoraStreaming',
    target: 'es2020',
  });
  streaming = script.code;
});

after(async () => {
  await browser?.close();
});

// `open()` readies an engine's page once the server listens and returns { run(script, ...args) },
// where the script ends by calling its last argument.
async function playsBeforeTheDownloadEnds(open) {
  const server = await holdingServer();
  try {
    const engine = await open();
    const url = `${ORIGIN}/media/1`;
    const started = await engine.run(`${streaming}; ${PLAY}`, url, TOKEN);
    assert.deepEqual({ playing: started.playing, error: started.error }, { playing: true, error: undefined });
    // It plays while the server still holds back the second half.
    assert.equal(server.state.held, true);
    assert.ok(server.state.served < video.length, `${server.state.served} of ${video.length} bytes served`);

    server.state.release();
    assert.equal(await engine.run('window.__player.finished.then(arguments[arguments.length - 1])'), 'done');
    assert.equal(server.state.served, video.length);
    // One request, the token in its header and nowhere in its address.
    assert.deepEqual(server.state.requests, [{ url: '/media/1', authorization: `Bearer ${TOKEN}` }]);
  } finally {
    server.state.release();
    await server.close();
  }
}

test('Chromium plays a video before the whole file has arrived', async () => {
  const page = await browser.newPage();
  try {
    // The page lives on the stand-in's own origin, as the front end lives beside its servers.
    await playsBeforeTheDownloadEnds(async () => {
      await page.goto(`${ORIGIN}/page`);
      return {
        run: (script, ...args) => page.evaluate(([body, values]) => new Promise((done) => new Function(body)(...values, done)), [script, args]),
      };
    });
  } finally {
    await page.close();
  }
});

test('the desktop window plays a video before the whole file has arrived', async () => {
  const desktop = await startDesktop({ executable: FIXTURE_EXECUTABLE });
  try {
    await playsBeforeTheDownloadEnds(async () => ({ run: (script, ...args) => desktop.executeAsync(script, ...args) }));
  } catch (error) {
    error.message += `\n--- desktop output ---\n${desktop.output()}`;
    throw error;
  } finally {
    await desktop.kill();
  }
});
