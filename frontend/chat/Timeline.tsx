// The timeline list view: runs per sender, day separators, paging back through history with the
// reading position kept, and the scroll-to-bottom rules. Only a slice of a long list is drawn
// (timelineWindow.ts); rows are keyed by event id and redrawn only when their own record changes.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { moveFocusWithArrows } from '../a11y';
import { currentLanguage, useTranslate } from '../i18n';
import { dateSeparatorLabel, groupMessages } from './grouping';
import { BubbleIcon } from './icons';
import { MessageRow, type MessageAction } from './MessageRow';
import { extendDown, extendUp, FOLLOW_END, WINDOW_STEP, windowRange, type WindowEnds } from './timelineWindow';
import type { TimelineMessage } from './types';
import { useAnnounceArrivals } from './useAnnounceArrivals';
import './chat.css';

export interface TimelineProps {
  messages: TimelineMessage[];
  currentUserId: string | null;
  onReply?: MessageAction;
  onEdit?: MessageAction;
  onDelete?: MessageAction;
  /** Pages older history in; answers whether more remains. Absent: no paging. */
  onLoadMore?: () => Promise<boolean>;
  /** The bridge bot whose linking codes are drawn as QR codes; none outside bridged rooms. */
  linkingCodeSender?: string | null;
}

/** A wrapper that keeps its identity while the wrapped action changes, so rows need no redraw. */
function useStableAction(action: MessageAction | undefined): MessageAction | undefined {
  const latest = useRef(action);
  latest.current = action;
  const stable = useCallback<MessageAction>((message) => latest.current?.(message), []);
  return action ? stable : undefined;
}

function afterTwoFrames(run: () => void): () => void {
  let second = 0;
  const first = requestAnimationFrame(() => {
    second = requestAnimationFrame(run);
  });
  return () => {
    cancelAnimationFrame(first);
    cancelAnimationFrame(second);
  };
}

/** Whether at least a tenth of an element lies inside the scroll area. */
function shows(element: Element | null, area: Element | null): boolean {
  if (!element || !area) return false;
  const e = element.getBoundingClientRect();
  const a = area.getBoundingClientRect();
  const overlap = Math.min(e.bottom, a.bottom) - Math.max(e.top, a.top);
  return e.height > 0 ? overlap >= e.height * 0.1 : e.top >= a.top && e.top < a.bottom;
}

/** How far below the top of the view the row of `eventId` stands; null when it is not drawn. */
function rowTop(eventId: string, area: Element): number | null {
  const row = document.getElementById(`msg-${eventId}`);
  return row ? row.getBoundingClientRect().top - area.getBoundingClientRect().top : null;
}

/** A row to put back at an offset from the top of the view, once the slice `after` is drawn. */
type Anchor = { eventId: string; offset: number; after: WindowEnds };

