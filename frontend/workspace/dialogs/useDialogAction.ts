import { useState } from 'react';
import { errorTextKey } from '../errorText';

/**
 * Busy flag and error of a dialog's one operation. The error is kept as the mapped key (or the plain
 * message) so that it follows a later language change; the view translates it.
 */
export function useDialogAction() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const run = async (operation: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    try {
      await operation();
    } catch (failure) {
      setError(errorTextKey(failure));
    } finally {
      setBusy(false);
    }
  };

  return { busy, error, run };
}
