// The emoji of the hover bar's quick reactions and of the composer's picker.

export const QUICK_REACTIONS = ['👍', '❤️', '😂', '😮', '😢', '🔥'] as const;

export interface EmojiCategory {
  /** Internal name, never shown. */
  name: string;
  icon: string;
  emojis: readonly string[];
}

// Written as space-separated lists; sequences with joiners or variation selectors are single entries.
const list = (text: string) => text.split(' ');

export const emojiCategories: readonly EmojiCategory[] = [
  { name: 'Frequent', icon: '🕐', emojis: list('😊 👍 ❤️ 😂 🙏 👋 ✅ 🎉 🔥 💯 👀 🤝 😍 🥰 😎 💪 🙌 😢') },
  {
    name: 'Smileys',
    icon: '😀',
    emojis: list(
      '😀 😃 😄 😁 😅 🤣 😇 🙂 🙃 😉 😍 🥰 😘 😗 😋 😛 😜 🤪 🤔 🤗 🤭 🤫 🤥 😶 😐 😑 😏 😒 🙄 😬 😮\u200D💨 🤐 😯 😦 😧 😮 😲 🥱 😴 🤤 😪 😵 🤯 🥳 🥸 😎 🤓 😡 😤 😭 😢',
    ),
  },
  {
    name: 'gestures',
    icon: '👋',
    emojis: list('👍 👎 👌 ✌️ 🤞 🫰 🤙 👏 🙌 🤲 🤝 💪 ✊ 👊 👋 🖐️ ✋ 🫡 🫶 🤟 🤘 🫵 ☝️ 👆 👇 👈 👉'),
  },
  {
    name: 'government',
    icon: '🏛️',
    emojis: list('📎 📁 📄 📊 📈 📉 🔒 🔓 🔑 🛡️ ⚠️ ✅ ❌ 🔔 📌 💡 ⏰ 📅 🏛️ ⚖️ 📜 🗳️ 🏢 💼 📝 🖊️'),
  },
  {
    name: 'symbols',
    icon: '❤️',
    emojis: list('❤️ 🧡 💛 💚 💙 💜 🖤 🤍 🤎 💔 ❤️\u200D🔥 💕 💞 💓 💗 💖 💝 ⭐ 🌟 💫 🎯 🏆 🎉 🎊 🇳🇱 🇪🇺 🇧🇪 🇩🇪 🇫🇷'),
  },
];
