import { useTranslate } from '../../i18n';
import type { SyncState } from '../../store';
import type { ChannelFilter } from '../conversationList';
import { BubblesIcon } from '../icons';

export interface ListEmptyProps {
  /** No conversations at all (as opposed to none matching the search or filter). */
  noConversations: boolean;
  search: string;
  filter: ChannelFilter;
  syncState: SyncState;
  onOpenDirectChat(): void;
  onOpenExternalContact(): void;
}

export function ListEmpty({ noConversations, search, filter, syncState, onOpenDirectChat, onOpenExternalContact }: ListEmptyProps) {
  const t = useTranslate();
  if (!noConversations) {
    return <p className="vm-list-empty-line">{filter === 'all' ? t('chat.noResults', { search }) : 'Geen gesprekken in dit kanaal'}</p>;
  }
  if (syncState === 'starting') {
    return (
      <p className="vm-list-empty" role="status">
        <span className="vm-spinner" />
        {t('chat.loadingConversations')}
      </p>
    );
  }
  return (
    <div className="vm-list-empty">
      <BubblesIcon size={32} />
      <p className="vm-list-empty-title">{t('chat.noConversations')}</p>
      <p>{t('chat.startConversation')}</p>
      <button type="button" className="vm-link-button" onClick={onOpenDirectChat}>
        {'+ '}
        {t('chat.newDirectMessage')}
      </button>
      <button type="button" className="vm-link-button" onClick={onOpenExternalContact}>
        {'+ '}
        {t('chat.externalContact')}
      </button>
      {syncState !== 'syncing' && <p className="vm-list-sync">Sync: {syncState}</p>}
    </div>
  );
}
