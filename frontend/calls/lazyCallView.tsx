// The call view with the LiveKit libraries (a large part of the bundle), loaded when a call opens
// rather than parsed and kept by every window that never starts one. Render it inside Suspense.
import { lazy } from 'react';
import { useTranslate } from '../i18n';
import { logError } from '../matrix/client';
import { CallErrorScreen } from './CallErrorScreen';
import type { CallViewProps } from './CallView';

// Its code could not be fetched (offline, or a browser tab outliving an update of the app): the call
// ends on the error screen instead of taking the workspace down with it.
function CallViewUnavailable({ onDisconnect }: CallViewProps) {
  const t = useTranslate();
  return (
    <div className="vm-call-overlay" role="dialog" aria-modal="true" aria-label={t('video.joinMeeting')}>
      <CallErrorScreen message={t('errors.network')} onClose={onDisconnect} />
    </div>
  );
}

export const CallView = lazy(() =>
  import('./CallView').then(
    (module) => ({ default: module.CallView }),
    (failure: unknown) => {
      logError('Could not load the call view:', failure);
      return { default: CallViewUnavailable };
    },
  ),
);
