import { playStreamed, streamingType } from './mediaStreaming';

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
    ['MP4 (index often at the end)', head([0, 0, 0, 0x20], ascii('ftypisom')), 'video', null],
    ['Ogg', head(ascii('OggS')), 'audio', null],
    ['nothing', head(), 'video', null],
  ] as const)('%s', (_name, bytes, kind, expected) => {
    expect(streamingType(bytes, kind)).toBe(expected);
  });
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
