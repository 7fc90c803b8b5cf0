// The composer's emoji picker: category tabs over a grid. Choosing an emoji keeps it open.
import { forwardRef, useState } from 'react';
import { emojiCategories } from './emoji';

export const EmojiPicker = forwardRef<HTMLDivElement, { onChoose(emoji: string): void }>(function EmojiPicker({ onChoose }, ref) {
  const [selected, setSelected] = useState(0);
  const category = emojiCategories[selected];
  return (
    <div ref={ref} className="vm-emoji-picker" role="dialog" aria-label="Emoji" tabIndex={-1}>
      <div className="vm-emoji-tabs" role="tablist">
        {emojiCategories.map((c, i) => (
          <button
            key={c.name}
            type="button"
            role="tab"
            aria-selected={i === selected}
            aria-label={c.icon}
            className={`vm-emoji-tab${i === selected ? ' is-selected' : ''}`}
            onClick={() => setSelected(i)}
          >
            {c.icon}
          </button>
        ))}
      </div>
      <div className="vm-emoji-grid" role="tabpanel">
        {category.emojis.map((emoji) => (
          <button key={emoji} type="button" aria-label={emoji} onClick={() => onChoose(emoji)}>
            {emoji}
          </button>
        ))}
      </div>
    </div>
  );
});
