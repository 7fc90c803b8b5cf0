import { useTranslate } from '../../i18n';
import { BrandRing } from '../frame/BrandRing';

export interface EmptyStateProps {
  onOpenDirectChat(): void;
  onOpenNewGroup(): void;
  onOpenExternalContact(): void;
}

/** Shown instead of the pane while the user has no conversations at all. */
export function EmptyState({ onOpenDirectChat, onOpenNewGroup, onOpenExternalContact }: EmptyStateProps) {
  const t = useTranslate();
  return (
    <section className="vm-empty-state">
      <BrandRing ring={80} logo={40} border={3} />
      <h2>{t('settings.about')}</h2>
      <p>{t('chat.startConversation')}</p>
      <button type="button" className="vm-primary-button vm-wide-button" onClick={onOpenDirectChat}>
        {t('chat.newDirectMessage')}
      </button>
      <button type="button" className="vm-secondary-button vm-wide-button" onClick={onOpenNewGroup}>
        {t('chat.newGroup')}
      </button>
      <button type="button" className="vm-secondary-button vm-wide-button" onClick={onOpenExternalContact}>
        {t('chat.externalContact')}
      </button>
      <p className="vm-powered-by">Powered by Ostrel</p>
    </section>
  );
}

/** Wide windows without an open conversation. */
export function Placeholder() {
  const t = useTranslate();
  return (
    <section className="vm-placeholder">
      <BrandRing ring={64} logo={24} border={2} />
      <p>{t('chat.selectConversation')}</p>
    </section>
  );
}

/** An opened conversation whose room the client is still taking in. */
export function PaneLoading() {
  const t = useTranslate();
  return (
    <section className="vm-placeholder" role="status">
      <span className="vm-spinner" />
      <p>{t('chat.loadingConversations')}</p>
    </section>
  );
}
