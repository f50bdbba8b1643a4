// Records of the vault and the idle lock.

export interface VaultState {
  /** A vault file exists, so the records are encrypted. */
  protected: boolean;
  /** The records are open now. */
  unlocked: boolean;
  /** Whole seconds until another try is accepted; 0 or null when there is no wait. */
  waiting: number | null;
}

export interface IdleSetting {
  /** 0 means never. */
  minutes: number;
}
