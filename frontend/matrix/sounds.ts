// The two notification sounds, synthesised so that no audio file has to ship. Every failure is
// swallowed: a missing sound must never disturb the message flow.

let output: AudioContext | null = null;

/** The shared audio output: made on first use, made again once closed, resumed when suspended. */
function audioOutput(): AudioContext {
  if (!output || output.state === 'closed') output = new AudioContext();
  if (output.state === 'suspended') void output.resume().catch(() => undefined);
  return output;
}

/** Web views allow audio only after a user gesture; the workspace calls this on the first click. */
export function unlockAudio(): void {
  try {
    audioOutput();
  } catch {
    // No audio output on this machine.
  }
}

interface Tone {
  start: number;
  /** Frequency at the start, and optionally an exponential glide to another one. */
  frequency: number;
  glideTo?: { frequency: number; at: number };
  peak: number;
  attackEnd: number;
  decayEnd: number;
  stop: number;
}

function playTone(audio: AudioContext, tone: Tone): void {
  const oscillator = audio.createOscillator();
  const gain = audio.createGain();
  oscillator.type = 'sine';
  oscillator.frequency.setValueAtTime(tone.frequency, tone.start);
  if (tone.glideTo) oscillator.frequency.exponentialRampToValueAtTime(tone.glideTo.frequency, tone.glideTo.at);
  gain.gain.setValueAtTime(0, tone.start);
  gain.gain.linearRampToValueAtTime(tone.peak, tone.attackEnd);
  gain.gain.exponentialRampToValueAtTime(0.001, tone.decayEnd);
  oscillator.connect(gain);
  gain.connect(audio.destination);
  oscillator.start(tone.start);
  oscillator.stop(tone.stop);
}

/** One short tone gliding down from 880 to 660 Hz. */
export function playMessageSound(): void {
  try {
    const audio = audioOutput();
    const t = audio.currentTime;
    playTone(audio, {
      start: t,
      frequency: 880,
      glideTo: { frequency: 660, at: t + 0.08 },
      peak: 0.12,
      attackEnd: t + 0.005,
      decayEnd: t + 0.5,
      stop: t + 0.55,
    });
  } catch {
    // No audio output on this machine.
  }
}

/** Two rising tones, 660 then 880 Hz, louder than the message sound. */
export function playMentionSound(): void {
  try {
    const audio = audioOutput();
    const t = audio.currentTime;
    for (const [frequency, start] of [
      [660, t],
      [880, t + 0.18],
    ]) {
      playTone(audio, {
        start,
        frequency,
        peak: 0.18,
        attackEnd: start + 0.008,
        decayEnd: start + 0.22,
        stop: start + 0.22 + 0.05,
      });
    }
  } catch {
    // No audio output on this machine.
  }
}
