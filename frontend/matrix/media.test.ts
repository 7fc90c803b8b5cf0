import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { renderHook, waitFor } from '@testing-library/react';
import { json } from './testing/fakeHomeserver';
import { signedIn, type TestSession } from './testing/session';
import {
  UPLOAD_LIMIT_BYTES,
  formatFileSize,
  mediaDownloadUrl,
  mediaThumbnailUrl,
  uploadMedia,
  useMediaObjectUrl,
} from './media';

/** The transport of uploads: records what is sent and lets the test answer. */
class FakeXhr {
  static last: FakeXhr;
  method = '';
  url = '';
  headers: Record<string, string> = {};
  body: unknown;
  status = 0;
  responseText = '';
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  upload: { onprogress: ((e: { lengthComputable: boolean; loaded: number; total: number }) => void) | null } = { onprogress: null };
  constructor() {
    FakeXhr.last = this;
  }
  open(method: string, url: string) {
    this.method = method;
    this.url = url;
  }
  setRequestHeader(name: string, value: string) {
    this.headers[name] = value;
  }
  send(body: unknown) {
    this.body = body;
  }
  answer(status: number, text: string) {
    this.status = status;
    this.responseText = text;
    this.onload?.();
  }
}

function file(size: number, name = 'report 1.pdf', type = 'application/pdf'): File {
  // A real File; only its size is made up, so that 50 MiB need not be allocated.
  const made = new File([], name, { type });
  Object.defineProperty(made, 'size', { value: size });
  return made;
}

let session: TestSession | undefined;
beforeEach(() => {
  vi.stubGlobal('XMLHttpRequest', FakeXhr);
});
afterEach(() => {
  session?.end();
  session = undefined;
  vi.unstubAllGlobals();
});

describe('uploadMedia', () => {
  it('fails with "Not connected" before anything else', async () => {
    await expect(uploadMedia(file(UPLOAD_LIMIT_BYTES + 1))).rejects.toThrow('Not connected');
  });

  it('accepts exactly 50 MiB and refuses one byte more without a request', async () => {
    session = await signedIn();
    const before = FakeXhr.last;
    await expect(uploadMedia(file(52_428_801))).rejects.toThrow('Bestand te groot (max 50 MB)');
    expect(FakeXhr.last).toBe(before);

    const upload = uploadMedia(file(52_428_800));
    FakeXhr.last.answer(200, '{"content_uri":"mxc://velmora.local/abc"}');
    await expect(upload).resolves.toBe('mxc://velmora.local/abc');
  });

  it('posts the bytes with the token in the header, the name percent-encoded and whole percents', async () => {
    session = await signedIn();
    const progress: number[] = [];
    const blob = file(1000);
    const upload = uploadMedia(blob, (p) => progress.push(p));
    const xhr = FakeXhr.last;
    expect(xhr.method).toBe('POST');
    expect(xhr.url).toBe('http://127.0.0.1:8008/_matrix/media/v3/upload?filename=report%201.pdf');
    expect(xhr.headers).toEqual({ Authorization: 'Bearer token-1', 'Content-Type': 'application/pdf' });
    expect(xhr.body).toBe(blob);
    xhr.upload.onprogress!({ lengthComputable: true, loaded: 333, total: 1000 });
    xhr.upload.onprogress!({ lengthComputable: false, loaded: 500, total: 0 });
    xhr.upload.onprogress!({ lengthComputable: true, loaded: 1000, total: 1000 });
    xhr.answer(200, '{"content_uri":"mxc://velmora.local/x"}');
    await upload;
    expect(progress).toEqual([33, 100]);
  });

  it('sends a file without a MIME type as application/octet-stream', async () => {
    session = await signedIn();
    void uploadMedia(file(1, 'blob', '')).catch(() => undefined);
    expect(FakeXhr.last.headers['Content-Type']).toBe('application/octet-stream');
  });

  it.each([
    { name: 'a 200 answer that is not JSON', act: (x: FakeXhr) => x.answer(200, '<html>'), message: 'Ongeldig antwoord van media server' },
    { name: 'a refusal', act: (x: FakeXhr) => x.answer(413, '{"errcode":"M_TOO_LARGE"}'), message: 'Upload mislukt (413): {"errcode":"M_TOO_LARGE"}' },
    { name: 'a transport failure', act: (x: FakeXhr) => x.onerror!(), message: 'Netwerk fout bij uploaden' },
  ])('fails on $name', async ({ act, message }) => {
    session = await signedIn();
    const upload = uploadMedia(file(10));
    act(FakeXhr.last);
    await expect(upload).rejects.toThrow(message);
  });
});

