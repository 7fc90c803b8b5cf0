// The content of every event the front end sends. Keys are written in a fixed order so that what
// goes on the wire is predictable for the server-side archive and for tests.
import { HTML_FORMAT, MsgType, RelationType, type MsgTypeValue } from './eventTypes';
import type { MentionPayload, OutgoingFile } from './types';

export const OCTET_STREAM = 'application/octet-stream';

export function msgtypeForMime(mimeType: string | null | undefined): MsgTypeValue {
  const type = mimeType ?? '';
  if (type.startsWith('image/')) return MsgType.Image;
  if (type.startsWith('video/')) return MsgType.Video;
  if (type.startsWith('audio/')) return MsgType.Audio;
  return MsgType.File;
}

export function plainTextContent(body: string) {
  return { msgtype: MsgType.Text, body };
}

export function mentionContent(mentions: MentionPayload) {
  return {
    msgtype: MsgType.Text,
    body: mentions.body,
    format: HTML_FORMAT,
    formatted_body: mentions.formattedBody,
    'm.mentions': { user_ids: mentions.mentionedUserIds },
  };
}

/** A reply carries the typed text alone: no quotation, no formatting, no mention data. */
export function replyContent(replyToEventId: string, body: string) {
  return {
    msgtype: MsgType.Text,
    body,
    'm.relates_to': { 'm.in_reply_to': { event_id: replyToEventId } },
  };
}

/** Clients without edit support show the "* " fallback body. */
export function editContent(editedEventId: string, newBody: string) {
  return {
    'm.new_content': { msgtype: MsgType.Text, body: newBody },
    'm.relates_to': { rel_type: RelationType.Replace, event_id: editedEventId },
    msgtype: MsgType.Text,
    body: `* ${newBody}`,
  };
}

export function reactionContent(eventId: string, emoji: string) {
  return { 'm.relates_to': { rel_type: RelationType.Annotation, event_id: eventId, key: emoji } };
}

export function fileContent(file: OutgoingFile, contentUri: string) {
  return {
    msgtype: msgtypeForMime(file.type),
    body: file.name,
    url: contentUri,
    filename: file.name,
    info: { mimetype: file.type || OCTET_STREAM, size: file.size },
  };
}

const TXN_ALPHABET = '0123456789abcdefghijklmnopqrstuvwxyz';

/** "vm_" + epoch milliseconds + "_" + six base-36 characters; a new one for every send. */
export function makeTxnId(now: number = Date.now()): string {
  const random = crypto.getRandomValues(new Uint32Array(6));
  let suffix = '';
  // 2^32 is not a multiple of 36; the skew this leaves (under 1e-8) does not matter for an id.
  for (const value of random) suffix += TXN_ALPHABET[value % 36];
  return `vm_${now}_${suffix}`;
}
