// The full-window call overlay: error screen, pre-join screen or conference, on LiveKit's ready-made views.
import { useLayoutEffect, useRef, useState } from 'react';
import { LiveKitRoom, PreJoin, RoomAudioRenderer, VideoConference, type LocalUserChoices } from '@livekit/components-react';
import '@livekit/components-styles';
import { postToShell } from '../app/desktopShell';
import { useTranslate } from '../i18n';
import { logError, logWarning } from '../matrix/client';
import { CrossIcon, PersonPlusIcon } from '../classification/icons';
import { CallErrorScreen } from './CallErrorScreen';
import { CallInvitePanel } from './CallInvitePanel';
import { failureText } from './callActions';
import { conferenceMedia } from './mediaOptions';
import { useNamedDeviceMenus } from './useNamedDeviceMenus';
import './calls.css';

export interface CallViewProps {
  token?: string;
  serverUrl: string;
  /** The open conversation; the invite button needs it. */
  roomId: string | null;
  loading: boolean;
  /** The workspace's last start failure; it wins over the view's own. */
  error: string | null;
  onRequestToken(): Promise<string>;
  onDisconnect(): void;
}

export function CallView(props: CallViewProps) {
  const t = useTranslate();
  const [ownError, setOwnError] = useState<string | null>(null);
  const [choices, setChoices] = useState<LocalUserChoices | null>(null);
  const [inviting, setInviting] = useState(false);
  // The platform also reports a connection attempt that never succeeded as a disconnection, before its
  // error. Only leaving a connected call closes the view; a failed attempt stays on the error screen.
  const connected = useRef(false);
  const error = props.error || ownError;
  // The desktop shell grants camera and microphone only while this view is open. A layout effect:
  // it runs before the pre-join view's own effects ask for the devices.
  useLayoutEffect(() => {
    postToShell('callView', true);
    return () => postToShell('callView', false);
  }, []);
  const overlay = useRef<HTMLDivElement>(null);
  useNamedDeviceMenus(overlay, { camera: t('video.chooseCamera'), microphone: t('video.chooseMicrophone') });

  let body;
  if (error && !props.loading) {
    body = <CallErrorScreen message={error} onClose={props.onDisconnect} />;
  } else if (!props.token) {
    const submit = (values: LocalUserChoices) => {
      setChoices(values);
      setOwnError(null);
      props.onRequestToken().catch((failure) => setOwnError(failureText(failure)));
    };
    body = (
      <div className="vm-call-prejoin">
        <button type="button" className="vm-call-corner" title={t('common.cancel')} aria-label={t('common.cancel')} onClick={props.onDisconnect}>
          <CrossIcon />
        </button>
        <h2>{t('video.joinMeeting')}</h2>
        <PreJoin
          data-lk-theme="default"
          joinLabel={props.loading ? t('video.connecting') : t('video.joinMeeting')}
          micLabel={t('video.microphone')}
          camLabel={t('video.camera')}
          userLabel={t('common.name')}
          defaults={{ videoEnabled: true, audioEnabled: true }}
          persistUserChoices
          onSubmit={submit}
          onError={(failure) => logWarning('PreJoin device error:', failure)}
        />
      </div>
    );
  } else {
    const media = conferenceMedia(choices);
    body = (
      <LiveKitRoom
        data-lk-theme="default"
        className="vm-call-room"
        token={props.token}
        serverUrl={props.serverUrl}
        connect
        audio={media.audio}
        video={media.video}
        onConnected={() => (connected.current = true)}
        onDisconnected={() => {
          if (connected.current) props.onDisconnect();
        }}
        onError={(failure) => {
          logError('LiveKit error:', failure);
          setOwnError(failure.message || t('video.couldNotStart'));
        }}
      >
        {props.roomId && (
          <button type="button" className="vm-call-invite-button" title={t('video.inviteToCallTitle')} onClick={() => setInviting(true)}>
            <PersonPlusIcon size={16} />
            <span>{t('video.inviteToCall')}</span>
          </button>
        )}
        <VideoConference />
        <RoomAudioRenderer />
      </LiveKitRoom>
    );
  }

  return (
    <div ref={overlay} className="vm-call-overlay" role="dialog" aria-modal="true" aria-label={t('video.joinMeeting')}>
      {body}
      {inviting && props.roomId && props.token && <CallInvitePanel roomId={props.roomId} onClose={() => setInviting(false)} />}
    </div>
  );
}
