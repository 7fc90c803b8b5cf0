// The message composer: text with typing signal, mention suggestions, emoji picker, attachments,
// and the reply and edit modes that the timeline starts. It sends nothing itself: the conversation
// pane gets the results through the callbacks.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ClipboardEvent, type FormEvent, type KeyboardEvent } from 'react';
import { useEscapeReturnsFocus } from '../a11y';
import { useTranslate } from '../i18n';
import { getJoinedMembers } from '../matrix';
import type { MemberEntry, MentionPayload } from '../matrix/types';
import { EmojiPicker } from './EmojiPicker';
import { BubbleIcon, CheckIcon, CrossIcon, MicIcon, PaperclipIcon, PencilIcon, PlaneIcon, SmileIcon } from './icons';
import { buildMentionPayload, filterMentionSuggestions, findMentionQuery, insertMention, type MentionQuery } from './mentions';
import type { TimelineMessage } from './types';
import './chat.css';

export const TYPING_STOP_MS = 3000;
const MIN_HEIGHT = 80;
const MAX_HEIGHT = 200;

export interface ComposerProps {
  roomId: string;
  replyTo: TimelineMessage | null;
  editMessage: TimelineMessage | null;
  uploadProgress: number | null;
  onSend(text: string, mentions?: MentionPayload): void;
  onConfirmEdit(eventId: string, text: string): void;
  onCancelReply(): void;
  onCancelEdit(): void;
  onFileUpload(file: File): void;
  onTyping(typing: boolean): void;
}

function initial(name: string): string {
  return name ? Array.from(name)[0].toUpperCase() : '?';
}

