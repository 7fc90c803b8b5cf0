// The signed-in screen. It keeps the sync listener bound for as long as it is shown, owns the tab, the
// dialog flags, the selection gate and the call slot (useWorkspaceState), and arranges the frame.
import { Suspense, useCallback, useEffect, useRef } from 'react';
import { LiveAnnouncer } from '../a11y';
import { signOut } from '../auth';
import { CallsUnavailableNotice, CallToasts, CallView, disconnect, IncomingCallPrompt, MeetingBanner, MeetingScheduleDialog, requestToken, startCall } from '../calls';
import { ExternalContactDialog } from '../bridges';
import { markRoomNotificationsSeen } from '../chat';
import { AcceptancePrompt, ClassificationDialog, RoomInfoPanel } from '../classification';
import { useDesktopSignals } from '../desktop';
import { unlockAudio, useSyncListener } from '../matrix';
import { useAppStore } from '../store';
import { DirectChatDialog } from './dialogs/DirectChatDialog';
import { InviteDialog } from './dialogs/InviteDialog';
import { NewGroupDialog } from './dialogs/NewGroupDialog';
import { AppFrame } from './frame/AppFrame';
import { SidebarHeader } from './frame/SidebarHeader';
import { TabBar } from './frame/TabBar';
import { isNarrowWindow, useNarrowWindow } from './layout';
import { ConversationList } from './list/ConversationList';
import { ChatsMain } from './pane/ChatsMain';
import { SecurityView } from './security/SecurityView';
import { SettingsView } from './settings/SettingsView';
import { useWorkspaceState } from './useWorkspaceState';
import './workspace.css';

/** Audio may only start after a user gesture: the first click anywhere resumes the sound output. */
function useUnlockAudioOnFirstClick() {
  useEffect(() => {
    const unlock = () => {
      unlockAudio();
      document.removeEventListener('click', unlock);
    };
    document.addEventListener('click', unlock);
    return () => document.removeEventListener('click', unlock);
  }, []);
}

function startSignOut() {
  signOut().catch((error) => console.error('[Velmora] Sign-out failed:', error));
}

