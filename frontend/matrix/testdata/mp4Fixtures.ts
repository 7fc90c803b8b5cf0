// Four seconds of H.264 and AAC made with ffmpeg (testsrc2 at 240x180 and 25 frames, a 440 Hz tone,
// a key frame every second), once with -movflags +faststart (the index first) and once without
// (the index after the media data, as cameras and phones write it).
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

const fixture = (name: string) => new Uint8Array(readFileSync(join(__dirname, name)));

export const FASTSTART = fixture('video-faststart.mp4');
export const INDEX_LAST = fixture('video-index-last.mp4');

/** Where the index (`moov` box) of `bytes` begins. */
export const moovAt = (bytes: Uint8Array) => bytes.findIndex((_, i) => String.fromCharCode(...bytes.subarray(i + 4, i + 8)) === 'moov');