describe('media addresses', () => {
  it.each([
    { uri: 'mxc://velmora.local/abc', download: 'http://127.0.0.1:8008/_matrix/client/v1/media/download/velmora.local/abc' },
    { uri: 'mxc://127.0.0.1:8008/Ab_9-z', download: 'http://127.0.0.1:8008/_matrix/client/v1/media/download/127.0.0.1:8008/Ab_9-z' },
    { uri: 'mxc://[::1]:8448/abc', download: 'http://127.0.0.1:8008/_matrix/client/v1/media/download/[::1]:8448/abc' },
    { uri: 'https://example.org/a.png', download: null },
    { uri: '', download: null },
    { uri: undefined, download: null },
    // Anything that would reach another endpoint than this one file.
    { uri: 'mxc://x/../../v3/account/whoami', download: null },
    { uri: 'mxc://velmora.local/abc/../../x', download: null },
    { uri: 'mxc://velmora.local/abc?access_token=1', download: null },
    { uri: 'mxc://velmora.local/abc#frag', download: null },
    { uri: 'mxc://velmora.local/%2e%2e', download: null },
    { uri: 'mxc://velmora.local/', download: null },
    { uri: 'mxc:///abc', download: null },
    { uri: 'mxc://user@velmora.local/abc', download: null },
    { uri: 'mxc://velmora.local/abc\n', download: null },
    { uri: 'MXC://velmora.local/abc', download: null },
  ])('download address of $uri', ({ uri, download }) => {
    expect(mediaDownloadUrl(uri)).toBe(download);
  });

  it('builds thumbnails with "scale" by default and never puts the token in the address', () => {
    expect(mediaThumbnailUrl('mxc://velmora.local/abc', 600, 600)).toBe(
      'http://127.0.0.1:8008/_matrix/client/v1/media/thumbnail/velmora.local/abc?width=600&height=600&method=scale',
    );
    expect(mediaThumbnailUrl('mxc://velmora.local/abc', 64, 64, 'crop')).toMatch(/width=64&height=64&method=crop$/);
    expect(mediaThumbnailUrl('http://x', 64, 64)).toBeNull();
    expect(mediaThumbnailUrl('mxc://x/../media/config', 64, 64)).toBeNull();
  });

  it('fetches media with the token in the Authorization header into an object URL released on unmount', async () => {
    session = await signedIn();
    session.server.on('GET', /\/media\/download\//, () => new Response(new Blob(['img']), { status: 200 }));
    const created: string[] = [];
    const revoked: string[] = [];
    vi.stubGlobal('URL', Object.assign(URL, {
      createObjectURL: () => {
        created.push(`blob:${created.length}`);
        return created.at(-1)!;
      },
      revokeObjectURL: (url: string) => revoked.push(url),
    }));
    const url = mediaDownloadUrl('mxc://velmora.local/abc');
    const { result, unmount } = renderHook(() => useMediaObjectUrl(url));
    await waitFor(() => expect(result.current).toEqual({ status: 'ready', objectUrl: 'blob:0' }));
    const [request] = session.server.requestsTo('GET', /\/media\/download\//);
    expect(request.headers.authorization).toBe('Bearer token-1');
    expect(request.url.search).toBe('');
    unmount();
    expect(revoked).toEqual(['blob:0']);
  });

  it('reports a failed media request and no address as failed', async () => {
    session = await signedIn();
    session.server.on('GET', /\/media\/thumbnail\//, () => json({ errcode: 'M_NOT_FOUND' }, 404));
    const { result } = renderHook(() => useMediaObjectUrl(mediaThumbnailUrl('mxc://velmora.local/gone', 600, 600)));
    await waitFor(() => expect(result.current.status).toBe('failed'));
    const none = renderHook(() => useMediaObjectUrl(null));
    expect(none.result.current.status).toBe('failed');
  });
});

describe('formatFileSize', () => {
  it.each([
    [undefined, ''],
    [0, ''],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1_048_575, '1024.0 KB'],
    [1_048_576, '1.0 MB'],
    [52_428_800, '50.0 MB'],
  ])('%s bytes → "%s"', (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });
});
