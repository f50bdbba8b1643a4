// The native open-file and save-file dialogs, as the screens ask for them. The
// options record goes to the platform as it was given and is not touched
// afterwards; a failure of the dialog rejects with the platform's own value.
import { open, save, type OpenDialogOptions, type SaveDialogOptions } from "./platform/bridge";

export type { DialogFilter, OpenDialogOptions, SaveDialogOptions } from "./platform/bridge";

/** The chosen path, a list of paths when `multiple` is true, or null when the person cancels. */
export function chooseToOpen(options: OpenDialogOptions): Promise<string | string[] | null> {
  return open(options);
}

/** The chosen path, or null when the person cancels. */
export function chooseToSave(options: SaveDialogOptions): Promise<string | null> {
  return save(options);
}
