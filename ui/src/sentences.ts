// Sentences every screen compares with or shows in the same words, and the
// rule that turns any failure into the sentence the person sees. Sentences of
// the core are shown unchanged; nothing here rewrites them.

/** The core's answer while the vault is locked; the unlock screen takes over instead of showing it. */
export const LOCKED_SENTENCE = "Quillomere is locked. Open it and enter your passphrase.";

/** The core's answer of `backup_inspect` for a file that is no backup. */
export const NOT_A_BACKUP_SENTENCE = "That file is not a Quillomere backup.";

/** The hint beside a shared-as name. */
export const SHARED_AS_HINT =
  "The name a connected AI can see, in place of the real one, so it never learns who you transact with. A transaction with no name here is sent without one.";

/** The hint beside a nickname. */
export const NICKNAME_HINT =
  "The name only you can see, to tell who is behind a shared-as name. It is never sent to an AI; an AI sees the Shared as name instead.";

/** The hint beside a category's sharing switch. */
export const CATEGORY_SHARING_HINT =
  "If a category is not shared with AI, the transaction will be shown as no category, instead of your selected one, for privacy reasons.";

/** A text unchanged; any other value by the page's standard conversion. */
export function errorText(error: unknown): string {
  return typeof error === "string" ? error : String(error);
}
