// The backup section's texts and the one remembered folder: the default name
// of a new backup, the summary of a report, the files it could not hold, the moment a backup was made, the
// paragraphs that say what a restore will do, and the folder of the last
// backup made (`backup.lastFolder`, whose failures never reach the page).
import { plural } from "../formats";
import type { BackupReport, RestoreApplied, RestoreAtStart, RestorePrepared } from "../types";

const LAST_FOLDER_KEY = "backup.lastFolder";

export function readLastFolder(): string | null {
  try {
    const folder = localStorage.getItem(LAST_FOLDER_KEY);
    return folder === null || folder === "" ? null : folder;
  } catch {
    return null;
  }
}

/** Remembers the folder of `destination`, unless its only separator is the first character. */
export function rememberFolder(destination: string): void {
  const cut = Math.max(destination.lastIndexOf("/"), destination.lastIndexOf("\\"));
  if (cut <= 0) return;
  try {
    localStorage.setItem(LAST_FOLDER_KEY, destination.slice(0, cut));
  } catch {
    // Not remembering is allowed: the next dialog proposes the name alone.
  }
}

const two = (n: number) => String(n).padStart(2, "0");

/** "Quillomere-YYYY-MM-DD-HHMM.quilbackup", local, in the remembered folder when there is one. */
export function backupFileName(now: Date = new Date(), folder: string | null = readLastFolder()): string {
  const date = `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
  const name = `Quillomere-${date}-${two(now.getHours())}${two(now.getMinutes())}.quilbackup`;
  if (folder === null) return name;
  return `${folder}${folder.includes("\\") ? "\\" : "/"}${name}`;
}

/** "3 documents, 12 files and 2 in the trash." */
export function backupSummary(report: Pick<BackupReport, "documents" | "files" | "in_trash">): string {
  const parts = [plural(report.documents, "document"), plural(report.files, "file")];
  if (report.in_trash > 0) parts.push(`${report.in_trash} in the trash`);
  return `${parts.slice(0, -1).join(", ")} and ${parts[parts.length - 1]}.`;
}

/** The long local date " at " the local time; a text that is no date comes back unchanged. */
export function backupMoment(text: string): string {
  const moment = new Date(text);
  if (Number.isNaN(moment.getTime())) return text;
  const date = new Intl.DateTimeFormat(undefined, { day: "numeric", month: "long", year: "numeric" }).format(moment);
  const time = new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" }).format(moment);
  return `${date} at ${time}`;
}

const EARLIER_LOCK_BACK = "the passphrase and recovery key you used before that restore";

/** How many files made or changed since the restore its undo moves (`done`: moved) to the trash. */
export function laterFilesText(count: number, done: boolean): string {
  const one = count === 1;
  const files = one ? "One file" : `${count} files`;
  const where = done ? `${one ? "is" : "are"} in the trash` : `${one ? "goes" : "go"} to the trash first`;
  return `${files} you added or changed since that restore ${where}, where you can put ${one ? "it" : "them"} back.`;
}

/** The paragraphs of "Restore this backup?". */
export function restorePlanLines(plan: RestorePrepared): string[] {
  if (plan.undo) {
    const lines = ["Your library goes back to how it was just before your last restore."];
    if (plan.to_trash > 0) lines.push(laterFilesText(plan.to_trash, false));
    if (plan.adopt) lines.push(`Quillomere will then open again with ${EARLIER_LOCK_BACK}.`);
    return lines;
  }
  const moment = backupMoment(plan.made_at);
  const lines = [
    (plan.database_only
      ? `Your records go back to how they were on ${moment}.`
      : `Your library goes back to how it was on ${moment}.`) + " Any changes after that point will be undone.",
  ];
  if (plan.adopt) lines.push("Quillomere will then open with this backup's passphrase and recovery key.");
  lines.push("You can undo this until you close Quillomere.");
  return lines;
}

/** The warning about files a backup could not hold because their names are not valid text. */
export function leftOutText(leftOut: readonly string[]): string {
  const one = leftOut.length === 1;
  return `${one ? "One file" : `${leftOut.length} files`} could not go into the backup because ${
    one ? "its name is" : "their names are"
  } not valid text: ${leftOut.join(", ")}. Rename ${one ? "it" : "them"} in your library folder, then back up again.`;
}

/** The warning about files that vanished while the backup was being made. */
export function missingText(missing: readonly string[]): string {
  const one = missing.length === 1;
  return `${one ? "One file was" : `${missing.length} files were`} removed while the backup was being made, so ${
    one ? "it is" : "they are"
  } not in it: ${missing.join(", ")}`;
}

/**
 * The lead of "Undo the last restore": the undo copy opens with the lock that
 * was in force when it was made, which a restore from another computer has
 * since replaced.
 */
export function undoLead(currentLock: boolean): string {
  if (currentLock) return "This puts back how things were just before your last restore. Type your passphrase.";
  return (
    "This puts back how things were just before your last restore, with the passphrase you had then. Type the " +
    "passphrase you used before that restore, or use the recovery key you had then."
  );
}

/** The notice after a restore or its undo. */
export function appliedText(applied: RestoreApplied): string {
  if (applied.undo) {
    let text = "Undone. Your library is as it was before the restore.";
    if (applied.trashed > 0) text += ` ${laterFilesText(applied.trashed, true)}`;
    return applied.adopted ? `${text} Quillomere opens again with ${EARLIER_LOCK_BACK}.` : text;
  }
  const text = `Restored. Your library is as it was on ${backupMoment(applied.made_at)}.`;
  return applied.adopted
    ? `${text} Quillomere now opens with the passphrase and recovery key from this backup. To choose a new passphrase, use Settings → Passphrase.`
    : text;
}

const UNDO_PLACE = "use Undo the last restore in Settings → Backup";

/** What the page says at start about a restore the last run did not see to its end. */
export function restoreAtStartText(found: RestoreAtStart, undoCopy: boolean): string {
  if (found.outcome === "finished" && found.undo) {
    let text =
      "The undo of your last restore had not finished when Quillomere last closed, and it was finished as Quillomere " +
      "started. Your library is as it was before that restore.";
    if (found.trashed > 0) text += ` ${laterFilesText(found.trashed, true)}`;
    return found.adopted ? `${text} Quillomere opens again with ${EARLIER_LOCK_BACK}.` : text;
  }
  if (found.outcome === "finished") {
    const when = found.made_at === null ? "in the backup" : `on ${backupMoment(found.made_at)}`;
    let text = `A restore had not finished when Quillomere last closed, and it was finished as Quillomere started. Your library is as it was ${when}.`;
    if (found.adopted) text += " Quillomere now opens with the passphrase and recovery key from that backup.";
    if (undoCopy) text += ` To go back to how things were before it, ${UNDO_PLACE} before you close Quillomere.`;
    return text;
  }
  if (found.outcome === "unfinished") {
    let text = `${found.undo ? "The undo of your last restore" : "A restore"} stopped part-way, and it still could not finish as Quillomere started`;
    text += found.error === null ? "." : ` (${found.error}).`;
    text += " Quillomere tries again each time it starts.";
    // The trash pass had run: what it moved stays in the trash meanwhile.
    if (found.trashed > 0) text += ` ${laterFilesText(found.trashed, true)}`;
    if (undoCopy) text += ` To go back to how things were before it, ${UNDO_PLACE}.`;
    return text;
  }
  if (found.partly) {
    let text =
      "Quillomere closed while it was undoing a restore that had stopped part-way, so your library is still partly restored.";
    // The undo copy stays, start after start, until the undo is done.
    if (undoCopy) text += ` To go back to how things were before that restore, ${UNDO_PLACE}.`;
    return text;
  }
  if (found.error !== null) return `A restore could not finish as Quillomere started. ${found.error}`;
  return found.undo
    ? "Quillomere closed while it was undoing your last restore, before anything changed, so nothing was undone."
    : "Quillomere closed while a restore was under way, before anything changed, so nothing was restored.";
}
