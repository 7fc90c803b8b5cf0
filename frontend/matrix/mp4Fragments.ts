// Ordinary MP4 files cannot go into a MediaSource as they are: it takes fragmented MP4 (an
// initialisation segment, then movie fragments), while most files carry one index (`moov`) for one
// block of media data (`mdat`). mp4box.js rewrites the file while it arrives: once the index has
// been read, every run of samples that has fully arrived leaves as a fragment.
//
// Where the index lies decides when playback can start. Files written for the web ("fast start")
// carry it first; files straight from a camera or a phone usually carry it last, after all the
// media data. Then the parser skips the media data and asks for the position after it, which is
// read with a Range request while the file itself keeps arriving.
import { createFile, MP4BoxBuffer, type ISOFile, type Movie } from 'mp4box';

/** Samples per fragment: a second of video at 25 frames, half a second of audio, so playback starts early. */
const SAMPLES_PER_FRAGMENT = 25;

/** The MediaSource type for the audio and video tracks of `movie` (other tracks are left out), or null without any. */
export function mp4Type(movie: Pick<Movie, 'videoTracks' | 'audioTracks'>): string | null {
  const tracks = [...movie.videoTracks, ...movie.audioTracks];
  if (tracks.length === 0) return null;
  return `${movie.videoTracks.length > 0 ? 'video' : 'audio'}/mp4; codecs="${tracks.map((track) => track.codec).join(', ')}"`;
}

/** Rewrites an MP4 file into fragments as its bytes arrive, in any order the parser asks for them. */
export class Mp4Fragmenter {
  private readonly file: ISOFile;
  private readonly fragments: ArrayBuffer[] = [];
  /** The file's description, once its index has been read. */
  movie: Movie | null = null;
  /** The initialisation segment, once the index has been read. */
  init: ArrayBuffer | null = null;
  private failure: string | null = null;

  constructor() {
    this.file = createFile();
    this.file.onError = (module, message) => {
      this.failure = `${module}: ${message}`;
    };
    this.file.onReady = (movie) => {
      this.movie = movie;
      for (const track of [...movie.videoTracks, ...movie.audioTracks]) {
        // Fragments need not begin at a key frame: they follow one another in the same buffer.
        this.file.setSegmentOptions(track.id, null, { nbSamples: SAMPLES_PER_FRAGMENT, rapAlignement: false });
      }
      this.init = this.file.initializeSegmentation().buffer;
      this.file.start();
    };
    this.file.onSegment = (id, _user, buffer, nextSample) => {
      this.fragments.push(buffer);
      // The samples now live in the fragment; the parser need not keep them.
      this.file.releaseUsedSamples(id, nextSample);
    };
  }

  /**
   * Hands over `bytes` found at `position` in the file. Returns the position the parser wants
   * next: past what has arrived while the index is missing means the index follows the media data.
   */
  append(bytes: Uint8Array, position: number): number {
    const buffer = new MP4BoxBuffer(bytes.byteLength);
    new Uint8Array(buffer).set(bytes);
    buffer.fileStart = position;
    const next = this.file.appendBuffer(buffer);
    if (this.failure) throw new Error(`The video could not be read (${this.failure})`);
    return next ?? position + bytes.byteLength;
  }

  /** Makes fragments of the last samples, once the whole file has arrived. */
  finish(): void {
    this.file.flush();
  }

  /** The fragments made since the last call, in order. */
  takeFragments(): ArrayBuffer[] {
    return this.fragments.splice(0);
  }
}
