// The shared look of the workspace dialogs: a dimmed layer, a card with a head, the form, an error box and
// two buttons. Focus stays inside the card while it is shown, and Escape closes it.
import { useId, type FormEvent, type ReactNode } from 'react';
import { FocusTrap } from 'focus-trap-react';

export interface DialogFrameProps {
  title: string;
  description: string;
  /** Text of the closing button; the button only closes. */
  closeLabel: string;
  submitLabel: string;
  /** Disabled (half opacity) while busy or while the required field is blank. */
  submitDisabled: boolean;
  error: string | null;
  onClose(): void;
  onSubmit(): void;
  /** Shown between the error box and the buttons (the invite dialog's success box). */
  notice?: ReactNode;
  /**
   * For a body that can outgrow a short window: the card stays within 85 % of the window's height and
   * its body scrolls between the fixed head and buttons.
   */
  scrollingBody?: boolean;
  children: ReactNode;
}

export function DialogFrame(props: DialogFrameProps) {
  const titleId = useId();
  const descriptionId = useId();

  const submit = (event: FormEvent) => {
    event.preventDefault();
    props.onSubmit();
  };

  return (
    <FocusTrap
      focusTrapOptions={{
        // Escape is handled below so that inner widgets (the search dropdown) can claim it first.
        escapeDeactivates: false,
        allowOutsideClick: true,
        // Without a field to start in, focus goes to the title, inside the dialog, so that Escape and Tab work at once.
        initialFocus: () => document.querySelector<HTMLElement>('[data-dialog-autofocus]') ?? document.getElementById(titleId) ?? false,
        fallbackFocus: () => document.getElementById(titleId) ?? document.body,
        // The card is always displayed while mounted; skipping the layout check also works in jsdom.
        tabbableOptions: { displayCheck: 'none' },
      }}
    >
      <div
        className="vm-dialog-layer"
        onKeyDown={(event) => {
          if (event.key === 'Escape') {
            event.stopPropagation();
            props.onClose();
          }
        }}
      >
        <div className={props.scrollingBody ? 'vm-dialog is-scrolling' : 'vm-dialog'} role="dialog" aria-modal="true" aria-labelledby={titleId} aria-describedby={descriptionId}>
          <header className="vm-dialog-head">
            <h2 id={titleId} tabIndex={-1}>
              {props.title}
            </h2>
            <p id={descriptionId}>{props.description}</p>
          </header>
          <form onSubmit={submit} autoComplete="off">
            <div className="vm-dialog-body">
              {props.children}
              {props.error && (
                <div className="vm-dialog-error" role="alert">
                  {props.error}
                </div>
              )}
              {props.notice}
            </div>
            <div className="vm-dialog-buttons">
              <button type="button" className="vm-text-button" onClick={props.onClose}>
                {props.closeLabel}
              </button>
              <button type="submit" className="vm-primary-button" disabled={props.submitDisabled}>
                {props.submitLabel}
              </button>
            </div>
          </form>
        </div>
      </div>
    </FocusTrap>
  );
}
