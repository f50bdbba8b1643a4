// What a change of the library's files means for an open note, decided from
// the file as it is now and what the editor last knew of it.

export type ChangeOutcome = "gone" | "unchanged" | "reload" | "conflict";

/**
 * `file` is the note's text now (null when it could not be read), `disk` what
 * this editor last read or wrote, `current` and `saved` the editor's markdown
 * now and when it was last in step with the file.
 */
export function decideChange(file: string | null, disk: string, current: string, saved: string): ChangeOutcome {
  if (file === null) return "gone";
  if (file === disk) return "unchanged";
  if (current === saved) return "reload";
  return "conflict";
}
