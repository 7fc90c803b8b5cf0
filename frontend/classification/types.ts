/** One level of the backend's classification catalogue (GET /api/catalog/levels). */
export interface CatalogLevel {
  code: string;
  label: string;
  description?: string;
  /** "#" and six hex digits; views append a two-digit alpha for tints. */
  color: string;
  ordinal: number;
  isActive: boolean;
  archivingRequired: boolean;
  federationAllowed: boolean;
  retentionDays: number;
}

/** The classification of one conversation, as the conversation model keeps it. */
export interface RoomClassification {
  roomId: string;
  level: string;
  levelCode: string;
  /** 0 when the level is not in the catalogue. */
  ordinal: number;
  levelLabel: string;
  color: string;
  federationAllowed: boolean;
  archiveRequired: boolean;
  /** From the catalogue only; null when the level is not in it. */
  retentionDays: number | null;
  setByUserId: string;
  updatedAt: string;
}
