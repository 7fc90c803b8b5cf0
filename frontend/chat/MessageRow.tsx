// One message of the timeline: avatar, header, bubble (reply quote, content, edited marker, read
// mark), reactions and the hover action bar. Redrawn only when its own message or place changes.
import { memo, useState } from 'react';
import { translate as t } from '../i18n';
import { localpart, mediaThumbnailUrl, sendReaction, useMediaObjectUrl } from '../matrix';
import { logError } from '../matrix/client';
import { QUICK_REACTIONS } from './emoji';
import { formatTimeOfDay } from './grouping';
import { BinIcon, CheckIcon, DoubleCheckIcon, PencilIcon, ReplyIcon, SmileIcon } from './icons';
import { MediaContent } from './MediaContent';
import { PairingQr } from './PairingQr';
import { isEmojiOnly, isPairingCode, splitMentions } from './text';
import type { ReactionEntry, TimelineMessage } from './types';

export type MessageAction = (message: TimelineMessage) => void;

export interface MessageRowProps {
  message: TimelineMessage;
  /**
   * The interface language. Rows read their texts with the plain lookup rather than one language
   * subscription each, which costs more than the rest of a row; this prop redraws them on a switch.
   */
  language: string;
  isOwn: boolean;
  isFirst: boolean;
  showTimeBelow: boolean;
  onReply?: MessageAction;
  onEdit?: MessageAction;
  onDelete?: MessageAction;
  /**
   * The one sender whose device-linking codes are drawn as a QR code: the bridge bot of a bridged
   * room. From anyone else such a code stays text, since scanning it would link the sender's session
   * to the reader's account.
   */
  linkingCodeSender?: string | null;
}

function initial(name: string): string {
  return name ? Array.from(name)[0].toUpperCase() : '?';
}

function AvatarPicture({ contentUri, name }: { contentUri: string; name: string }) {
  const media = useMediaObjectUrl(mediaThumbnailUrl(contentUri, 64, 64, 'crop'));
  return media.status === 'ready' ? <img src={media.objectUrl} alt="" /> : <>{initial(name)}</>;
}

function Avatar({ message }: { message: TimelineMessage }) {
  return (
    <span className="vm-avatar-circle" aria-hidden="true">
      {message.senderAvatarUrl?.startsWith('mxc://') ? (
        <AvatarPicture contentUri={message.senderAvatarUrl} name={message.senderDisplayName} />
      ) : (
        initial(message.senderDisplayName)
      )}
    </span>
  );
}

export function MessageText({ body }: { body: string }) {
  return (
    <div className="vm-msg-text">
      {splitMentions(body).map((piece, i) =>
        piece.mention ? (
          <span key={i} className="vm-mention">
            {piece.text}
          </span>
        ) : (
          piece.text
        ),
      )}
    </div>
  );
}

function Content({ message, linkingCodeSender }: { message: TimelineMessage; linkingCodeSender?: string | null }) {
  if (message.type === 'text' || message.type === 'notice') {
    const qr = !!linkingCodeSender && message.sender === linkingCodeSender && isPairingCode(message.body);
    return qr ? <PairingQr code={message.body} /> : <MessageText body={message.body} />;
  }
  return <MediaContent message={message as TimelineMessage & { type: 'image' | 'video' | 'audio' | 'file' }} />;
}

function ReplyQuoteBlock({ message }: { message: TimelineMessage }) {
  const quote = message.replyTo!;
  return (
    <div className="vm-reply-quote">
      <div className="vm-reply-quote-name">{quote.senderDisplayName}</div>
      <div className="vm-reply-quote-body">{quote.body || '(media)'}</div>
    </div>
  );
}

function ReadMark({ status }: { status: 'read' | 'sent' }) {
  const label = status === 'read' ? t('chat.messageRead', { defaultValue: 'Gelezen' }) : t('chat.messageSent', { defaultValue: 'Verzonden' });
  return (
    <span className={`vm-read-mark${status === 'read' ? ' is-read' : ''}`} title={label} role="img" aria-label={label}>
      {status === 'read' ? <DoubleCheckIcon size={14} /> : <CheckIcon size={14} />}
    </span>
  );
}

