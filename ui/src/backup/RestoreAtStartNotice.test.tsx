import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import { fakeCore } from "../testing/fakeCore";
import type { RestoreAtStart } from "../types";
import { resetRestoreAtStartNotice, RestoreAtStartNotice } from "./RestoreAtStartNotice";

const FINISHED: RestoreAtStart = {
  outcome: "finished",
  made_at: "2026-03-04T09:05:00Z",
  undo: false,
  adopted: true,
  partly: false,
  error: null,
  trashed: 0,
};

describe("RestoreAtStartNotice", () => {
  beforeEach(resetRestoreAtStartNotice);

  it("says what the start found, names the way back while the undo copy exists, and stays dismissed", async () => {
    const core = fakeCore({ backup_restore_at_start: () => FINISHED, backup_undo_copy: () => "/data/before-restore.quilbackup" });
    const user = userEvent.setup();
    const first = render(<RestoreAtStartNotice />);
    const text = await screen.findByText(/^A restore had not finished when Quillomere last closed/);
    await waitFor(() => expect(text.textContent).toContain("use Undo the last restore in Settings → Backup"));
    expect(text.textContent).toContain("Quillomere now opens with the passphrase and recovery key from that backup.");
    await user.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByText(/^A restore had not finished/)).toBeNull();
    first.unmount();

    // The shell after the unlock screen: the same page, so no second notice.
    const asked = core.calls.length;
    render(<RestoreAtStartNotice />);
    expect(screen.queryByText(/^A restore had not finished/)).toBeNull();
    expect(core.calls.length).toBe(asked);
  });

  it("shows nothing when the start found no restore", async () => {
    const core = fakeCore({ backup_restore_at_start: () => null, backup_undo_copy: () => null });
    const { container } = render(<RestoreAtStartNotice className="main__banner" />);
    await waitFor(() => expect(core.calls.map((c) => c.cmd)).toContain("backup_restore_at_start"));
    expect(container).toBeEmptyDOMElement();
  });
});
