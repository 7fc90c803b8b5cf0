// Audio and video that start playing while the rest of the file still arrives. The token may travel
// only in the Authorization header, which a media element cannot send, and a service worker that
// could add it is not available in the desktop window (WebKitGTK allows them only on http and
// https, and the window's origin is its own scheme). So the file is fetched with the header and fed,
// piece by piece, into a MediaSource: the same code in Chromium and in WebKitGTK.
//
// MediaSource takes WebM, MP3 and ADTS AAC as they come, and MP4 once rewritten into fragments
// (mp4Fragments.ts). Anything else (Ogg: no engine's MediaSource takes it, and Ogg files are mostly
// short voice notes), and any codec the engine's MediaSource refuses, is read whole and played from
// an object URL.
/** The first bytes read before the container is decided; WebM names its codecs near the start. */
const HEAD_BYTES = 16 * 1024;

const WEBM_CODECS: ReadonlyArray<[string, string]> = [
  ['V_VP8', 'vp8'],
  ['V_VP9', 'vp9'],
  ['V_AV1', 'av01.0.00M.08'],
  ['A_OPUS', 'opus'],
  ['A_VORBIS', 'vorbis'],
];

function startsWith(bytes: Uint8Array, prefix: number[]): boolean {
  return prefix.every((b, i) => bytes[i] === b);
}

function containsAscii(bytes: Uint8Array, text: string): boolean {
  const first = text.charCodeAt(0);
  outer: for (let i = bytes.indexOf(first); i !== -1 && i + text.length <= bytes.length; i = bytes.indexOf(first, i + 1)) {
    for (let j = 1; j < text.length; j++) if (bytes[i + j] !== text.charCodeAt(j)) continue outer;
    return true;
  }
  return false;
}

/**
 * The MediaSource type for a file that begins with `head`, or null when the container cannot be fed
 * in pieces. `kind` is the element that will play it.
 */
export function streamingType(head: Uint8Array, kind: 'video' | 'audio'): string | null {
  if (startsWith(head, [0x1a, 0x45, 0xdf, 0xa3])) {
    const codecs = WEBM_CODECS.filter(([id]) => containsAscii(head, id)).map(([, codec]) => codec);
    if (codecs.length === 0) return null;
    const hasVideo = codecs.some((c) => !['opus', 'vorbis'].includes(c));
    return `${hasVideo || kind === 'video' ? 'video' : 'audio'}/webm; codecs="${codecs.join(', ')}"`;
  }
  // MP3: an ID3 tag, or a frame header right away.
  if (startsWith(head, [0x49, 0x44, 0x33]) || (head[0] === 0xff && (head[1] & 0xe6) === 0xe2)) return 'audio/mpeg';
  // AAC in ADTS frames.
  if (head[0] === 0xff && (head[1] & 0xf6) === 0xf0) return 'audio/aac';
  return null;
}

/** Whether `head` begins an MP4 (ISO base media) file: its first box is `ftyp`. */
export function isMp4(head: Uint8Array): boolean {
  return head.length >= 8 && String.fromCharCode(...head.subarray(4, 8)) === 'ftyp';
}

export interface StreamingPlayback {
  /** Resolves once the whole file has arrived (or the playback was stopped); rejects on failure. */
  done: Promise<void>;
  /** Stops fetching and releases the element's source. */
  stop(): void;
}

async function readHead(reader: ReadableStreamDefaultReader<Uint8Array>): Promise<{ chunks: Uint8Array[]; ended: boolean }> {
  const chunks: Uint8Array[] = [];
  let size = 0;
  while (size < HEAD_BYTES) {
    const { value, done } = await reader.read();
    if (done) return { chunks, ended: true };
    chunks.push(value);
    size += value.byteLength;
  }
  return { chunks, ended: false };
}

function concat(chunks: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(chunks.reduce((n, c) => n + c.byteLength, 0));
  let at = 0;
  for (const c of chunks) {
    out.set(c, at);
    at += c.byteLength;
  }
  return out;
}

/**
 * Whether `response` to a request for the bytes from `from` on carries exactly those. A server that
 * ignores Range answers 200 with the whole file. Content-Range is checked where the page may read it
 * (a server on another origin must expose it).
 */
export function isRangeFrom(response: Pick<Response, 'status' | 'headers'>, from: number): boolean {
  if (response.status !== 206) return false;
  const range = response.headers.get('Content-Range');
  return range === null || new RegExp(`^bytes ${from}-\\d+/(\\d+|\\*)$`).test(range.trim());
}

/** The bytes from `from` to the end, or null where the server does not answer the range. */
async function fetchFrom(url: string, headers: Record<string, string>, from: number, signal: AbortSignal): Promise<Uint8Array | null> {
  const request = new AbortController();
  const stop = () => request.abort();
  signal.addEventListener('abort', stop);
  try {
    const response = await fetch(url, { headers: { ...headers, Range: `bytes=${from}-` }, signal: request.signal });
    if (!isRangeFrom(response, from)) {
      // Not the part asked for (most likely the whole file again): stop it, the first request carries on.
      request.abort();
      return null;
    }
    return new Uint8Array(await response.arrayBuffer());
  } catch (error) {
    if (signal.aborted) throw error;
    return null;
  } finally {
    signal.removeEventListener('abort', stop);
  }
}

function appended(buffer: SourceBuffer, chunk: Uint8Array): Promise<void> {
  return new Promise((resolve, reject) => {
    buffer.addEventListener('updateend', () => resolve(), { once: true });
    buffer.addEventListener('error', () => reject(new Error('The media could not be decoded')), { once: true });
    buffer.appendBuffer(chunk as BufferSource);
  });
}

