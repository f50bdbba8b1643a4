// Attaching picked files to transactions: each picked file is added to the
// library (or, when an identical file is already there, that one is used) and
// linked to every given transaction. Used by the ledger sheet.
import { api } from "../commands";
import { chooseToOpen } from "../dialogs";
import { plural } from "../formats";

/** The toast's text, or null when nothing was attached; rejects with the error of a failing step. */
export async function attachFiles(transactionIds: readonly string[]): Promise<string | null> {
  const picked = await chooseToOpen({
    multiple: true,
    title: "Attach to the transaction",
    filters: [{ name: "PDF or image", extensions: ["pdf", "png", "jpg", "jpeg"] }],
  });
  const sources = picked === null ? [] : Array.isArray(picked) ? picked : [picked];
  if (sources.length === 0) return null;
  await api.attachments_check(sources);
  const relatives: string[] = [];
  for (const source of sources) {
    const outcome = await api.library_import_file(source, "keep_both", false);
    if (outcome.status === "duplicate") relatives.push(outcome.existing);
    else if (outcome.status === "imported") relatives.push(outcome.name);
  }
  if (relatives.length === 0 || transactionIds.length === 0) return null;
  await api.attachments_link(relatives, [...transactionIds]);
  return `Attached ${plural(relatives.length, "file")} to ${plural(transactionIds.length, "transaction")}.`;
}