export function Workspace() {
  useSyncListener();
  useUnlockAudioOnFirstClick();
  const ws = useWorkspaceState();
  const narrow = useNarrowWindow();
  const sidebarOpen = useAppStore((s) => s.sidebarOpen);
  const activeRoomId = useAppStore((s) => s.activeRoomId);
  const activeRoom = useAppStore((s) => s.rooms.find((room) => room.roomId === s.activeRoomId) ?? null);

  // A system notification's click opens its conversation as an entry of the centre does, from any tab.
  const { changeTab, openFromNotification } = ws;
  const openFromSystemNotification = useCallback(
    (roomId: string) => {
      changeTab('chats');
      markRoomNotificationsSeen(roomId);
      openFromNotification(roomId);
    },
    [changeTab, openFromNotification],
  );
  useDesktopSignals(openFromSystemNotification);

  const listActions = {
    onOpenDirectChat: () => ws.openDialog('directChat'),
    onOpenExternalContact: () => ws.openDialog('externalContact'),
    onOpenNewGroup: () => ws.openDialog('newGroup'),
  };
  const backToChats = () => ws.changeTab('chats');

  // The call actions read the open conversation at the moment they run. Closing the call view cancels
  // a token request still under way, so that its answer opens nothing and records no call.
  const openCall = () => startCall(useAppStore.getState().activeRoomId, ws.setCall);
  const tokenRequest = useRef<AbortController | null>(null);
  const requestCallToken = () => {
    tokenRequest.current?.abort();
    tokenRequest.current = new AbortController();
    return requestToken(useAppStore.getState().activeRoomId, ws.setCall, undefined, tokenRequest.current.signal);
  };
  const closeCall = () => {
    tokenRequest.current?.abort();
    tokenRequest.current = null;
    disconnect(ws.call.session, useAppStore.getState().activeRoomId, ws.setCall);
  };
  const acceptIncomingCall = (roomId: string) => {
    if (ws.select(roomId)) openCall();
  };

  const navigateFromHeader = () => {
    const store = useAppStore.getState();
    if (isNarrowWindow()) store.setActiveRoom(null);
    else store.setSidebarOpen(!store.sidebarOpen);
  };

  const main =
    ws.tab === 'settings' ? (
      <SettingsView onBack={backToChats} onOpenSecurity={() => ws.changeTab('security')} />
    ) : ws.tab === 'security' ? (
      <SecurityView onBack={backToChats} />
    ) : (
      <ChatsMain
        narrow={narrow}
        header={{
          room: activeRoom,
          onNavigate: navigateFromHeader,
          onNavigateToRoom: ws.openFromNotification,
          ...(activeRoom && {
            onInvite: () => ws.openDialog('invite'),
            onRoomInfo: () => ws.openDialog('roomInfo'),
            onChangeClassification: () => ws.openDialog('classificationChange'),
            onScheduleMeeting: () => ws.openDialog('meetingSchedule'),
            onStartCall: openCall,
            meetingBanner: (
              <MeetingBanner
                meeting={activeRoom.nextMeeting}
                roomName={activeRoom.name}
                onSchedule={() => ws.openDialog('meetingSchedule')}
                onJoin={openCall}
              />
            ),
          }),
        }}
        {...listActions}
      />
    );

  return (
    <>
      <AppFrame
        narrow={narrow}
        sidebarOpen={sidebarOpen}
        showFullList={ws.tab === 'chats' && activeRoomId === null}
        sidebar={
          <>
            <SidebarHeader onOpenSettings={ws.goToSettings} onSignOut={startSignOut} />
            <ConversationList {...listActions} onSelect={ws.select} />
          </>
        }
        fullList={<ConversationList {...listActions} onSelect={ws.select} />}
        main={main}
        tabBar={<TabBar tab={ws.tab} onChange={ws.changeTab} />}
      />
      <NewGroupDialog open={ws.dialogs.newGroup} onClose={() => ws.closeDialog('newGroup')} onOpened={ws.openCreated} />
      <DirectChatDialog open={ws.dialogs.directChat} onClose={() => ws.closeDialog('directChat')} onOpened={ws.openCreated} />
      <ExternalContactDialog
        open={ws.dialogs.externalContact}
        onClose={() => ws.closeDialog('externalContact')}
        onOpened={ws.openCreated}
      />
      {activeRoomId !== null && (
        <InviteDialog
          open={ws.dialogs.invite && activeRoom !== null}
          roomId={activeRoomId}
          roomName={activeRoom?.name ?? ''}
          onClose={() => ws.closeDialog('invite')}
        />
      )}
      {activeRoomId !== null && (
        <>
          <RoomInfoPanel
            open={ws.dialogs.roomInfo}
            roomId={activeRoomId}
            onClose={() => ws.closeDialog('roomInfo')}
            onChangeClassification={() => {
              ws.closeDialog('roomInfo');
              ws.openDialog('classificationChange');
            }}
          />
          <ClassificationDialog
            open={ws.dialogs.classificationChange && activeRoom !== null}
            roomId={activeRoomId}
            roomName={activeRoom?.name ?? ''}
            currentCode={activeRoom?.classification?.levelCode ?? null}
            onClose={() => ws.closeDialog('classificationChange')}
          />
          <MeetingScheduleDialog
            open={ws.dialogs.meetingSchedule}
            roomId={activeRoomId}
            roomName={activeRoom?.name ?? ''}
            onClose={() => ws.closeDialog('meetingSchedule')}
          />
        </>
      )}
      {ws.call.session && (
        <Suspense fallback={null}>
          <CallView
            token={ws.call.session.token}
            serverUrl={ws.call.session.serverUrl}
            roomId={activeRoomId}
            loading={ws.call.loading}
            error={ws.call.error}
            onRequestToken={requestCallToken}
            onDisconnect={closeCall}
          />
        </Suspense>
      )}
      {ws.prompt && <AcceptancePrompt {...ws.prompt} onAccept={ws.acceptPrompt} onDecline={ws.declinePrompt} />}
      <CallToasts>
        {!ws.call.session && <IncomingCallPrompt onAccept={acceptIncomingCall} />}
        {ws.call.unavailable && <CallsUnavailableNotice onClose={() => ws.setCall((slot) => ({ ...slot, unavailable: false }))} />}
      </CallToasts>
      <LiveAnnouncer />
    </>
  );
}
