// Records the tones the notification sounds schedule, in place of the web view's audio output.
export interface RecordedTone {
  frequency: Array<[string, number, number]>;
  gain: Array<[string, number, number]>;
  start?: number;
  stop?: number;
}

function param(log: Array<[string, number, number]>) {
  return {
    setValueAtTime: (value: number, time: number) => log.push(['set', value, time]),
    linearRampToValueAtTime: (value: number, time: number) => log.push(['linear', value, time]),
    exponentialRampToValueAtTime: (value: number, time: number) => log.push(['exponential', value, time]),
  };
}

export class FakeAudioContext {
  static instances: FakeAudioContext[] = [];
  state: 'running' | 'suspended' | 'closed' = 'suspended';
  currentTime = 10;
  destination = {};
  tones: RecordedTone[] = [];
  resumed = 0;

  constructor() {
    FakeAudioContext.instances.push(this);
  }

  resume(): Promise<void> {
    this.resumed += 1;
    this.state = 'running';
    return Promise.resolve();
  }

  createOscillator() {
    const tone: RecordedTone = { frequency: [], gain: [] };
    this.tones.push(tone);
    const context = this;
    return {
      type: '',
      frequency: param(tone.frequency),
      connect: (gain: { attach(t: RecordedTone): void }) => gain.attach(tone),
      start: (time: number) => (tone.start = time),
      stop: (time: number) => (tone.stop = time),
      context,
    };
  }

  createGain() {
    let log: Array<[string, number, number]> = [];
    return {
      gain: {
        setValueAtTime: (v: number, t: number) => log.push(['set', v, t]),
        linearRampToValueAtTime: (v: number, t: number) => log.push(['linear', v, t]),
        exponentialRampToValueAtTime: (v: number, t: number) => log.push(['exponential', v, t]),
      },
      // The oscillator is connected after the gain has been set up; move its entries over.
      attach(tone: RecordedTone) {
        tone.gain.push(...log);
        log = tone.gain;
      },
      connect: () => undefined,
    };
  }
}
