// Texts and small shapes that records of several areas share.

/** The topics `data://changed` names. */
/**
 * "filed": documents filed by the reading queue, whose documents://progress told the rows of the
 * documents list they changed; to every reader but that list it is a change of "documents".
 */
export type ChangeTopic = "files" | "documents" | "accounts" | "reminders" | "sharing" | "lock" | "filed";

/** Which way money went on a transaction row; amounts themselves are never below zero. */
export type Direction = "in" | "out";

/** Where a statement's check by the person stands; null when nothing waits to be checked. */
export type Review = "unchecked" | "confirmed" | "discarded";

/** The four document type keys, in the order `document_types` gives them. */
export type DocTypeKey = "bank_statement" | "attachment" | "note" | "unknown";

/** A reply the page never reads; typed so that no screen starts to rely on it. */
export type Unread = unknown;
