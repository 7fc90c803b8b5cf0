// What the rest of the front end may use from the calls and meetings feature.
import { EventType, letMembersWriteState } from '../matrix';
import { registerRoomStateReaders } from '../matrix/roomReaders';
import { readActiveCall } from './callState';
import { getNextMeeting } from './meetings';

export type { ActiveCall, IncomingCall, CallSession, CallSlot, MeetingInfo } from './types';
export { readActiveCall, setCallState, callStateContent } from './callState';
export { scheduleMeeting, cancelMeeting, getNextMeeting } from './meetings';
export { exportMeetingCalendar, buildMeetingCalendar, calendarFileName } from './calendar';
export { startCall, requestToken, disconnect } from './callActions';
export type { UpdateCallSlot } from './callActions';
export { CallView } from './lazyCallView';
export type { CallViewProps } from './CallView';
export { IncomingCallPrompt } from './IncomingCallPrompt';
export { CallsUnavailableNotice } from './CallsUnavailableNotice';
export { CallToasts } from './CallToast';
export { callsSupported } from './support';
export { MeetingBanner } from './MeetingBanner';
export type { MeetingBannerProps } from './MeetingBanner';
export { MeetingScheduleDialog } from './MeetingScheduleDialog';

// The conversation model reads every room's call flag and next meeting through these readers from the
// moment the feature is loaded, which the workspace does.
registerRoomStateReaders({ activeCall: readActiveCall, nextMeeting: (roomId) => getNextMeeting(roomId) });
// Each participant records joining and leaving in the room's call state, so in the rooms this client
// creates every member may write it (at the default state level only moderators could, and a call
// started by anyone else would ring no one).
letMembersWriteState(EventType.Call);
