// Audio and video that start playing while the rest of the file still arrives. The token may travel
// only in the Authorization header, which a media element cannot send, and a service worker that
// could add it is not available in the desktop window (WebKitGTK allows them only on http and
// https, and the window's origin is its own scheme). So the file is fetched with the header and fed,
// piece by piece, into a MediaSource: the same code in Chromium and in WebKitGTK.
//
// MediaSource takes only containers that can be cut into pieces: WebM, MP3, ADTS AAC. A file in
// another container (most MP4 files keep their index at the end, Ogg is not accepted) is read
// whole and played from an object URL, as before.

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

function appended(buffer: SourceBuffer, chunk: Uint8Array): Promise<void> {
  return new Promise((resolve, reject) => {
    buffer.addEventListener('updateend', () => resolve(), { once: true });
    buffer.addEventListener('error', () => reject(new Error('The media could not be decoded')), { once: true });
    buffer.appendBuffer(chunk as BufferSource);
  });
}

function opened(source: MediaSource): Promise<void> {
  return new Promise((resolve) => source.addEventListener('sourceopen', () => resolve(), { once: true }));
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
    const type = typeof MediaSource === 'undefined' ? null : streamingType(concat(chunks), element instanceof HTMLVideoElement ? 'video' : 'audio');

    if (ended || type === null || !MediaSource.isTypeSupported(type)) {
      for (let part = await reader.read(); !part.done; part = await reader.read()) chunks.push(part.value);
      setSource(new Blob(chunks as BlobPart[]));
      return;
    }

    const source = new MediaSource();
    setSource(source);
    await opened(source);
    const buffer = source.addSourceBuffer(type);
    for (const chunk of chunks) await appended(buffer, chunk);
    for (let part = await reader.read(); !part.done; part = await reader.read()) await appended(buffer, part.value);
    if (source.readyState === 'open') source.endOfStream();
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
