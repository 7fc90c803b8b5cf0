/**
 * Moves focus to what an action brings up, once it is drawn: the first element matching `selector`,
 * looked for over the next few display frames, and only while `still()` says the action's outcome
 * stands (a prompt shown instead takes the focus itself).
 */
export function focusAfterRender(selector: string, still: () => boolean, frames = 10): void {
  const attempt = (left: number) => {
    if (!still()) return;
    const target = document.querySelector<HTMLElement>(selector);
    if (target) target.focus();
    else if (left > 0) requestAnimationFrame(() => attempt(left - 1));
  };
  requestAnimationFrame(() => attempt(frames));
}
