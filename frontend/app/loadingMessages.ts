/** Shown in turn while the user is signed in; fixed Dutch texts in every language. */
export const LOADING_MESSAGES = [
  'Diplomatieke kanalen openen...',
  'EU-soevereiniteit waarborgen...',
  'Matrix-server handschudden...',
  'Berichten rubriceren op CONFIDENTIAL...',
  'Alice en Bob synchroniseren...',
  'GDPR-compliance controleren...',
  'Vergaderverzoek versturen naar 47 ministers...',
  'Federatie met Brussel configureren...',
  'Staatsgeheimen versleutelen...',
  'Den Haag verbinding tot stand brengen...',
  'Archiveringsprotocol naleven...',
  'Rubriceringsniveaus bijwerken...',
  'Audit trail activeren...',
  'Zero-trust verificatie uitvoeren...',
  'Veilige tunnel naar Synapse graven...',
  'BIO-compliance bevestigen...',
  'Officieel stempel ophalen bij de griffier...',
  'Ostrel maakt het veilig, wacht even...',
] as const;

export const MESSAGE_INTERVAL_MS = 2_200;
export const MESSAGE_FADE_MS = 300;

/** A uniformly drawn start, so that a quick sign-in does not always show the same line. */
export function firstMessageIndex(random: () => number = Math.random): number {
  return Math.min(LOADING_MESSAGES.length - 1, Math.floor(random() * LOADING_MESSAGES.length));
}

export function nextMessageIndex(index: number): number {
  return (index + 1) % LOADING_MESSAGES.length;
}
