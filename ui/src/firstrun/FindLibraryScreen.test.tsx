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
  holds_none: false,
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
    const core = fakeCore({
      "plugin:dialog|open": () => "/mnt/disk/Quillomere",
      library_check_root: () => ({ holds_none: false }),
      library_choose_root: () => null,
    });
    const { onChosen } = show(MISSING);
    await userEvent.click(screen.getByRole("button", { name: "Choose where it is now" }));
    await waitFor(() => expect(onChosen).toHaveBeenCalledTimes(1));
    expect(core.calls).toEqual([
      {
        cmd: "plugin:dialog|open",
        args: { options: { title: "Choose the folder that holds your library", directory: true, multiple: false } },
      },
      { cmd: "library_check_root", args: { path: "/mnt/disk/Quillomere" } },
      { cmd: "library_choose_root", args: { path: "/mnt/disk/Quillomere" } },
    ]);
    expect(onChosen).toHaveBeenCalledWith(false);
  });

  it("starts an empty library where the missing one was", async () => {
    const core = fakeCore({ library_choose_root: () => null });
    const { onChosen } = show(MISSING);
    await userEvent.click(screen.getByRole("button", { name: "Start an empty one there" }));
    await waitFor(() => expect(onChosen).toHaveBeenCalledTimes(1));
    // Empty by the person's own choice: not asked about again in this window.
    expect(onChosen).toHaveBeenCalledWith(true);
    expect(core.calls).toEqual([{ cmd: "library_choose_root", args: { path: "/mnt/usb/Quillomere" } }]);
  });

  it("does nothing when the folder dialog is cancelled, and shows a refusal in the panel", async () => {
    const answers: Array<string | null> = [null, "/"];
    const core = fakeCore({
      "plugin:dialog|open": () => answers.shift() ?? null,
      library_check_root: () => ({ holds_none: false }),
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

  // A folder that holds none of the files the records name would show every
  // document as removed: said before it is taken, with the way on still there.
  const EMPTY: FirstRun = { ...MISSING, missing: false, holds_none: true, proposed: "/home/a/Library" };
  it.each([
    [{ ...FORGOTTEN, holds_none: true }, "Where is your library folder?"],
    [EMPTY, "Your documents are not in your library folder"],
  ])("says the offered folder holds none of the documents, and takes it only when asked to (%#)", async (start, title) => {
    const core = fakeCore({ library_choose_root: () => null });
    const { onChosen } = show(start);
    expect(screen.getByRole("heading", { name: title })).toBeInTheDocument();
    expect(screen.getByText("This folder does not hold the documents Quillomere knows about.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Choose where it is now" })).toBeEnabled();
    expect(screen.queryByRole("button", { name: "Use this folder" })).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Use it anyway" }));
    await waitFor(() => expect(onChosen).toHaveBeenCalledWith(true));
    expect(core.calls).toEqual([{ cmd: "library_choose_root", args: { path: start.proposed } }]);
  });

  it("stops at a chosen folder that holds none of the documents, and lets the person choose again", async () => {
    const answers = ["/home/a/Empty", "/mnt/disk/Quillomere"];
    const core = fakeCore({
      "plugin:dialog|open": () => answers.shift() ?? null,
      library_check_root: (args) => ({ holds_none: (args as { path: string }).path === "/home/a/Empty" }),
      library_choose_root: () => null,
    });
    const { onChosen } = show(MISSING);
    await userEvent.click(screen.getByRole("button", { name: "Choose where it is now" }));
    expect(await screen.findByRole("heading", { name: "That folder does not hold your documents" })).toBeInTheDocument();
    expect(screen.getByText("This folder does not hold the documents Quillomere knows about.")).toBeInTheDocument();
    expect(screen.getByText("/home/a/Empty")).toBeInTheDocument();
    expect(core.calls.map((c) => c.cmd)).not.toContain("library_choose_root");
    expect(onChosen).not.toHaveBeenCalled();

    await userEvent.click(screen.getByRole("button", { name: "Choose where it is now" }));
    await waitFor(() => expect(onChosen).toHaveBeenCalledWith(false));
    expect(core.calls.filter((c) => c.cmd === "library_choose_root")).toEqual([
      { cmd: "library_choose_root", args: { path: "/mnt/disk/Quillomere" } },
    ]);
  });

  it("takes a chosen folder that holds none of the documents when the person says to", async () => {
    const core = fakeCore({
      "plugin:dialog|open": () => "/home/a/Empty",
      library_check_root: () => ({ holds_none: true }),
      library_choose_root: () => null,
    });
    const { onChosen } = show(FORGOTTEN);
    await userEvent.click(screen.getByRole("button", { name: "Choose where it is now" }));
    await userEvent.click(await screen.findByRole("button", { name: "Use it anyway" }));
    await waitFor(() => expect(onChosen).toHaveBeenCalledWith(true));
    expect(core.calls.filter((c) => c.cmd === "library_choose_root")).toEqual([
      { cmd: "library_choose_root", args: { path: "/home/a/Empty" } },
    ]);
  });
});
