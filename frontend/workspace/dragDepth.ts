// Drag-enter and drag-leave fire for every child element the pointer crosses; counting them keeps the
// drop overlay from flickering: only the outermost enter shows it and only the matching last leave hides it.

export type DragEventKind = 'enter' | 'leave' | 'drop';

export function nextDragDepth(depth: number, kind: DragEventKind): number {
  if (kind === 'enter') return depth + 1;
  if (kind === 'leave') return Math.max(0, depth - 1);
  return 0;
}

/** Runs the uploads one after another in the given order; a failed file does not stop the next. */
export async function uploadInOrder<T>(files: readonly T[], upload: (file: T) => Promise<void>): Promise<void> {
  for (const file of files) {
    try {
      await upload(file);
    } catch {
      // The upload itself logs its failure; the next file still goes.
    }
  }
}