export function Composer(props: ComposerProps) {
  const { roomId, replyTo, editMessage, uploadProgress } = props;
  const t = useTranslate();
  const [text, setText] = useState('');
  const [pickerOpen, setPickerOpen] = useState(false);
  const [mention, setMention] = useState<MentionQuery | null>(null);
  const [suggestions, setSuggestions] = useState<MemberEntry[]>([]);
  const [highlight, setHighlight] = useState(0);
  const memory = useRef(new Map<string, string>());
  const typingTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const field = useRef<HTMLTextAreaElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const picker = useRef<HTMLDivElement>(null);
  const pickerToggle = useRef<HTMLButtonElement>(null);
  const closePicker = useCallback(() => setPickerOpen(false), []);
  useEscapeReturnsFocus(pickerOpen, closePicker, pickerToggle, picker);
  const caretAfterUpdate = useRef<number | null>(null);
  // The callbacks as they are now, for timers and clean-ups that outlive a drawing.
  const latest = useRef(props);
  latest.current = props;

  const stopTyping = () => {
    if (typingTimer.current !== null) clearTimeout(typingTimer.current);
    typingTimer.current = null;
    latest.current.onTyping(false);
  };

  // Leaving the view, or the room, ends the typing signal.
  useEffect(() => {
    return () => {
      if (typingTimer.current !== null) clearTimeout(typingTimer.current);
      typingTimer.current = null;
      latest.current.onTyping(false);
    };
  }, [roomId]);

  useEffect(() => {
    if (!editMessage) return;
    setText(editMessage.body);
    field.current?.focus();
  }, [editMessage]);

  useEffect(() => {
    if (replyTo) field.current?.focus();
  }, [replyTo]);

  // Height follows the content between 80 and 200 px; the caret goes where an insertion left it.
  useLayoutEffect(() => {
    const area = field.current;
    if (!area) return;
    area.style.height = 'auto';
    area.style.height = `${Math.min(MAX_HEIGHT, Math.max(MIN_HEIGHT, area.scrollHeight))}px`;
    if (caretAfterUpdate.current !== null) {
      area.focus();
      area.setSelectionRange(caretAfterUpdate.current, caretAfterUpdate.current);
      caretAfterUpdate.current = null;
    }
  }, [text]);

  useEffect(() => {
    if (!pickerOpen) return;
    const onMouseDown = (event: MouseEvent) => {
      const target = event.target as Node;
      if (picker.current?.contains(target) || pickerToggle.current?.contains(target)) return;
      setPickerOpen(false);
    };
    document.addEventListener('mousedown', onMouseDown);
    return () => document.removeEventListener('mousedown', onMouseDown);
  }, [pickerOpen]);

  const closeMention = () => {
    setMention(null);
    setSuggestions([]);
  };

  const onChange = (value: string, caret: number) => {
    setText(value);
    latest.current.onTyping(true);
    if (typingTimer.current !== null) clearTimeout(typingTimer.current);
    typingTimer.current = setTimeout(stopTyping, TYPING_STOP_MS);

    const query = findMentionQuery(value.slice(0, caret));
    if (!query) {
      closeMention();
      return;
    }
    setMention(query);
    setSuggestions(filterMentionSuggestions(getJoinedMembers(roomId), query.query));
    setHighlight(0);
  };

  const choose = (member: MemberEntry) => {
    if (!mention) return;
    const inserted = insertMention(text, mention, member.displayName);
    memory.current.set(member.displayName, member.userId);
    closeMention();
    caretAfterUpdate.current = inserted.caret;
    setText(inserted.text);
  };

  const send = (event?: FormEvent) => {
    event?.preventDefault();
    const trimmed = text.trim();
    if (!trimmed) return;
    if (editMessage) {
      props.onConfirmEdit(editMessage.eventId, trimmed);
    } else {
      const payload = buildMentionPayload(trimmed, memory.current);
      if (payload) props.onSend(trimmed, payload);
      else props.onSend(trimmed);
      memory.current.clear();
    }
    setText('');
    stopTyping();
    setPickerOpen(false);
    closeMention();
  };

  const listing = mention !== null && suggestions.length > 0;
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (listing) {
      const step = { ArrowDown: 1, ArrowUp: -1 }[event.key as 'ArrowDown' | 'ArrowUp'];
      if (step) {
        event.preventDefault();
        setHighlight((h) => (h + step + suggestions.length) % suggestions.length);
      } else if (event.key === 'Enter' || event.key === 'Tab') {
        event.preventDefault();
        choose(suggestions[highlight]);
      } else if (event.key === 'Escape') {
        event.preventDefault();
        closeMention();
      }
      return;
    }
    if (event.key === 'Enter' && !event.shiftKey) {
      event.preventDefault();
      send();
    } else if (event.key === 'Escape') {
      if (editMessage) props.onCancelEdit();
      else if (replyTo) props.onCancelReply();
    }
  };

  const onPaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    const files = Array.from(event.clipboardData.files);
    if (files.length === 0) return;
    event.preventDefault();
    // Each pasted file starts at once; none waits for the one before.
    for (const file of files) props.onFileUpload(file);
  };

  const closeBanner = () => {
    if (editMessage) {
      props.onCancelEdit();
      setText('');
    } else if (replyTo) {
      props.onCancelReply();
    }
  };

  const addEmoji = (emoji: string) => {
    setText((current) => current + emoji);
    field.current?.focus();
  };

  const trimmed = text.trim();
  const placeholder = editMessage ? t('chat.editPlaceholder') : replyTo ? t('chat.typeReply') : t('chat.typeMessage');

  return (
    <form className="vm-composer" onSubmit={send}>
      {replyTo && (
        <div className="vm-composer-banner">
          <div className="vm-composer-banner-text">
            <div className="vm-composer-banner-name">{replyTo.senderDisplayName}</div>
            <div className="vm-composer-banner-body">{replyTo.body || '(media)'}</div>
          </div>
          <button type="button" className="vm-icon-button" aria-label={t('common.close')} onClick={closeBanner}>
            <CrossIcon size={16} />
          </button>
        </div>
      )}
      {editMessage && (
        <div className="vm-composer-edit">
          <PencilIcon size={16} />
          <span>{t('chat.editMessage')}</span>
          <button type="button" className="vm-icon-button" aria-label={t('common.close')} onClick={closeBanner}>
            <CrossIcon size={16} />
          </button>
        </div>
      )}
      {listing && (
        <div className="vm-suggestions" role="listbox" aria-label="Vermelding">
          <div className="vm-suggestions-title">Vermelding</div>
          {suggestions.map((member, i) => (
            <div
              key={member.userId}
              role="option"
              aria-selected={i === highlight}
              className={`vm-suggestion${i === highlight ? ' is-active' : ''}`}
              onMouseDown={(event) => {
                // Chosen on mouse-down so that the text field keeps its focus.
                event.preventDefault();
                choose(member);
              }}
            >
              <span className="vm-suggestion-initial" aria-hidden="true">{initial(member.displayName)}</span>
              <span>
                <div className="vm-suggestion-name">{member.displayName}</div>
                <div className="vm-suggestion-id">{member.userId}</div>
              </span>
            </div>
          ))}
        </div>
      )}
      {uploadProgress !== null && (
        <div className="vm-upload-row" role="progressbar" aria-valuenow={uploadProgress} aria-valuemin={0} aria-valuemax={100}>
          <div className="vm-upload-bar">
            <div style={{ width: `${uploadProgress}%` }} />
          </div>
          <span>{uploadProgress}%</span>
        </div>
      )}
      <div className="vm-composer-row">
        <button
          type="button"
          className="vm-icon-button"
          title={t('chat.attachment')}
          aria-label={t('chat.attachment')}
          disabled={uploadProgress !== null}
          onClick={() => fileInput.current?.click()}
        >
          <PaperclipIcon size={20} />
        </button>
        <input
          ref={fileInput}
          type="file"
          hidden
          data-testid="composer-file"
          onChange={(event) => {
            const file = event.target.files?.[0];
            if (file) props.onFileUpload(file);
            // Reset, so that choosing the same file again is a change too.
            event.target.value = '';
          }}
        />
        <div className="vm-composer-field">
          <textarea
            ref={field}
            rows={4}
            value={text}
            placeholder={placeholder}
            aria-label={placeholder}
            onChange={(event) => onChange(event.target.value, event.target.selectionStart ?? event.target.value.length)}
            onKeyDown={onKeyDown}
            onPaste={onPaste}
          />
          <button
            ref={pickerToggle}
            type="button"
            className={`vm-icon-button vm-emoji-toggle${pickerOpen ? ' is-open' : ''}`}
            aria-label="Emoji"
            aria-expanded={pickerOpen}
            onClick={() => setPickerOpen((open) => !open)}
          >
            {pickerOpen ? <BubbleIcon size={20} /> : <SmileIcon size={20} />}
          </button>
        </div>
        {trimmed ? (
          editMessage ? (
            <button type="submit" className="vm-action-button is-save" title={t('common.save')} aria-label={t('common.save')}>
              <CheckIcon size={20} />
            </button>
          ) : (
            <button type="submit" className="vm-action-button is-send" title={t('chat.send')} aria-label={t('chat.send')}>
              <PlaneIcon size={18} />
            </button>
          )
        ) : (
          // Voice messages are not offered yet: the button is shown but disabled, so that it
          // promises nothing it does not do.
          <button type="button" className="vm-action-button is-voice" title={t('chat.voiceMessage')} aria-label={t('chat.voiceMessage')} disabled>
            <MicIcon size={20} />
          </button>
        )}
      </div>
      {/* After the input row, so that its buttons follow their opener in the Tab order; it floats above the field. */}
      {pickerOpen && <EmojiPicker ref={picker} onChoose={addEmoji} />}
    </form>
  );
}