function Reactions({ reactions }: { reactions: ReactionEntry[] }) {
  return (
    <div className="vm-reactions">
      {reactions.map((r) => (
        <span key={r.key} className="vm-reaction-chip" title={r.senders.map(localpart).join(', ')}>
          <span>{r.key}</span>
          {r.senders.length > 1 && <span>{r.senders.length}</span>}
        </span>
      ))}
    </div>
  );
}

function ActionBar({ message, isOwn, onReply, onEdit, onDelete }: Omit<MessageRowProps, 'isFirst' | 'showTimeBelow' | 'language' | 'linkingCodeSender'>) {
  const [reacting, setReacting] = useState(false);
  const react = (emoji: string) => {
    sendReaction(message.roomId, message.eventId, emoji)
      .catch((error) => logError('Failed to send reaction:', error))
      .finally(() => setReacting(false));
  };
  const button = (label: string, icon: React.ReactNode, action: () => void) => (
    <button type="button" className="vm-icon-button" title={label} aria-label={label} onClick={action}>
      {icon}
    </button>
  );
  return (
    <div className={`vm-msg-actions${reacting ? ' is-open' : ''}`} role="toolbar">
      {button(t('chat.react'), <SmileIcon size={16} />, () => setReacting((open) => !open))}
      {onReply && button(t('chat.reply'), <ReplyIcon size={16} />, () => onReply(message))}
      {isOwn && message.type === 'text' && onEdit && button(t('chat.edit'), <PencilIcon size={16} />, () => onEdit(message))}
      {isOwn && onDelete && button(t('chat.delete'), <BinIcon size={16} />, () => onDelete(message))}
      {reacting && (
        <div className="vm-quick-reactions">
          {QUICK_REACTIONS.map((emoji) => (
            <button key={emoji} type="button" aria-label={emoji} onClick={() => react(emoji)}>
              {emoji}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

function MessageRowView(props: MessageRowProps) {
  const { message, isOwn, isFirst, showTimeBelow } = props;
  const time = formatTimeOfDay(message.timestamp);
  const emojiOnly = !message.redacted && message.type === 'text' && isEmojiOnly(message.body);
  const media = message.type !== 'text' && message.type !== 'notice';

  let body: React.ReactNode;
  if (message.redacted) {
    body = (
      <div className="vm-bubble is-deleted">
        <span className="vm-msg-deleted">{t('chat.messageDeleted')}</span>
      </div>
    );
  } else if (emojiOnly) {
    body = <div className="vm-emoji-only">{message.body.trim()}</div>;
  } else {
    body = (
      <div className={`vm-bubble${media ? ' is-media' : ''}`}>
        {message.replyTo && <ReplyQuoteBlock message={message} />}
        <Content message={message} linkingCodeSender={props.linkingCodeSender} />
        {(message.edited || (isOwn && message.readStatus)) && (
          <div style={{ textAlign: 'right' }}>
            {message.edited && <span className="vm-msg-edited">({t('chat.edited')})</span>}
            {isOwn && message.readStatus && <ReadMark status={message.readStatus} />}
          </div>
        )}
      </div>
    );
  }

  return (
    <div
      id={`msg-${message.eventId}`}
      className={`vm-msg${isOwn ? ' is-own' : ''}${isFirst ? ' is-first' : ''}`}
      data-sender={message.sender}
      role="article"
      aria-label={message.senderDisplayName}
      tabIndex={-1}
    >
      <div className="vm-msg-avatar">{isFirst && <Avatar message={message} />}</div>
      <div className="vm-msg-column">
        {isFirst && (
          <div className="vm-msg-header">
            <span className="vm-msg-name">{message.senderDisplayName}</span>
            <span className="vm-msg-time">{time}</span>
          </div>
        )}
        {body}
        {message.reactions && !message.redacted && <Reactions reactions={message.reactions} />}
        {showTimeBelow && !emojiOnly && <div className="vm-msg-time-below">{time}</div>}
        {!message.redacted && <ActionBar {...props} />}
      </div>
    </div>
  );
}

export const MessageRow = memo(MessageRowView);
