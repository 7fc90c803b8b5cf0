import { nextDragDepth, uploadInOrder, type DragEventKind } from './dragDepth';

describe('drag depth', () => {
  const run = (events: DragEventKind[]) => {
    let depth = 0;
    return events.map((kind) => (depth = nextDragDepth(depth, kind)) > 0);
  };

  it('shows the overlay from the outermost enter until the matching last leave', () => {
    expect(run(['enter', 'enter', 'leave', 'enter', 'leave', 'leave'])).toEqual([true, true, true, true, true, false]);
  });

  it('hides it on a drop whatever the depth, and never goes below zero', () => {
    expect(run(['enter', 'enter', 'drop'])).toEqual([true, true, false]);
    expect(run(['leave', 'enter'])).toEqual([false, true]);
  });
});

describe('uploadInOrder', () => {
  it('uploads one file at a time in drop order and goes on after a failure', async () => {
    const log: string[] = [];
    await uploadInOrder(['a', 'b', 'c'], async (file) => {
      log.push(`start ${file}`);
      await new Promise((resolve) => setTimeout(resolve, 1));
      log.push(`end ${file}`);
      if (file === 'b') throw new Error('upload refused');
    });
    expect(log).toEqual(['start a', 'end a', 'start b', 'end b', 'start c', 'end c']);
  });
});
