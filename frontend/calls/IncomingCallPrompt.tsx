// The toast that announces a call running in another conversation. Above everything, even the
// classification acceptance prompt; it has no time-out and no sound.
import { useTranslate } from '../i18n';
import { useAppStore } from '../store';
import { CameraIcon } from '../classification/icons';
import { callsSupported } from './support';
import './calls.css';

export interface IncomingCallPromptProps {
  /** Opens the call's conversation (through the selection gate) and, once it is open, the pre-join screen. */
  onAccept(roomId: string): void;
}

export function IncomingCallPrompt({ onAccept }: IncomingCallPromptProps) {
  const t = useTranslate();
  const call = useAppStore((s) => s.incomingCall);
  if (!call) return null;
  const clear = () => useAppStore.getState().setIncomingCall(null);
  return (
    <div className="vm-incoming-call" role="alertdialog" aria-label={t('video.incomingCall')}>
      <span className="vm-incoming-call-icon">
        <CameraIcon size={20} />
      </span>
      <div className="vm-incoming-call-text">
        <strong>{t('video.incomingCall')}</strong>
        <span>{call.roomName}</span>
        {!callsSupported() && <span className="vm-calls-unavailable-text">{t('video.unavailable')}</span>}
      </div>
      <button type="button" className="vm-incoming-decline" onClick={clear}>
        {t('video.declineCall')}
      </button>
      {callsSupported() && (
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
    </div>
  );
}
