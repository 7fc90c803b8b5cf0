// The room header's meeting button: plan one, join the running one, or the next one's time with its
// calendar download. It keeps its own clock so that it switches into and out of "running" by itself.
import { useEffect, useState } from 'react';
import { useTranslate } from '../i18n';
import { useNarrowWindow } from '../workspace/layout';
import { CalendarIcon } from '../classification/icons';
import { BANNER_TICK_MS, bannerState } from './banner';
import { exportMeetingCalendar } from './calendar';
import type { MeetingInfo } from './types';
import './calls.css';

export interface MeetingBannerProps {
  meeting: MeetingInfo | null;
  roomName: string;
  /** Opens the schedule dialog; without it an empty banner shows nothing. */
  onSchedule?(): void;
  onJoin(): void;
}

function DownloadIcon() {
  return (
    <svg width={16} height={16} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" focusable="false">
      <path d="M12 3v12M7 10l5 5 5-5M5 21h14" />
    </svg>
  );
}

export function MeetingBanner({ meeting, roomName, onSchedule, onJoin }: MeetingBannerProps) {
  const t = useTranslate();
  const narrow = useNarrowWindow();
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), BANNER_TICK_MS);
    return () => clearInterval(timer);
  }, []);

  const state = bannerState(meeting, now);
  if (state.kind === 'none' || !meeting) {
    if (!onSchedule) return null;
    return (
      <button type="button" className="vm-icon-button" title={t('meeting.planMeeting')} aria-label={t('meeting.planMeeting')} onClick={onSchedule}>
        <CalendarIcon />
      </button>
    );
  }
  if (state.kind === 'running') {
    return (
      <button type="button" className="vm-meeting-running" title={meeting.title} onClick={onJoin}>
        <CalendarIcon size={16} />
        <span>{t('meeting.joinNow')}</span>
      </button>
    );
  }
  const text = state.today ? t('meeting.meetingToday', { time: state.time }) : t('meeting.scheduledForDate', { date: state.date, time: state.time });
  return (
    <span className="vm-meeting-banner">
      <button type="button" className="vm-meeting-upcoming" title={meeting.title} aria-label={narrow ? text : undefined} onClick={onSchedule}>
        <CalendarIcon size={16} />
        {!narrow && <span>{text}</span>}
      </button>
      <button
        type="button"
        className="vm-icon-button"
        title={t('meeting.downloadIcs')}
        aria-label={t('meeting.downloadIcs')}
        onClick={() => exportMeetingCalendar(meeting, roomName)}
      >
        <DownloadIcon />
      </button>
    </span>
  );
}
