// Records of the vault and the idle lock.

export interface VaultState {
  /** A vault file exists, so the records are encrypted. */
  protected: boolean;
  /** The records are open now. */
  unlocked: boolean;
  /** Whole seconds until another try is accepted; 0 or null when there is no wait. */
  waiting: number | null;
  /**
   * A sentence the person must read about an earlier protect: the recovery
   * key was never shown, or a readable copy of the records is still on the
   * disk. Absent when there is nothing to say.
   */
  notice?: string;
}

export interface IdleSetting {
  /** 0 means never. */
  minutes: number;
}
