// The toast that announces a call running in another conversation. Above everything, even the
// classification acceptance prompt; it has no time-out and no sound.
import { useEffect, useRef } from 'react';
import { useTranslate } from '../i18n';
import { useAppStore } from '../store';
import { CallToast } from './CallToast';
import { callsSupported } from './support';

export interface IncomingCallPromptProps {
  /** Opens the call's conversation (through the selection gate) and, once it is open, the pre-join screen. */
  onAccept(roomId: string): void;
}

export function IncomingCallPrompt({ onAccept }: IncomingCallPromptProps) {
  const t = useTranslate();
  const call = useAppStore((s) => s.incomingCall);
  // A call found in the first sync rings before the client has worked out its room's name, so the
  // announcement may carry only the fallback; the conversation list has the name once it is built.
  // The prompt stays mounted in the workspace: without a call the selector reads no list at all.
  const listedName = useAppStore((s) => (s.incomingCall ? s.rooms.find((room) => room.roomId === s.incomingCall?.roomId)?.name : undefined));
  const prompt = useRef<HTMLDivElement>(null);
  // A ringing call takes the focus, so that a screen reader reads it and the keyboard reaches its
  // buttons at once; when it goes, focus returns to where the user was. Not out of a modal dialog the
  // user is in: its focus trap would take the focus back and select the field's text, which the next
  // key press would then replace. The toast stays there to be clicked.
  useEffect(() => {
    if (!call) return;
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    if (before?.closest('[aria-modal="true"]')) return;
    prompt.current?.focus();
    return () => {
      // Only when the focus went down with the prompt: a view opened meanwhile keeps its own.
      if (document.activeElement === document.body) before?.focus();
    };
  }, [call]);
  if (!call) return null;
  const clear = () => useAppStore.getState().setIncomingCall(null);
  const supported = callsSupported();
  return (
    <CallToast
      title={t('video.incomingCall')}
      toastRef={prompt}
      describedBy={supported ? 'vm-incoming-call-room' : 'vm-incoming-call-room vm-incoming-call-unavailable'}
      onEscape={clear}
      lines={
        <>
          <span id="vm-incoming-call-room">{listedName || call.roomName}</span>
          {!supported && (
            <span id="vm-incoming-call-unavailable" className="vm-calls-unavailable-text">
              {t('video.unavailable')}
            </span>
          )}
        </>
      }
    >
      <button type="button" className="vm-incoming-decline" onClick={clear}>
        {t('video.declineCall')}
      </button>
      {supported && (
        <button
          type="button"
          className="vm-incoming-accept"
          onClick={() => {
            clear();
            onAccept(call.roomId);
          }}
        >
          {t('video.acceptCall')}
        </button>
      )}
    </CallToast>
  );
}
