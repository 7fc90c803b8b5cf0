// The page the timeline benchmark drives in Chromium: a real Matrix client room of generated events,
// the real list model over it, and the real timeline view; as the baseline, the same rows all drawn.
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import { useState } from 'react';
import type { MatrixEvent } from 'matrix-js-sdk';
import '../../frontend/theme';
import '../../frontend/chat/chat.css';
import { Timeline } from '../../frontend/chat/Timeline';
import { MessageRow } from '../../frontend/chat/MessageRow';
import { groupMessages } from '../../frontend/chat/grouping';
import { buildTimeline } from '../../frontend/chat/timelineModel';
import { TimelineBatch } from '../../frontend/chat/useTimelineMessages';
import { BOB, CAROL, ME, RoomFixture } from '../../frontend/chat/testing/room';
import type { TimelineMessage } from '../../frontend/chat/types';

const SENDERS = [ME, BOB, CAROL];
const TEXTS = ['Goedemorgen, zie de bijlage voor de agenda.', 'Akkoord 👍', 'Kan @Bob de Vries dit oppakken?', '🔥', 'Dank, tot morgen.'];

let fixture: RoomFixture;
let list: TimelineMessage[] = [];
let older = 0;

function messageEvent(i: number, extra: Record<string, unknown> = {}): MatrixEvent {
  return fixture.text(SENDERS[(i >> 2) % 3], `${TEXTS[i % TEXTS.length]} (${i})`, extra);
}

/** A room of `count` messages, with reactions, replies and edits sprinkled through it. */
async function makeRoom(count: number): Promise<number> {
  fixture = new RoomFixture(Date.UTC(2026, 0, 1));
  const events: MatrixEvent[] = [fixture.join(ME, 'Alice'), fixture.join(BOB, 'Bob de Vries'), fixture.join(CAROL, 'Carol')];
  let lastId = '';
  for (let i = 0; i < count; i++) {
    const reply = i % 20 === 19 ? { 'm.relates_to': { 'm.in_reply_to': { event_id: lastId } } } : {};
    const event = messageEvent(i, reply);
    events.push(event);
    lastId = event.getId()!;
    if (i % 10 === 0) events.push(fixture.reaction(SENDERS[(i + 1) % 3], lastId, '👍'));
    if (i % 50 === 0) events.push(fixture.edit(event.getSender()!, lastId, `bewerkt (${i})`));
  }
  await fixture.live(...events);
  return fixture.room.getLiveTimeline().getEvents().length;
}

const timed = (run: () => void) => {
  const start = performance.now();
  run();
  return performance.now() - start;
};

function buildModel(): number {
  return timed(() => {
    list = buildTimeline(fixture.room, ME);
  });
}

/** The list model's work for one live message: build its record and append it. */
function modelLive(): number {
  const event = messageEvent(list.length);
  fixture.room.addLiveEvents([event], { addToState: false });
  return timed(() => {
    const batch = new TimelineBatch(fixture.room, ME);
    batch.timeline(event, false);
    list = batch.take()(list);
  });
}

/** The list model's work for one page of 50 older events put before the timeline. */
function modelPage(): number {
  const page = Array.from({ length: 50 }, () => {
    older += 1;
    return messageEvent(older);
  });
  fixture.older(...page);
  return timed(() => {
    // The client reports older events newest first, each put before the list.
    const batch = new TimelineBatch(fixture.room, ME);
    for (const event of [...page].reverse()) batch.timeline(event, true);
    list = batch.take()(list);
  });
}

let root: Root | null = null;
let setMessages: (messages: TimelineMessage[]) => void = () => undefined;

/** The baseline: every row drawn, grouped the same way. */
function PlainTimeline({ messages }: { messages: TimelineMessage[] }) {
  return (
    <div className="vm-timeline">
      {groupMessages(messages).map((row) => (
        <MessageRow key={row.message.eventId} message={row.message} language="nl" isOwn={row.message.sender === ME} isFirst={row.isFirst} showTimeBelow={row.showTimeBelow} />
      ))}
    </div>
  );
}

function Host({ variant, initial }: { variant: 'windowed' | 'plain'; initial: TimelineMessage[] }) {
  const [messages, set] = useState(initial);
  setMessages = set;
  return variant === 'windowed' ? <Timeline messages={messages} currentUserId={ME} /> : <PlainTimeline messages={messages} />;
}

const frames = (n: number) => new Promise<void>((done) => {
  const step = () => (n-- <= 0 ? done() : requestAnimationFrame(step));
  step();
});

/** Render plus style and layout, since that is what the reader waits for. */
function settle(): void {
  void document.body.offsetHeight;
}

async function mount(variant: 'windowed' | 'plain'): Promise<number> {
  root?.unmount();
  root = createRoot(document.getElementById('root')!);
  const ms = timed(() => {
    flushSync(() => root!.render(<Host variant={variant} initial={list} />));
    settle();
  });
  await frames(3);
  return ms;
}

/** Scrolls to the top until the first loaded message is drawn, as a reader paging back would. */
async function scrollToTop(): Promise<number> {
  const area = document.querySelector('.vm-timeline')!;
  const firstId = `msg-${list[0].eventId}`;
  let steps = 0;
  while (!document.getElementById(firstId) && steps < 1000) {
    area.scrollTop = 0;
    await frames(3);
    steps += 1;
  }
  area.scrollTop = 0;
  await frames(2);
  return steps;
}

/** Rendering after a pagination step: 50 older records put before the list. */
async function renderPage(): Promise<number> {
  const page = Array.from({ length: 50 }, (_, i) => ({ ...list[i % list.length], eventId: `$older${older}-${i}` }));
  older += 1;
  list = [...page, ...list];
  const ms = timed(() => {
    flushSync(() => setMessages(list));
    settle();
  });
  await frames(3);
  return ms;
}

/** Rendering after a live message: one record appended. */
async function renderLive(): Promise<number> {
  list = [...list, { ...list[list.length - 1], eventId: `$live${list.length}`, timestamp: new Date() }];
  const ms = timed(() => {
    flushSync(() => setMessages(list));
    settle();
  });
  await frames(3);
  return ms;
}

/** Whether the row that was first before the last page is at the top of the view. */
function anchorOffset(eventId: string): number {
  const area = document.querySelector('.vm-timeline')!;
  return document.getElementById(`msg-${eventId}`)!.getBoundingClientRect().top - area.getBoundingClientRect().top;
}

Object.assign(window, {
  timelineBench: {
    makeRoom, buildModel, modelLive, modelPage, mount, scrollToTop, renderPage, renderLive, anchorOffset,
    firstId: () => list[0].eventId,
    size: () => list.length,
    rows: () => document.querySelectorAll('.vm-msg').length,
  },
});
