import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MessageRow, type MessageRowProps } from './MessageRow';
import { message, OTHER, OWN } from './testing/messages';
import type { TimelineMessage } from './types';

function row(fields: Partial<TimelineMessage>, props: Partial<MessageRowProps> = {}) {
  const m = message(fields);
  const view = render(
    <MessageRow message={m} language="nl" isOwn={m.sender === OWN} isFirst showTimeBelow={false} onReply={vi.fn()} onEdit={vi.fn()} onDelete={vi.fn()} {...props} />,
  );
  return { m, view, element: view.container.querySelector(`[id="msg-${m.eventId}"]`) as HTMLElement };
}
const buttonNames = () => screen.queryAllByRole('button').map((b) => b.getAttribute('aria-label'));

describe('message rows', () => {
  it.each([
    ['one thumbs-up is drawn large without a bubble', '👍', true],
    ['a thumbs-up and a word stand in a bubble', '👍 top', false],
    ['six thumbs-up stand in a bubble', '👍👍👍👍👍👍', false],
  ])('%s', (_name, body, large) => {
    const { element } = row({ body });
    expect(!!element.querySelector('.vm-emoji-only')).toBe(large);
    expect(!!element.querySelector('.vm-bubble')).toBe(!large);
  });

  it.each([
    ['another person\'s text', { sender: OTHER }, ['Reageren', 'Beantwoorden']],
    ['an own text', { sender: OWN }, ['Reageren', 'Beantwoorden', 'Bewerken', 'Verwijderen']],
    ['an own notice', { sender: OWN, type: 'notice' as const }, ['Reageren', 'Beantwoorden', 'Verwijderen']],
    ['an own image', { sender: OWN, type: 'image' as const }, ['Reageren', 'Beantwoorden', 'Verwijderen']],
  ])('the action bar of %s', (_name, fields, names) => {
    row(fields);
    expect(within(screen.getByRole('toolbar')).getAllByRole('button').map((b) => b.getAttribute('aria-label'))).toEqual(names);
  });

  it('an absent action hides its button', () => {
    row({ sender: OWN }, { onReply: undefined, onDelete: undefined });
    expect(buttonNames()).toEqual(['Reageren', 'Bewerken']);
  });

  it('a deleted message is a muted row without actions or reactions', () => {
    const { element } = row({ redacted: true, body: '', reactions: [{ key: '👍', senders: [OWN] }] });
    expect(element).toHaveTextContent('Bericht verwijderd');
    expect(screen.queryByRole('toolbar')).toBeNull();
    expect(element.querySelector('.vm-reactions')).toBeNull();
  });

  it('reaction chips count senders when more than one and name them in the tooltip', () => {
    const { element } = row({
      reactions: [
        { key: '👍', senders: [OWN, OTHER] },
        { key: '🔥', senders: [OTHER] },
      ],
    });
    const chips = [...element.querySelectorAll('.vm-reaction-chip')];
    expect(chips.map((c) => [c.textContent, c.getAttribute('title')])).toEqual([
      ['👍2', 'alice, bob'],
      ['🔥', 'bob'],
    ]);
  });

  it('mentions are drawn as chips up to the punctuation that ends them', () => {
    const { element } = row({ body: 'Hoi @Jan de Vries, kom je?' });
    expect([...element.querySelectorAll('.vm-mention')].map((e) => e.textContent)).toEqual(['@Jan de Vries']);
    expect(element.querySelector('.vm-msg-text')).toHaveTextContent('Hoi @Jan de Vries, kom je?');
  });

  const BOT = '@whatsappbot:velmora.local';
  it.each([
    ['from the bridge bot, 51 characters', BOT, BOT, 51, true],
    ['from the bridge bot, 50 characters', BOT, BOT, 50, false],
    ['from another member of a bridged room', OTHER, BOT, 51, false],
    ['from the bot outside a bridged room', BOT, null, 51, false],
  ])('a linking code %s is a QR code: %s', (_case, sender, linkingCodeSender, length, qr) => {
    const head = '2@AbC+/x,';
    const { element } = row({ sender, body: head + 'k'.repeat(length - head.length) }, { linkingCodeSender });
    expect(!!screen.queryByRole('img', { name: 'Scan met WhatsApp op je telefoon' })).toBe(qr);
    expect(!!element.querySelector('.vm-msg-text')).toBe(!qr);
  });

  it('a reply shows the quoted sender and body, "(media)" for an empty one, and "(bewerkt)" when edited', () => {
    const { element } = row({ edited: true, replyTo: { eventId: '$x', sender: '', senderDisplayName: '...', body: '' } });
    expect(element.querySelector('.vm-reply-quote')).toHaveTextContent('...(media)');
    expect(element).toHaveTextContent('(bewerkt)');
  });

  it.each([
    ['read', 'Gelezen'],
    ['sent', 'Verzonden'],
  ] as const)('an own %s message has a read mark with the tooltip "%s"', (readStatus, label) => {
    row({ sender: OWN, readStatus });
    expect(screen.getByRole('img', { name: label })).toHaveAttribute('title', label);
  });

  it.each([
    ['image', 'Afbeelding niet beschikbaar'],
    ['video', 'Video niet beschikbaar'],
    ['audio', 'Audio niet beschikbaar'],
    ['file', 'Bestand niet beschikbaar'],
  ] as const)('a %s without a media address shows "%s"', (type, text) => {
    const { element } = row({ type, mediaUrl: 'https://elsewhere/x.png' });
    expect(element.querySelector('.vm-media-missing')).toHaveTextContent(text);
  });

  it('an image caption shows only when the body differs from the file name', () => {
    const { element } = row({ type: 'image', mediaUrl: 'mxc://velmora.local/a', body: 'kat.png', filename: 'kat.png' });
    expect(element.querySelector('.vm-media-caption')).toBeNull();
    const other = row({ type: 'image', mediaUrl: 'mxc://velmora.local/a', body: 'onze kat\nthuis', filename: 'kat.png' });
    expect(other.element.querySelector('.vm-media-caption')?.textContent).toBe('onze kat\nthuis');
  });

  it('a file row shows the name and size', () => {
    const { element } = row({ type: 'file', mediaUrl: 'mxc://velmora.local/f', filename: 'nota.pdf', mediaInfo: { size: 1536 } });
    expect(element.querySelector('.vm-file-box')).toHaveTextContent('nota.pdf1.5 KB');
  });

  it('clicking a file row saves the file under its own name, fetched with the token in a header only', async () => {
    const fetched: [string, RequestInit | undefined][] = [];
    vi.stubGlobal('fetch', async (url: string, init?: RequestInit) => {
      fetched.push([url, init]);
      return new Response('inhoud', { status: 200 });
    });
    const saved: { name: string; href: string; blob: Blob | undefined }[] = [];
    const blobs = new Map<string, Blob>();
    vi.stubGlobal('URL', Object.assign(class extends URL {}, {
      createObjectURL: (blob: Blob) => (blobs.set(`blob:x/${blobs.size}`, blob), `blob:x/${blobs.size - 1}`),
      revokeObjectURL: vi.fn(),
    }));
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      saved.push({ name: this.download, href: this.getAttribute('href')!, blob: blobs.get(this.getAttribute('href')!) });
    });
    try {
      const { element } = row({ type: 'file', mediaUrl: 'mxc://velmora.local/f', filename: 'nota.pdf' });
      await userEvent.click(element.querySelector('.vm-file-box')!);
      await vi.waitFor(() => expect(saved).toHaveLength(1));
      expect(saved[0].name).toBe('nota.pdf');
      expect(await saved[0].blob?.text()).toBe('inhoud');
      expect(fetched).toHaveLength(1);
      expect(fetched[0][0]).toMatch(/\/_matrix\/client\/v1\/media\/download\/velmora\.local\/f$/);
      expect(new Headers(fetched[0][1]?.headers).get('Authorization')).toMatch(/^Bearer\b/);
    } finally {
      click.mockRestore();
      vi.unstubAllGlobals();
    }
  });

  it('a file row says while the file is fetched, and says so plainly when saving fails, ready to try again', async () => {
    let answer: (response: Response) => void = () => {};
    vi.stubGlobal('fetch', () => new Promise<Response>((resolve) => (answer = resolve)));
    vi.stubGlobal('URL', Object.assign(class extends URL {}, { createObjectURL: () => 'blob:x/0', revokeObjectURL: vi.fn() }));
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {});
    try {
      const { element } = row({ type: 'file', mediaUrl: 'mxc://velmora.local/f', filename: 'nota.pdf', mediaInfo: { size: 1536 } });
      const box = element.querySelector('.vm-file-box')!;
      await userEvent.click(box);
      expect(box).toHaveAttribute('aria-busy', 'true');
      expect(box).toHaveTextContent('Bestand wordt opgehaald…');
      answer(new Response('weg', { status: 404 }));
      expect(await screen.findByRole('alert')).toHaveTextContent('Opslaan mislukt. Klik om het opnieuw te proberen.');
      expect(click).not.toHaveBeenCalled();

      await userEvent.click(box);
      answer(new Response('inhoud', { status: 200 }));
      await vi.waitFor(() => expect(click).toHaveBeenCalledTimes(1));
      await vi.waitFor(() => expect(box).toHaveTextContent('nota.pdf1.5 KB'));
      expect(screen.queryByRole('alert')).toBeNull();
    } finally {
      click.mockRestore();
      vi.unstubAllGlobals();
    }
  });

  it('a video the engine cannot decode shows ⚠ and its download stops', async () => {
    let signal: AbortSignal | undefined;
    vi.stubGlobal('fetch', (_url: string, init: RequestInit) => {
      signal = init.signal ?? undefined;
      return new Promise(() => {}); // still arriving
    });
    try {
      const { element } = row({ type: 'video', mediaUrl: 'mxc://velmora.local/v', filename: 'opname.mp4' });
      await userEvent.click(screen.getByRole('button', { name: '▶ opname.mp4' }));
      const video = element.querySelector('video')!;
      expect(video).toHaveAttribute('controls');
      await vi.waitFor(() => expect(signal).toBeDefined());
      video.dispatchEvent(new Event('error'));
      await vi.waitFor(() => expect(element.querySelector('.vm-media-missing')).toHaveTextContent('⚠'));
      expect(element.querySelector('video')).toBeNull();
      expect(signal?.aborted).toBe(true);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('a failed reaction is logged and the quick-reaction strip closes', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    row({});
    await userEvent.click(screen.getByRole('button', { name: 'Reageren' }));
    expect(screen.getAllByRole('button').map((b) => b.textContent).slice(-6)).toEqual(['👍', '❤️', '😂', '😮', '😢', '🔥']);
    await userEvent.click(screen.getByRole('button', { name: '🔥' }));
    await vi.waitFor(() => expect(screen.queryByRole('button', { name: '🔥' })).toBeNull());
    expect(errors).toHaveBeenCalledWith('[Velmora] Failed to send reaction:', expect.objectContaining({ message: 'Not connected' }));
    errors.mockRestore();
  });
});
