import { isMp4, isRangeFrom, playStreamed, streamingType } from './mediaStreaming';
import { FASTSTART, INDEX_LAST, moovAt } from './testdata/mp4Fixtures';


const EBML = [0x1a, 0x45, 0xdf, 0xa3];
const ascii = (text: string) => [...text].map((c) => c.charCodeAt(0));
const head = (...parts: number[][]) => new Uint8Array(parts.flat());

describe('streamingType', () => {
  it.each([
    ['WebM with VP8 and Opus', head(EBML, [0x42, 0x86], ascii('webm'), [0, 0x86], ascii('V_VP8'), [0, 0x86], ascii('A_OPUS')), 'video', 'video/webm; codecs="vp8, opus"'],
    ['WebM with VP9 only', head(EBML, ascii('V_VP9')), 'video', 'video/webm; codecs="vp9"'],
    ['WebM audio (Opus) in an audio element', head(EBML, ascii('A_OPUS')), 'audio', 'audio/webm; codecs="opus"'],
    ['WebM audio (Vorbis) in a video element', head(EBML, ascii('A_VORBIS')), 'video', 'video/webm; codecs="vorbis"'],
    ['WebM with codecs it cannot name', head(EBML, ascii('V_MPEG4/ISO/AVC')), 'video', null],
    ['MP3 with an ID3 tag', head(ascii('ID3'), [4, 0]), 'audio', 'audio/mpeg'],
    ['MP3 starting with a frame', head([0xff, 0xfb, 0x90, 0x64]), 'audio', 'audio/mpeg'],
    ['AAC in ADTS frames', head([0xff, 0xf1, 0x50, 0x80]), 'audio', 'audio/aac'],
    ['MP4 (rewritten into fragments instead)', head([0, 0, 0, 0x20], ascii('ftypisom')), 'video', null],
    ['Ogg', head(ascii('OggS')), 'audio', null],
    ['nothing', head(), 'video', null],
  ] as const)('%s', (_name, bytes, kind, expected) => {
    expect(streamingType(bytes, kind)).toBe(expected);
  });
});

describe('isMp4', () => {
  it.each([
    ['an MP4 file', FASTSTART.subarray(0, 64), true],
    ['a QuickTime file from a phone', head([0, 0, 0, 0x14], ascii('ftypqt  ')), true],
    ['WebM', head(EBML, ascii('webm')), false],
    ['an mdat without ftyp', head([0, 0, 0, 8], ascii('mdat')), false],
    ['too short', head([0, 0, 0, 0x20], ascii('fty')), false],
  ] as const)('%s', (_name, bytes, expected) => expect(isMp4(bytes)).toBe(expected));
});

describe('isRangeFrom', () => {
  const answer = (status: number, range?: string) => new Response(null, { status, headers: range ? { 'Content-Range': range } : {} });
  it.each([
    ['206 from the position asked for', answer(206, 'bytes 1000-4999/5000'), true],
    ['206 of unknown length', answer(206, 'bytes 1000-4999/*'), true],
    ['206 with Content-Range not exposed to the page', answer(206), true],
    ['206 from another position', answer(206, 'bytes 0-4999/5000'), false],
    ['206 from a position that merely starts alike', answer(206, 'bytes 10000-14999/15000'), false],
    ['200: Range ignored, the whole file', answer(200), false],
    ['416: range not satisfiable', answer(416, 'bytes */500'), false],
  ])('%s', (_name, response, expected) => expect(isRangeFrom(response, 1000)).toBe(expected));
});

