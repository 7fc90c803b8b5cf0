// Hands a file the page holds to the engine as a download. A browser saves it in its download
// folder; the desktop shell saves it in the Downloads folder under a free name and opens it
// there or shows it in its folder.

/** How long the object address outlives the click: the engine starts the download asynchronously. */
const RELEASE_AFTER_MS = 60_000;

export function saveFile(blob: Blob, name: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.rel = 'noopener';
  document.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), RELEASE_AFTER_MS);
  }
}
