// Image, video, audio and file rows. Media come from the authenticated endpoints, where the token
// may travel only in a header: each file is fetched with it, and only when the user gets to see it
// (thumbnails) or asks for it (players, files, viewer). Images are handed over as object URLs;
// players are fed while the file arrives (matrix/mediaStreaming.ts).
import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { fetchMedia, formatFileSize, mediaDownloadUrl, mediaHeaders, mediaThumbnailUrl, playStreamed, useMediaObjectUrl } from '../matrix';
import { saveFile } from '../app/saveFile';
import { translate as t } from '../i18n';
import { logError } from '../matrix/client';
import { DocumentIcon, PlayIcon } from './icons';
import type { TimelineMessage } from './types';

const THUMBNAIL_SIZE = 600;
const MAX_IMAGE_WIDTH = 400;

/** True once the element has come into view; stays true. Without an observer (tests), at once. */
function useSeen<T extends Element>(): [React.RefObject<T | null>, boolean] {
  const ref = useRef<T>(null);
  const [seen, setSeen] = useState(false);
  useEffect(() => {
    const element = ref.current;
    if (seen || !element) return;
    if (typeof IntersectionObserver === 'undefined') {
      setSeen(true);
      return;
    }
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((e) => e.isIntersecting)) setSeen(true);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [seen]);
  return [ref, seen];
}

function Missing({ text }: { text: string }) {
  return <span className="vm-media-missing">{text}</span>;
}

export function ImageViewer({ contentUri, alt, onClose }: { contentUri: string; alt: string; onClose(): void }) {
  const media = useMediaObjectUrl(mediaDownloadUrl(contentUri));
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && onClose();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
  return createPortal(
    <div className="vm-image-viewer" role="dialog" aria-modal="true" aria-label={alt} onClick={onClose}>
      {media.status === 'ready' && <img src={media.objectUrl} alt={alt} />}
      {media.status === 'loading' && <span className="vm-spinner" />}
    </div>,
    document.body,
  );
}

function Thumbnail({ contentUri, alt, width }: { contentUri: string; alt: string; width?: number }) {
  const media = useMediaObjectUrl(mediaThumbnailUrl(contentUri, THUMBNAIL_SIZE, THUMBNAIL_SIZE, 'scale'));
  if (media.status !== 'ready') return <span className="vm-media-image-placeholder" style={width ? { width } : undefined} />;
  return <img src={media.objectUrl} alt={alt} style={width ? { width } : undefined} />;
}

function ImageRow({ message }: { message: TimelineMessage }) {
  const [ref, seen] = useSeen<HTMLButtonElement>();
  const [viewing, setViewing] = useState(false);
  const alt = message.body || t('chat.image');
  const w = message.mediaInfo?.w;
  const width = w ? Math.min(w, MAX_IMAGE_WIDTH) : undefined;
  const caption = message.body !== '' && message.body !== message.filename ? message.body : null;
  return (
    <>
      <button ref={ref} type="button" className="vm-media-image" aria-label={alt} onClick={() => setViewing(true)}>
        {seen ? <Thumbnail contentUri={message.mediaUrl!} alt={alt} width={width} /> : <span className="vm-media-image-placeholder" style={width ? { width } : undefined} />}
      </button>
      {caption !== null && <div className="vm-media-caption">{caption}</div>}
      {viewing && <ImageViewer contentUri={message.mediaUrl!} alt={alt} onClose={() => setViewing(false)} />}
    </>
  );
}

/**
 * Video and audio: the player appears with its controls once the user starts it. A media element
 * cannot send the Authorization header, so nothing of the file is fetched before that request.
 */
function PlayerRow({ message, kind }: { message: TimelineMessage; kind: 'video' | 'audio' }) {
  const [started, setStarted] = useState(false);
  const label = message.filename || message.body;
  if (!started) {
    return (
      <button type="button" className="vm-media-start" onClick={() => setStarted(true)} aria-label={label ? `▶ ${label}` : '▶'}>
        <PlayIcon size={16} />
        <span className="vm-file-name">{label}</span>
      </button>
    );
  }
  return <Player contentUri={message.mediaUrl!} kind={kind} />;
}

/** Starts as soon as the first part of the file has arrived, where its container allows that. */
function Player({ contentUri, kind }: { contentUri: string; kind: 'video' | 'audio' }) {
  const element = useRef<HTMLVideoElement & HTMLAudioElement>(null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    const url = mediaDownloadUrl(contentUri);
    if (!element.current || !url) return;
    setFailed(false);
    const playback = playStreamed(element.current, url, mediaHeaders());
    playback.done.catch((error: unknown) => {
      logError('Failed to play media:', error);
      setFailed(true);
    });
    return () => playback.stop();
    // Once failed, the element is gone: the cleanup stops the download it was fed from.
  }, [contentUri, failed]);
  if (failed) return <Missing text="⚠" />;
  // An error of the element itself: the engine cannot decode the file (WebKitGTK without GStreamer's
  // libav plugin has no H.264 or AAC), which is no better than a failed download.
  const onError = () => setFailed(true);
  return kind === 'video' ? (
    <video ref={element} className="vm-media-player" controls autoPlay preload="metadata" onError={onError} />
  ) : (
    <audio ref={element} controls autoPlay preload="metadata" onError={onError} />
  );
}

/**
 * Saves the whole file under its own name: a download in the browser and in the desktop window
 * alike. Nothing of it runs inside the app: a document opened from an object address would carry
 * the app's origin. The row says while the file is fetched, and says so when that fails.
 */
function FileRow({ message }: { message: TimelineMessage }) {
  const [saving, setSaving] = useState<'idle' | 'busy' | 'failed'>('idle');
  const name = message.filename || t('chat.file');
  const size = message.mediaInfo?.size ? formatFileSize(message.mediaInfo.size) : '';
  const save = async () => {
    const url = mediaDownloadUrl(message.mediaUrl);
    if (!url || saving === 'busy') return;
    setSaving('busy');
    try {
      saveFile(await fetchMedia(url), name);
      setSaving('idle');
    } catch (error) {
      logError('Failed to save file:', error);
      setSaving('failed');
    }
  };
  const status = saving === 'busy' ? t('chat.fileSaving') : saving === 'failed' ? t('chat.fileSaveFailed') : size;
  return (
    <button type="button" className="vm-file-box" aria-busy={saving === 'busy'} onClick={() => void save()}>
      <DocumentIcon size={24} />
      <span style={{ minWidth: 0 }}>
        <div className="vm-file-name">{name}</div>
        {status && (
          <div className={saving === 'failed' ? 'vm-file-size vm-file-error' : 'vm-file-size'} role={saving === 'failed' ? 'alert' : undefined}>
            {status}
          </div>
        )}
      </span>
    </button>
  );
}

const MISSING_KEY = {
  image: 'chat.imageNotAvailable',
  video: 'chat.videoNotAvailable',
  audio: 'chat.audioNotAvailable',
  file: 'chat.fileNotAvailable',
} as const;

export function MediaContent({ message }: { message: TimelineMessage & { type: keyof typeof MISSING_KEY } }) {
  if (!mediaDownloadUrl(message.mediaUrl)) return <Missing text={t(MISSING_KEY[message.type])} />;
  switch (message.type) {
    case 'image':
      return <ImageRow message={message} />;
    case 'video':
      return <PlayerRow message={message} kind="video" />;
    case 'audio':
      return <PlayerRow message={message} kind="audio" />;
    case 'file':
      return <FileRow message={message} />;
  }
}
