import { Mp4Fragmenter, mp4Type } from './mp4Fragments';
import { FASTSTART, INDEX_LAST, moovAt } from './testdata/mp4Fixtures';

const TYPE = 'video/mp4; codecs="avc1.4d400c, mp4a.40.2"';
const CHUNK = 16 * 1024;
const HALF = Math.floor(FASTSTART.length / 2);

const boxType = (bytes: ArrayBuffer) => String.fromCharCode(...new Uint8Array(bytes, 4, 4));

/** Feeds `bytes[from, to)` in chunks as a download would; returns the position the parser wants last. */
function feed(fragmenter: Mp4Fragmenter, bytes: Uint8Array, from: number, to: number): number {
  let wanted = 0;
  for (let at = from; at < to; at += CHUNK) wanted = fragmenter.append(bytes.subarray(at, Math.min(at + CHUNK, to)), at);
  return wanted;
}

describe('Mp4Fragmenter', () => {
  it('with the index first, makes fragments from the first half of the file', () => {
    const fragmenter = new Mp4Fragmenter();
    feed(fragmenter, FASTSTART, 0, CHUNK);
    expect(fragmenter.movie && mp4Type(fragmenter.movie)).toBe(TYPE);
    expect(boxType(fragmenter.init!)).toBe('ftyp');

    feed(fragmenter, FASTSTART, CHUNK, HALF);
    const early = fragmenter.takeFragments();
    expect(early.length).toBeGreaterThan(0);
    expect(early.map(boxType)).toEqual(early.map(() => 'moof'));

    feed(fragmenter, FASTSTART, HALF, FASTSTART.length);
    fragmenter.finish();
    const rest = fragmenter.takeFragments();
    expect(rest.length).toBeGreaterThan(0);
    // Every sample of both tracks leaves once: the fragments carry about the file's size.
    const size = [...early, ...rest].reduce((n, f) => n + f.byteLength, 0);
    expect(size).toBeGreaterThan(FASTSTART.length * 0.9);
    expect(size).toBeLessThan(FASTSTART.length * 1.2);
  });

  it('with the index last, asks for the position after the media data, then fragments what has arrived', () => {
    const fragmenter = new Mp4Fragmenter();
    const wanted = feed(fragmenter, INDEX_LAST, 0, CHUNK);
    expect(fragmenter.movie).toBeNull();
    expect(wanted).toBe(moovAt(INDEX_LAST));

    fragmenter.append(INDEX_LAST.subarray(wanted), wanted);
    expect(fragmenter.movie && mp4Type(fragmenter.movie)).toBe(TYPE);
    feed(fragmenter, INDEX_LAST, 0, Math.floor(INDEX_LAST.length / 2));
    expect(fragmenter.takeFragments().length).toBeGreaterThan(0);
  });

  it('reads the index first even where it takes more than one chunk to arrive', () => {
    const fragmenter = new Mp4Fragmenter();
    for (let at = 0; at < 8192; at += 512) fragmenter.append(FASTSTART.subarray(at, at + 512), at);
    expect(fragmenter.movie).not.toBeNull();
  });

  it('refuses what is not an MP4 file', () => {
    const fragmenter = new Mp4Fragmenter();
    const garbage = new Uint8Array(4096).fill(0xff);
    garbage.set([0, 0, 0, 16, ...[...'ftypisom'].map((c) => c.charCodeAt(0))]);
    expect(() => feed(fragmenter, garbage, 0, garbage.length)).toThrow();
  });
});

describe('mp4Type', () => {
  const track = (codec: string) => ({ codec }) as never;
  it.each([
    ['video and audio', [track('avc1.640028')], [track('mp4a.40.2')], 'video/mp4; codecs="avc1.640028, mp4a.40.2"'],
    ['audio only', [], [track('mp4a.40.2')], 'audio/mp4; codecs="mp4a.40.2"'],
    ['no audio or video track', [], [], null],
  ])('%s', (_name, videoTracks, audioTracks, expected) => expect(mp4Type({ videoTracks, audioTracks })).toBe(expected));
});