export function Timeline({ messages, currentUserId, onReply, onEdit, onDelete, onLoadMore, linkingCodeSender = null }: TimelineProps) {
  const t = useTranslate();
  const scroller = useRef<HTMLDivElement>(null);
  const topMarker = useRef<HTMLDivElement>(null);
  const bottomMarker = useRef<HTMLDivElement>(null);
  const [hasMore, setHasMore] = useState(true);
  const [loading, setLoading] = useState(false);
  const [ready, setReady] = useState(false);
  // Paging back waits until the first fill stands at its newest row, or the reader scrolls by hand: a
  // page requested while the fill is still being placed would arrive before it and hold the view at
  // the old first row, in the middle of the history. The ref answers the observer at once; the state
  // lets the marker checks run again once paging may start.
  const [pagingArmed, setPagingArmed] = useState(false);
  const armed = useRef(false);
  const arm = useCallback((value: boolean) => {
    armed.current = value;
    setPagingArmed(value);
  }, []);
  const [ends, setEnds] = useState<WindowEnds>(FOLLOW_END);
  const [start, end] = windowRange(messages, ends);
  const anchor = useRef<Anchor | null>(null);
  // The list as last drawn: its ends, and, when the slice began at the first row, where that row
  // stood in the content (scrolling moves the view, not the content).
  const seen = useRef({ first: null as string | null, last: null as string | null, length: 0, drawnFromFirst: true, firstTop: 0 });

  const reply = useStableAction(onReply);
  const edit = useStableAction(onEdit);
  const remove = useStableAction(onDelete);

  /** Draws another slice and keeps the given row where it stands now. */
  const moveWindow = useCallback((next: WindowEnds, keptId: string) => {
    const area = scroller.current;
    const offset = (area && rowTop(keptId, area)) ?? 0;
    anchor.current = { eventId: keptId, offset, after: next };
    setEnds(next);
  }, []);

  const scrollToBottom = useCallback((smooth: boolean) => {
    return afterTwoFrames(() => {
      const area = scroller.current;
      area?.scrollTo({ top: area.scrollHeight, behavior: smooth ? 'smooth' : 'auto' });
    });
  }, []);

  /** Puts the view at the newest row drawn; paging may start once it stands there. */
  const placeAtBottom = useCallback(() => {
    const area = scroller.current;
    if (!area) return;
    area.scrollTop = area.scrollHeight;
    if (area.scrollHeight - area.scrollTop - area.clientHeight < 2) arm(true);
  }, [arm]);

  // The first drawing starts at the bottom; the markers only count after that.
  useEffect(() => {
    return afterTwoFrames(() => {
      placeAtBottom();
      setReady(true);
    });
  }, [placeAtBottom]);

  // How the list changed since the last drawing: filled, grown at the end, or grown at the start.
  useLayoutEffect(() => {
    const before = seen.current;
    const first = messages[0]?.eventId ?? null;
    const last = messages[messages.length - 1]?.eventId ?? null;
    seen.current = { ...before, first, last, length: messages.length };
    if (messages.length === 0) return;
    if (before.length === 0) {
      // The first fill: no paging until it has been put at its newest row.
      arm(false);
      setEnds(FOLLOW_END);
      return afterTwoFrames(placeAtBottom);
    }
    if (last !== before.last && messages.findIndex((m) => m.eventId === before.last) < messages.length - 1) {
      setEnds(FOLLOW_END);
      return scrollToBottom(true);
    }
    const oldFirst = before.first === null ? -1 : messages.findIndex((m) => m.eventId === before.first);
    // Rows put before a slice that began at the old first row: draw them. A reader who could see the
    // row that was first goes on from it, now at the top of the view; one further down keeps what they
    // were reading where it stood (a page asked for while a room's own newest rows were still coming
    // in can arrive after the view has been put at the newest row).
    if (oldFirst > 0 && before.drawnFromFirst) {
      // At most one step of them; the rest are drawn as the reader scrolls on.
      const next = extendUp(messages, { ...ends, topId: before.first }, Math.min(oldFirst, WINDOW_STEP));
      const stood = before.firstTop - (scroller.current?.scrollTop ?? 0);
      anchor.current = { eventId: before.first!, offset: Math.min(stood, 0), after: next };
      setEnds(next);
    }
    // `ends` is the slice as it stood when the list changed; a change of it alone is no trigger.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [messages, arm, scrollToBottom, placeAtBottom]);

  // Whether this drawing began at the first row, and where that row stands, for the next change of the list.
  useLayoutEffect(() => {
    seen.current.drawnFromFirst = start === 0;
    const area = scroller.current;
    const top = area && start === 0 && messages.length > 0 ? rowTop(messages[0].eventId, area) : null;
    seen.current.firstTop = area && top !== null ? top + area.scrollTop : 0;
  });

  // Puts the remembered row back where it stood (or at the top) once the new slice is drawn.
  useLayoutEffect(() => {
    const held = anchor.current;
    const area = scroller.current;
    if (!held || !area || held.after !== ends) return;
    const top = rowTop(held.eventId, area);
    if (top === null) return;
    anchor.current = null;
    area.scrollTop += top - held.offset;
  });

  const latest = useRef({ messages, ends, start, end, loading, hasMore, onLoadMore, ready });
  latest.current = { messages, ends, start, end, loading, hasMore, onLoadMore, ready };

  const atTop = useCallback(() => {
    const s = latest.current;
    if (!s.ready || !armed.current) return;
    if (s.start > 0) {
      moveWindow(extendUp(s.messages, s.ends), s.messages[s.start].eventId);
      return;
    }
    if (!s.onLoadMore || s.loading || !s.hasMore) return;
    setLoading(true);
    s.onLoadMore()
      .then(setHasMore, () => setHasMore(false))
      .finally(() => setLoading(false));
  }, [moveWindow]);

  const atBottom = useCallback(() => {
    const s = latest.current;
    if (!s.ready || s.ends.bottomId === null) return;
    moveWindow(extendDown(s.messages, s.ends), s.messages[s.end - 1].eventId);
  }, [moveWindow]);

  useEffect(() => {
    if (!ready || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver(
      (entries) => {
        // An entry tells where the marker stood when it was measured, and it is delivered a frame or
        // more later: a first fill placed at its newest row in between would otherwise page back from
        // a top it has already left (and the page would pull the view up to the old first row).
        for (const entry of entries) {
          if (!entry.isIntersecting || !shows(entry.target, scroller.current)) continue;
          if (entry.target === topMarker.current) atTop();
          else if (entry.target === bottomMarker.current) atBottom();
        }
      },
      { root: scroller.current, threshold: 0.1 },
    );
    if (topMarker.current) observer.observe(topMarker.current);
    if (bottomMarker.current) observer.observe(bottomMarker.current);
    return () => observer.disconnect();
  }, [ready, atTop, atBottom, ends.bottomId === null]);

  // A marker that is still in view after a step (short pages) asks again; the observer reports
  // only changes of visibility.
  useEffect(() => {
    if (!ready || loading) return;
    return afterTwoFrames(() => {
      if (shows(topMarker.current, scroller.current)) atTop();
      else if (shows(bottomMarker.current, scroller.current)) atBottom();
    });
  }, [ready, loading, start, end, hasMore, pagingArmed, atTop, atBottom]);

  // Scrolling by hand (wheel, touch, keys, the scroll bar) is the reader asking for older rows.
  const byHand = () => {
    if (!armed.current) arm(true);
  };

  useAnnounceArrivals(messages, currentUserId);

  const language = currentLanguage();
  const rows = useMemo(() => {
    const from = Math.max(0, start - 1);
    const grouped = groupMessages(messages.slice(from, Math.min(messages.length, end + 1)));
    return grouped.slice(start - from, start - from + (end - start));
  }, [messages, start, end]);
  const now = new Date();
  const dayWords = { today: t('common.today'), yesterday: t('common.yesterday') };

  return (
    <div
      ref={scroller}
      className="vm-timeline"
      role="log"
      aria-live="off"
      tabIndex={0}
      onWheel={byHand}
      onTouchMove={byHand}
      onPointerDown={byHand}
      onKeyDown={(event) => {
        byHand();
        moveFocusWithArrows(event, '.vm-msg');
      }}
    >
      <div ref={topMarker} className="vm-timeline-marker" />
      {loading && (
        <div className="vm-timeline-pill" role="status">
          <span className="vm-spinner" />
          {t('chat.loadingHistory')}
        </div>
      )}
      {!hasMore && messages.length > 0 && start === 0 && <div className="vm-timeline-begin">{t('chat.beginOfHistory')}</div>}
      {messages.length === 0 && !loading && (
        <div className="vm-timeline-empty">
          <BubbleIcon size={40} />
          <strong>{t('chat.beginConversation')}</strong>
          <span>{t('chat.messagesSecured')}</span>
        </div>
      )}
      {rows.map((row) => (
        <div key={row.message.eventId} style={{ display: 'contents' }}>
          {row.separatorBefore && (
            <div className="vm-date-separator" role="separator">
              {dateSeparatorLabel(row.message.timestamp, now, language, dayWords)}
            </div>
          )}
          <MessageRow
            message={row.message}
            language={language}
            isOwn={row.message.sender === currentUserId}
            isFirst={row.isFirst}
            showTimeBelow={row.showTimeBelow}
            onReply={reply}
            onEdit={edit}
            onDelete={remove}
            linkingCodeSender={linkingCodeSender}
          />
        </div>
      ))}
      {ends.bottomId !== null && <div ref={bottomMarker} className="vm-timeline-marker" />}
    </div>
  );
}
