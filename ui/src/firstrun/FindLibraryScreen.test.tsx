import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { fakeCore } from "../testing/fakeCore";
import type { FirstRun } from "../types";
import { FindLibraryScreen } from "./FindLibraryScreen";

const MISSING: FirstRun = {
  chosen: true,
  proposed: "/mnt/usb/Quillomere",
  cloud_provider: null,
  missing: true,
  records: true,
};
const FORGOTTEN: FirstRun = { ...MISSING, chosen: false, missing: false, proposed: "/home/a/Documents/Quillomere" };

function show(start: FirstRun) {
  const handlers = { onChosen: vi.fn() };
  render(<FindLibraryScreen start={start} {...handlers} />);
  return handlers;
}

describe("FindLibraryScreen", () => {
  it.each([
    [MISSING, "Your library folder is missing", "Start an empty one there"],
    [FORGOTTEN, "Where is your library folder?", "Use this folder"],
  ])("names the folder and its two ways on (%#)", (start, title, second) => {
    fakeCore({});
    show(start);
    expect(screen.getByRole("heading", { name: title })).toBeInTheDocument();
    expect(screen.getByText(start.proposed)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Choose where it is now" })).toBeEnabled();
    expect(screen.getByRole("button", { name: second })).toBeEnabled();
    // Nothing here sets a passphrase or encrypts: the records keep their lock.
    expect(screen.queryByText(/passphrase/i)).toBeNull();
  });

  it("says to connect a drive before choosing a folder that was on one", () => {
    fakeCore({});
    show(MISSING);
    expect(screen.getByText(/If it is on a drive that is not connected, connect the drive first\./)).toBeInTheDocument();
  });

  it("takes the folder chosen where the library is now, as it is", async () => {
    const core = fakeCore({ "plugin:dialog|open": () => "/mnt/disk/Quillomere", library_choose_root: () => null });
    const { onChosen } = show(MISSING);
    await userEvent.click(screen.getByRole("button", { name: "Choose where it is now" }));
    await waitFor(() => expect(onChosen).toHaveBeenCalledTimes(1));
    expect(core.calls).toEqual([
      {
        cmd: "plugin:dialog|open",
        args: { options: { title: "Choose the folder that holds your library", directory: true, multiple: false } },
      },
      { cmd: "library_choose_root", args: { path: "/mnt/disk/Quillomere" } },
    ]);
  });

  it("starts an empty library where the missing one was", async () => {
    const core = fakeCore({ library_choose_root: () => null });
    const { onChosen } = show(MISSING);
    await userEvent.click(screen.getByRole("button", { name: "Start an empty one there" }));
    await waitFor(() => expect(onChosen).toHaveBeenCalledTimes(1));
    expect(core.calls).toEqual([{ cmd: "library_choose_root", args: { path: "/mnt/usb/Quillomere" } }]);
  });

  it("does nothing when the folder dialog is cancelled, and shows a refusal in the panel", async () => {
    const answers: Array<string | null> = [null, "/"];
    const core = fakeCore({
      "plugin:dialog|open": () => answers.shift() ?? null,
      library_choose_root: () => {
        throw "system folders cannot be granted";
      },
    });
    const { onChosen } = show(FORGOTTEN);
    await userEvent.click(screen.getByRole("button", { name: "Choose where it is now" }));
    expect(core.calls.map((c) => c.cmd)).toEqual(["plugin:dialog|open"]);
    await userEvent.click(screen.getByRole("button", { name: "Choose where it is now" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("system folders cannot be granted");
    expect(onChosen).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Choose where it is now" })).toBeEnabled();
  });
});
