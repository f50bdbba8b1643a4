// Plain functions over shared-as names: matching a name to a search, the rows
// a name covers, how a name shows with its nickname, and its number.
import type { Contact, LedgerRow } from "../types";

export const sharedAsExplanation =
  "The name a connected AI can see, in place of the real one, so it never learns who you transact with. A transaction with no name here is sent without one.";
export const nicknameExplanation =
  "The name only you can see, to tell who is behind a shared-as name. It is never sent to an AI; an AI sees the Shared as name instead.";

export function contactMatches(contact: Contact, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (q === "") return true;
  // Digits alone name the number: 1 does not find Contact 12.
  if (/^\d+$/.test(q)) return contact.name.split(/\s+/)[1] === q;
  return (
    contact.name.toLowerCase().includes(q) ||
    (contact.nickname ?? "").toLowerCase().includes(q) ||
    contact.lines.some((l) => l.description.toLowerCase().includes(q))
  );
}

export function rowsUnderName(contact: Contact, rows: readonly LedgerRow[]): LedgerRow[] {
  const day = (r: LedgerRow) => r.occurred_on ?? r.doc_date ?? "";
  return rows.filter((r) => r.shared_as === contact.name).sort((a, b) => day(b).localeCompare(day(a)));
}

export function nameWithNickname(name: string, nickname: string | null): string {
  return nickname ? `${nickname} (${name})` : name;
}

export function contactNumber(contact: Contact): number {
  const m = /\d+/.exec(contact.name);
  return m ? Number(m[0]) : 0;
}
