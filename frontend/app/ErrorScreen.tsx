import { useTranslate } from '../i18n';
import './screens.css';

/**
 * Sign-in failed. Retrying means reloading the document: the identity-provider adapter can be
 * initialised only once per document.
 */
export function ErrorScreen({ message }: { message: string | null }) {
  const t = useTranslate();
  return (
    <div className="vm-gate" role="alert">
      <div className="vm-gate-alert" aria-hidden="true">!</div>
      <h1>{t('auth.authFailed')}</h1>
      {message && <p className="vm-gate-error">{message}</p>}
      <button type="button" className="vm-gate-retry" onClick={() => window.location.reload()}>
        {t('common.retry')}
      </button>
    </div>
  );
}
