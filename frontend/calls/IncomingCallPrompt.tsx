// The toast that announces a call running in another conversation. Above everything, even the
// classification acceptance prompt; it has no time-out and no sound.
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
  if (!call) return null;
  const clear = () => useAppStore.getState().setIncomingCall(null);
  const supported = callsSupported();
  return (
    <CallToast
      title={t('video.incomingCall')}
      lines={
        <>
          <span>{call.roomName}</span>
          {!supported && <span className="vm-calls-unavailable-text">{t('video.unavailable')}</span>}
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
