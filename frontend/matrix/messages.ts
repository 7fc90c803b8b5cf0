// Sending into rooms. Text and mentions go through the client's own send (local echo in the
// timeline at once); everything else goes through the direct path, a plain PUT with our own
// transaction id, and shows when the next sync brings it back.
import type { IContent } from 'matrix-js-sdk';
import { EventType } from './eventTypes';
import { connectedClient, log, matrixClient } from './client';
import {
  editContent,
  fileContent,
  makeTxnId,
  mentionContent,
  plainTextContent,
  reactionContent,
  replyContent,
} from './content';
import type { MentionPayload, OutgoingFile } from './types';

export function homeserverBase(baseUrl: string): string {
  return baseUrl.replace(/\/+$/, '');
}

/** The direct send path: no retry and no queue, so two calls may reach the server in either order. */
export async function sendRoomEvent(roomId: string, eventType: string, content: object): Promise<void> {
  const client = connectedClient();
  const url =
    `${homeserverBase(client.getHomeserverUrl())}/_matrix/client/v3/rooms/${encodeURIComponent(roomId)}` +
    `/send/${encodeURIComponent(eventType)}/${makeTxnId()}`;
  const response = await fetch(url, {
    method: 'PUT',
    headers: { Authorization: `Bearer ${client.getAccessToken() ?? ''}`, 'Content-Type': 'application/json' },
    body: JSON.stringify(content),
  });
  if (!response.ok) {
    throw new Error(`Matrix send failed (${response.status}): ${await response.text()}`);
  }
}

export function sendFileMessage(roomId: string, file: OutgoingFile, contentUri: string): Promise<void> {
  return sendRoomEvent(roomId, EventType.RoomMessage, fileContent(file, contentUri));
}

export function sendEdit(roomId: string, editedEventId: string, newText: string): Promise<void> {
  return sendRoomEvent(roomId, EventType.RoomMessage, editContent(editedEventId, newText));
}

/** Nothing checks for an earlier reaction with the same emoji; the server keeps both. */
export function sendReaction(roomId: string, eventId: string, emoji: string): Promise<void> {
  return sendRoomEvent(roomId, EventType.Reaction, reactionContent(eventId, emoji));
}

export function sendReply(roomId: string, replyToEventId: string, text: string): Promise<void> {
  return sendRoomEvent(roomId, EventType.RoomMessage, replyContent(replyToEventId, text));
}

export function sendPlainText(roomId: string, text: string): Promise<void> {
  return sendRoomEvent(roomId, EventType.RoomMessage, plainTextContent(text));
}

export async function sendMessage(roomId: string, text: string, mentions?: MentionPayload): Promise<void> {
  const client = connectedClient();
  log('Sending message to', roomId);
  const content: IContent =
    mentions && mentions.mentionedUserIds.length > 0 ? mentionContent(mentions) : plainTextContent(text);
  // The client's typings know only the standard message shapes; ours are plain m.room.message content.
  await client.sendEvent(roomId, EventType.RoomMessage as never, content as never);
}

export async function redactMessage(roomId: string, eventId: string): Promise<void> {
  const client = connectedClient();
  await client.redactEvent(roomId, eventId);
  log('Redacted event:', eventId);
}

/** The server drops a typing flag after 20 s unless it is renewed. */
export const TYPING_TIMEOUT_MS = 20_000;

export async function sendTypingNotice(roomId: string, typing: boolean): Promise<void> {
  const client = matrixClient();
  if (!client) return;
  try {
    await client.sendTyping(roomId, typing, TYPING_TIMEOUT_MS);
  } catch {
    // A lost typing notice only means the other side sees it a little late or not at all.
  }
}

/** Marks the room read up to its newest event, whatever its type. */
export async function sendReadMarker(roomId: string): Promise<void> {
  const client = matrixClient();
  const events = client?.getRoom(roomId)?.getLiveTimeline().getEvents();
  const last = events?.[events.length - 1];
  if (!client || !last) return;
  try {
    await client.sendReadReceipt(last);
  } catch {
    // Among others the client refuses an event that is still being sent; the next marker catches up.
  }
}
