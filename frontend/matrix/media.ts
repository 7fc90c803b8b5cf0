// Files to and from the homeserver's media repository. The access token travels only in the
// Authorization header, never in an address, so media cannot leak it through history or logs.
import { useEffect, useState } from 'react';
import { config } from '../app/config';
import { matrixClient } from './client';
import { OCTET_STREAM } from './content';
import { homeserverBase } from './messages';

/** 50 MiB; a file of exactly this size is still accepted. */
export const UPLOAD_LIMIT_BYTES = 50 * 1024 * 1024;

export interface UploadFile {
  name: string;
  type: string;
  size: number;
}

/**
 * Uploads one file and resolves with its mxc:// content URI. XMLHttpRequest rather than fetch:
 * only it reports upload progress.
 */
export function uploadMedia(file: UploadFile & Blob, onProgress?: (percent: number) => void): Promise<string> {
  const client = matrixClient();
  if (!client) return Promise.reject(new Error('Not connected'));
  if (file.size > UPLOAD_LIMIT_BYTES) {
    return Promise.reject(new Error(`Bestand te groot (max ${UPLOAD_LIMIT_BYTES / 1024 / 1024} MB)`));
  }
  const url =
    `${homeserverBase(client.getHomeserverUrl())}/_matrix/media/v3/upload` +
    `?filename=${encodeURIComponent(file.name)}`;
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open('POST', url);
    request.setRequestHeader('Authorization', `Bearer ${client.getAccessToken() ?? ''}`);
    request.setRequestHeader('Content-Type', file.type || OCTET_STREAM);
    request.upload.onprogress = (event) => {
      if (event.lengthComputable && event.total > 0 && onProgress) {
        onProgress(Math.round((event.loaded / event.total) * 100));
      }
    };
    request.onload = () => {
      if (request.status < 200 || request.status > 299) {
        reject(new Error(`Upload mislukt (${request.status}): ${request.responseText}`));
        return;
      }
      let answer: { content_uri?: unknown };
      try {
        answer = JSON.parse(request.responseText);
      } catch {
        reject(new Error('Ongeldig antwoord van media server'));
        return;
      }
      resolve(answer.content_uri as string);
    };
    request.onerror = () => reject(new Error('Netwerk fout bij uploaden'));
    request.send(file);
  });
}

// mxc://<server name>/<media id>: a host name, IPv4 address or bracketed IPv6 address with an
// optional port, and a media id of letters, digits, "_" and "-". URIs come from other users' messages
// and profiles; a "/", "..", "?" or "%" would turn the address into another homeserver endpoint,
// fetched with the viewer's token.
const MXC_URI = /^mxc:\/\/((?:[A-Za-z0-9.-]+|\[[0-9A-Fa-f:.]+\])(?::[0-9]{1,5})?)\/([A-Za-z0-9_-]+)$/;

function mediaPath(contentUri: string | null | undefined): string | null {
  const parts = contentUri ? MXC_URI.exec(contentUri) : null;
  return parts ? `${parts[1]}/${parts[2]}` : null;
}

/** Address of the whole file on the authenticated media endpoint; null when there is no media. */
export function mediaDownloadUrl(contentUri: string | null | undefined): string | null {
  const path = mediaPath(contentUri);
  return path === null ? null : `${homeserverBase(config.homeserverUrl)}/_matrix/client/v1/media/download/${path}`;
}

export type ThumbnailMethod = 'scale' | 'crop';

export function mediaThumbnailUrl(
  contentUri: string | null | undefined,
  width: number,
  height: number,
  method: ThumbnailMethod = 'scale',
): string | null {
  const path = mediaPath(contentUri);
  if (path === null) return null;
  return (
    `${homeserverBase(config.homeserverUrl)}/_matrix/client/v1/media/thumbnail/${path}` +
    `?width=${width}&height=${height}&method=${method}`
  );
}

/** The Authorization header for media requests; the token is empty without a client. */
export function mediaHeaders(): Record<string, string> {
  return { Authorization: `Bearer ${matrixClient()?.getAccessToken() ?? ''}` };
}

/** Fetches a media address with the token in its header. */
export async function fetchMedia(url: string, signal?: AbortSignal): Promise<Blob> {
  const response = await fetch(url, { headers: mediaHeaders(), signal });
  if (!response.ok) throw new Error(`Media request failed (${response.status})`);
  return response.blob();
}

export type MediaState = { status: 'loading' | 'failed'; objectUrl: null } | { status: 'ready'; objectUrl: string };

/**
 * A media address turned into an object URL that an <img>, <video> or link can use. The object
 * URL is released as soon as the address changes or the view goes away.
 */
export function useMediaObjectUrl(url: string | null): MediaState {
  const [state, setState] = useState<MediaState>({ status: 'loading', objectUrl: null });
  useEffect(() => {
    if (url === null) {
      setState({ status: 'failed', objectUrl: null });
      return;
    }
    setState({ status: 'loading', objectUrl: null });
    const abort = new AbortController();
    let objectUrl: string | null = null;
    fetchMedia(url, abort.signal).then(
      (blob) => {
        if (abort.signal.aborted) return;
        objectUrl = URL.createObjectURL(blob);
        setState({ status: 'ready', objectUrl });
      },
      () => {
        if (!abort.signal.aborted) setState({ status: 'failed', objectUrl: null });
      },
    );
    return () => {
      abort.abort();
      if (objectUrl) URL.revokeObjectURL(objectUrl);
    };
  }, [url]);
  return state;
}

/** "" for no size, "1023 B", "1.5 KB", "1.0 MB"; the separator is always ".". */
export function formatFileSize(bytes: number | null | undefined): string {
  if (!bytes) return '';
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}