/** Attaches a MediaSource through `attach` and returns its one buffer for `type`. */
async function openSource(attach: (source: MediaSource) => void, type: string): Promise<{ source: MediaSource; buffer: SourceBuffer }> {
  const source = new MediaSource();
  const opened = new Promise((resolve) => source.addEventListener('sourceopen', resolve, { once: true }));
  attach(source);
  await opened;
  return { source, buffer: source.addSourceBuffer(type) };
}

function endStream(source: MediaSource): void {
  if (source.readyState === 'open') source.endOfStream();
}

type Reader = ReadableStreamDefaultReader<Uint8Array>;

/** The pieces still to come from `reader`. */
async function* remaining(reader: Reader): AsyncGenerator<Uint8Array> {
  for (let part = await reader.read(); !part.done; part = await reader.read()) yield part.value;
}

/** Feeds a file that MediaSource takes as it comes: the pieces read so far, then the rest. */
async function playAsItComes(reader: Reader, chunks: Uint8Array[], type: string, attach: (source: MediaSource) => void): Promise<void> {
  const { source, buffer } = await openSource(attach, type);
  for (const chunk of chunks) await appended(buffer, chunk);
  for await (const part of remaining(reader)) await appended(buffer, part);
  endStream(source);
}

/**
 * Plays an MP4 file rewritten into fragments, or returns false, leaving every piece read so far in
 * `chunks`, where it cannot: the index is not to be had before the whole file (a server without
 * Range requests), the file cannot be read, or the engine's MediaSource refuses its codecs.
 */
async function playMp4(
  reader: Reader,
  chunks: Uint8Array[],
  fetchIndex: (from: number) => Promise<Uint8Array | null>,
  attach: (source: MediaSource) => void,
): Promise<boolean> {
  // Without the rewriter's code (offline, or a tab outliving an update) the file still plays whole.
  const rewriter = await import('./mp4Fragments').catch(() => null);
  if (!rewriter) return false;
  const { Mp4Fragmenter, mp4Type } = rewriter;
  const fragmenter = new Mp4Fragmenter();
  let received = 0;
  const take = (chunk: Uint8Array) => {
    const wanted = fragmenter.append(chunk, received);
    received += chunk.byteLength;
    return wanted;
  };
  try {
    let wanted = 0;
    for (const chunk of chunks) wanted = take(chunk);
    while (!fragmenter.movie) {
      if (wanted > received) {
        // The index follows the media data: read it from there while the file keeps arriving.
        const index = await fetchIndex(wanted);
        if (!index) return false;
        fragmenter.append(index, wanted);
        if (!fragmenter.movie) return false;
        // The parser passed over the media data while it looked for the index; hand it over again.
        let at = 0;
        for (const chunk of chunks) {
          fragmenter.append(chunk, at);
          at += chunk.byteLength;
        }
        break;
      }
      const part = await reader.read();
      if (part.done) return false;
      chunks.push(part.value);
      wanted = take(part.value);
    }
  } catch (error) {
    if (error instanceof DOMException && error.name === 'AbortError') throw error;
    return false; // The engine may still play the whole file on its own.
  }
  const movie = fragmenter.movie;
  const type = mp4Type(movie);
  if (!type || !MediaSource.isTypeSupported(type)) return false;

  chunks.length = 0; // From here on the fragments carry the file.
  const { source, buffer } = await openSource(attach, type);
  await appended(buffer, new Uint8Array(fragmenter.init!));
  // The whole length at once: the controls show it, and a seek ahead waits for its part to arrive.
  if (movie.duration > 0 && movie.timescale > 0) source.duration = movie.duration / movie.timescale;
  const drain = async () => {
    for (const fragment of fragmenter.takeFragments()) await appended(buffer, new Uint8Array(fragment));
  };
  await drain();
  for await (const part of remaining(reader)) {
    take(part);
    await drain();
  }
  fragmenter.finish();
  await drain();
  endStream(source);
  return true;
}

/**
 * Plays the file at `url` in `element`, fetched with `headers`; where the container allows it, the
 * element starts while the file is still arriving.
 */
export function playStreamed(element: HTMLMediaElement, url: string, headers: Record<string, string>): StreamingPlayback {
  const abort = new AbortController();
  let objectUrl: string | null = null;
  const setSource = (source: Blob | MediaSource) => {
    objectUrl = URL.createObjectURL(source);
    element.src = objectUrl;
  };

  const done = (async () => {
    const response = await fetch(url, { headers, signal: abort.signal });
    if (!response.ok || !response.body) throw new Error(`Media request failed (${response.status})`);
    const reader = response.body.getReader();
    const { chunks, ended } = await readHead(reader);
    const head = concat(chunks);

    if (!ended && typeof MediaSource !== 'undefined') {
      if (isMp4(head)) {
        if (await playMp4(reader, chunks, (from) => fetchFrom(url, headers, from, abort.signal), setSource)) return;
      } else {
        const type = streamingType(head, element instanceof HTMLVideoElement ? 'video' : 'audio');
        if (type !== null && MediaSource.isTypeSupported(type)) return playAsItComes(reader, chunks, type, setSource);
      }
    }
    for await (const part of remaining(reader)) chunks.push(part);
    setSource(new Blob(chunks as BlobPart[]));
  })();

  return {
    done: done.catch((error: unknown) => {
      if (!abort.signal.aborted) throw error;
    }),
    stop() {
      abort.abort();
      element.removeAttribute('src');
      if (objectUrl) URL.revokeObjectURL(objectUrl);
    },
  };
}
