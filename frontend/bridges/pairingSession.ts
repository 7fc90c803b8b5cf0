// One pairing dialog's session with the backend: start, status polling and code refresh, and the
// closing rule that no timer and no late answer outlives the dialog. Kept apart from the view so the
// timing can be tested with a fake clock.
import { getBridgePairingStatus, refreshBridgePairing, startBridgePairing } from '../api';

export const STATUS_POLL_MS = 3_000;
export const CODE_REFRESH_MS = 25_000;

/** Only these messengers can be linked from the front end; other rows are refused before any request. */
const PAIRABLE = new Set(['WhatsApp', 'Signal']);

export type PairingStep = 'intro' | 'qr' | 'success' | 'error';

/** Kept as a description rather than a text, so the view shows it in the language of the moment. */
export type PairingError =
  | { kind: 'notSupported' }
  | { kind: 'timeout' }
  | { kind: 'failed' }
  | { kind: 'message'; text: string };

export interface PairingState {
  step: PairingStep;
  code: string | null;
  error: PairingError | null;
}

export interface PairingBackend {
  start(platform: string, matrixUserId: string | null): Promise<{ sessionId: string; qrData: string }>;
  status(sessionId: string): Promise<{ status: string }>;
  refresh(sessionId: string): Promise<{ qrData: string }>;
}

export const backendPairing: PairingBackend = {
  start: startBridgePairing,
  status: getBridgePairingStatus,
  refresh: refreshBridgePairing,
};

export const INITIAL_PAIRING: PairingState = { step: 'intro', code: null, error: null };

function messageOf(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

export class PairingSession {
  private state: PairingState = INITIAL_PAIRING;
  private statusTimer: ReturnType<typeof setInterval> | undefined;
  private refreshTimer: ReturnType<typeof setInterval> | undefined;
  private sessionId: string | null = null;
  // Bumped on every begin and close: an answer carrying an older value belongs to a finished attempt.
  private attempt = 0;

  constructor(
    private readonly platform: string,
    private readonly userId: () => string | null,
    private readonly onChange: (state: PairingState) => void,
    private readonly backend: PairingBackend = backendPairing,
  ) {}

  get current(): PairingState {
    return this.state;
  }

  /** The "Koppelen" button of the intro and the retry of the error step. */
  begin(): void {
    this.stopTimers();
    const attempt = ++this.attempt;
    this.set({ step: 'qr', code: null, error: null });
    if (!PAIRABLE.has(this.platform)) {
      this.set({ step: 'error', code: null, error: { kind: 'notSupported' } });
      return;
    }
    this.backend.start(this.platform, this.userId()).then(
      ({ sessionId, qrData }) => {
        if (attempt !== this.attempt) return;
        this.set({ ...this.state, code: qrData });
        this.poll(sessionId, attempt);
      },
      (failure: unknown) => {
        if (attempt !== this.attempt) return;
        this.set({ step: 'error', code: null, error: { kind: 'message', text: messageOf(failure) } });
      },
    );
  }

  /** Stops both timers and forgets the session; nothing is sent to the backend. */
  close(): void {
    this.attempt += 1;
    this.stopTimers();
  }

  private poll(sessionId: string, attempt: number): void {
    this.sessionId = sessionId;
    // A tick does not wait for the previous request: a slow backend may have two in flight.
    this.statusTimer = setInterval(() => {
      this.backend.status(sessionId).then(
        ({ status }) => {
          if (attempt !== this.attempt) return;
          if (status === 'Success') this.finish({ step: 'success', code: this.state.code, error: null });
          else if (status === 'Failed') this.finish({ step: 'error', code: null, error: { kind: 'failed' } });
          else if (status === 'Timeout') this.finish({ step: 'error', code: null, error: { kind: 'timeout' } });
        },
        () => undefined, // the next tick asks again
      );
    }, STATUS_POLL_MS);
    this.refreshTimer = setInterval(() => {
      if (this.sessionId === null) return;
      this.backend.refresh(this.sessionId).then(
        ({ qrData }) => {
          if (attempt === this.attempt && this.state.step === 'qr') this.set({ ...this.state, code: qrData });
        },
        () => undefined, // the previous code stays on screen
      );
    }, CODE_REFRESH_MS);
  }

  private finish(state: PairingState): void {
    this.stopTimers();
    this.attempt += 1;
    this.set(state);
  }

  private stopTimers(): void {
    clearInterval(this.statusTimer);
    clearInterval(this.refreshTimer);
    this.statusTimer = undefined;
    this.refreshTimer = undefined;
    this.sessionId = null;
  }

  private set(state: PairingState): void {
    this.state = state;
    this.onChange(state);
  }
}