describe('playStreamed without MediaSource', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('reads the whole file with the header and plays it from an object URL', async () => {
    const bytes = new Uint8Array(40_000).map((_, i) => i % 251);
    const requests: [string, RequestInit | undefined][] = [];
    vi.stubGlobal('fetch', async (url: string, init?: RequestInit) => {
      requests.push([url, init]);
      return new Response(bytes);
    });
    let played: Blob | null = null;
    vi.stubGlobal('URL', Object.assign(class extends URL {}, { createObjectURL: (blob: Blob) => ((played = blob), 'blob:x/1'), revokeObjectURL: vi.fn() }));
    const element = document.createElement('video');
    const playback = playStreamed(element, 'https://hs/_matrix/client/v1/media/download/s/m', { Authorization: 'Bearer t' });
    await playback.done;
    expect(requests.map(([url, init]) => [url, (init?.headers as Record<string, string>).Authorization])).toEqual([
      ['https://hs/_matrix/client/v1/media/download/s/m', 'Bearer t'],
    ]);
    expect(element.getAttribute('src')).toBe('blob:x/1');
    expect((played as Blob | null)?.size).toBe(bytes.length);
    playback.stop();
    expect(element.hasAttribute('src')).toBe(false);
  });

  it('fails on a refused request, and not once stopped', async () => {
    vi.stubGlobal('fetch', async () => new Response('no', { status: 403 }));
    await expect(playStreamed(document.createElement('audio'), 'u', {}).done).rejects.toThrow('Media request failed (403)');
    vi.stubGlobal('fetch', (_url: string, init: RequestInit) => new Promise((_resolve, reject) => init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')))));
    const playback = playStreamed(document.createElement('audio'), 'u', {});
    playback.stop();
    await expect(playback.done).resolves.toBeUndefined();
  });
});

describe('playStreamed of an MP4 file where it cannot stream', () => {
  afterEach(() => vi.unstubAllGlobals());

  // An engine with MediaSource that refuses the file's codecs, as WebKitGTK without GStreamer's libav plugin.
  function engineWithout(requests: { range: string | null; aborted: () => boolean }[], answer: (range: string | null) => Response) {
    vi.stubGlobal('MediaSource', class {
      static isTypeSupported = (type: string) => !type.includes('avc1');
    });
    vi.stubGlobal('fetch', async (_url: string, init: RequestInit) => {
      const range = (init.headers as Record<string, string>).Range ?? null;
      requests.push({ range, aborted: () => init.signal?.aborted ?? false });
      return answer(range);
    });
    let played: Blob | null = null;
    vi.stubGlobal('URL', Object.assign(class extends URL {}, { createObjectURL: (blob: Blob) => ((played = blob), 'blob:x/1'), revokeObjectURL: vi.fn() }));
    return () => played as Blob | null;
  }

  // The file as a download delivers it, 16 KiB at a time.
  const arriving = (bytes: Uint8Array) => {
    let at = 0;
    return new ReadableStream<Uint8Array>({
      pull(controller) {
        if (at >= bytes.length) return controller.close();
        controller.enqueue(bytes.slice(at, (at += 16 * 1024)));
      },
    });
  };

  it.each([
    ['the server ignores Range: its whole-file answer is dropped at once', 'ignores'],
    ['the engine refuses the codecs read from the index', 'honours'],
  ] as const)('plays the whole file when %s', async (_name, server) => {
    const requests: { range: string | null; aborted: () => boolean }[] = [];
    const played = engineWithout(requests, (range) => {
      const from = Number(/^bytes=(\d+)-$/.exec(range ?? '')?.[1] ?? 0);
      return server === 'honours' && range
        ? new Response(INDEX_LAST.slice(from), { status: 206, headers: { 'Content-Range': `bytes ${from}-${INDEX_LAST.length - 1}/${INDEX_LAST.length}` } })
        : new Response(arriving(INDEX_LAST));
    });
    const element = document.createElement('video');
    await playStreamed(element, 'https://hs/m', { Authorization: 'Bearer t' }).done;
    // The second request asked for the index where the media data ends.
    expect(requests.map((r) => r.range)).toEqual([null, `bytes=${moovAt(INDEX_LAST)}-`]);
    expect(requests[1].aborted()).toBe(server === 'ignores');
    expect(requests[0].aborted()).toBe(false);
    expect(element.getAttribute('src')).toBe('blob:x/1');
    expect(played()?.size).toBe(INDEX_LAST.length);
  });

  it('plays the whole file with the index first, in one request, where the engine refuses the codecs', async () => {
    const requests: { range: string | null; aborted: () => boolean }[] = [];
    const played = engineWithout(requests, () => new Response(arriving(FASTSTART)));
    await playStreamed(document.createElement('video'), 'https://hs/m', {}).done;
    expect(requests.map((r) => r.range)).toEqual([null]);
    expect(played()?.size).toBe(FASTSTART.length);
  });

  it('plays the whole file when the code that rewrites it cannot be loaded', async () => {
    vi.doMock('./mp4Fragments', () => {
      throw new TypeError('Failed to fetch dynamically imported module');
    });
    try {
      const requests: { range: string | null; aborted: () => boolean }[] = [];
      const played = engineWithout(requests, () => new Response(arriving(FASTSTART)));
      await playStreamed(document.createElement('video'), 'https://hs/m', {}).done;
      expect(played()?.size).toBe(FASTSTART.length);
    } finally {
      vi.doUnmock('./mp4Fragments');
    }
  });
});
