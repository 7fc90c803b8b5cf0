// The call overlay's error screen. Kept apart from the LiveKit views so that it can show even when
// their code could not be loaded.
import { useTranslate } from '../i18n';
import { CameraIcon } from '../classification/icons';
import './calls.css';

export function CallErrorScreen({ message, onClose }: { message: string; onClose(): void }) {
  const t = useTranslate();
  return (
    <div className="vm-call-error" role="alert">
      <span className="vm-call-error-icon">
        <CameraIcon size={32} />
      </span>
      <h2>{t('video.error')}</h2>
      <p>{message}</p>
      <button type="button" className="vm-call-close-red" onClick={onClose}>
        {t('common.close')}
      </button>
    </div>
  );
}
