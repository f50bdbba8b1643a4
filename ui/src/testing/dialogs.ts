// The dialog a click opened. Many dialogs open only once the core's answers
// behind the click have come back, so this waits for one to be open.
import { screen, waitFor } from "@testing-library/react";

export const openDialog = (): Promise<HTMLElement> =>
  waitFor(() => {
    const dialog = screen.getAllByRole("dialog", { hidden: true }).find((d) => d.hasAttribute("open"));
    if (!dialog) throw new Error("no dialog is open yet");
    return dialog;
  });
