import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { Importer } from "../importing/useImporter";
import { fakeCore } from "../testing/fakeCore";
import type { FirstRun } from "../types";
import { composeLibraryPath, FirstRunScreen, type FirstRunScreenProps } from "./FirstRunScreen";

const START: FirstRun = { chosen: false, proposed: "/home/a/OneDrive/Documents/Quillomere", cloud_provider: "OneDrive",
  missing: false,
  records: false,
  holds_none: false,
};

function fakeImporter(run: Importer["run"] = async () => {}): Importer {
  return {
    progress: null,
    conflicts: [],
    duplicates: [],
    summary: null,
    pick: async () => {},
    run,
    resolve: async () => {},
    resolveDuplicates: async () => {},
    dismiss: () => {},
    clearSummary: () => {},
  };
}

function show(props: Partial<FirstRunScreenProps> = {}) {
  const handlers = { onChosen: vi.fn(), onLockChanged: vi.fn(), onError: vi.fn() };
  render(<FirstRunScreen start={START} importer={fakeImporter()} {...handlers} {...props} />);
  return handlers;
}

describe("composing the library path", () => {
  it.each([
    ["/home/a/Documents/Quillomere", "/mnt/records", "/mnt/records/Quillomere"],
    ["C:\\Users\\a\\Documents\\Quillomere\\", "D:\\Records", "D:\\Records\\Quillomere"],
    ["///", "/mnt/x", "/mnt/x/Quillomere"],
    ["C:\\Users\\a\\Documents\\Quillomere", "D:/Records", "D:/Records/Quillomere"],
  ])("%s inside %s is %s", (proposed, chosen, path) => expect(composeLibraryPath(proposed, chosen)).toBe(path));
});

describe("FirstRunScreen", () => {
  it("warns about the cloud folder until another folder is chosen, and again for the proposed one", async () => {
    const answers = ["/mnt/records", "/home/a/OneDrive/Documents"];
    const core = fakeCore({ "plugin:dialog|open": () => answers.shift() });
    show();
    expect(screen.getByText(/This folder is inside OneDrive/)).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Choose a different folder" }));
    expect(await screen.findByText("/mnt/records/Quillomere")).toBeInTheDocument();
    expect(screen.queryByText(/This folder is inside OneDrive/)).toBeNull();
    expect(core.calls[0].args).toEqual({
      options: { title: "Choose where to keep your documents", directory: true, multiple: false },
    });
    await userEvent.click(screen.getByRole("button", { name: "Choose a different folder" }));
    expect(await screen.findByText(/This folder is inside OneDrive/)).toBeInTheDocument();
  });

  it("hands a refused folder to the error route and stays on the first step", async () => {
    fakeCore({
      library_choose_root: () => {
        throw "system folders cannot be granted";
      },
    });
    const { onError } = show();
    await userEvent.click(screen.getByRole("button", { name: "Use this folder" }));
    await waitFor(() => expect(onError).toHaveBeenCalledWith("system folders cannot be granted"));
    expect(screen.getByRole("button", { name: "Use this folder" })).toBeEnabled();
    expect(screen.getByRole("heading", { name: "Where should your documents live?" })).toBeInTheDocument();
  });

  it("shows the App's current error in the panel", () => {
    fakeCore({});
    const dismiss = vi.fn();
    show({ problem: { message: "could not copy a.pdf", dismiss } });
    expect(screen.getByRole("alert")).toHaveTextContent("could not copy a.pdf");
  });

  it("adds the chosen documents, then offers Continue and the passphrase step", async () => {
    const core = fakeCore({
      library_choose_root: () => null,
      "plugin:dialog|open": () => "/in/march.pdf",
      vault_suggest: () => "a-b-c-d-e",
    });
    const run = vi.fn(async () => {});
    const { onChosen } = show({ importer: fakeImporter(run) });
    await userEvent.click(screen.getByRole("button", { name: "Use this folder" }));
    expect(core.calls[0]).toEqual({ cmd: "library_choose_root", args: { path: START.proposed } });
    expect(await screen.findByText(/Moving from another computer/)).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Choose documents" }));
    await waitFor(() => expect(run).toHaveBeenCalledWith(["/in/march.pdf"]));
    await userEvent.click(await screen.findByRole("button", { name: "Continue" }));
    expect(await screen.findByRole("heading", { name: "Set a passphrase" })).toBeInTheDocument();
    expect(screen.getByText(/Not locked: the PDFs in your folder\./)).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Not now" }));
    expect(onChosen).toHaveBeenCalledTimes(1);
  });

  it("leaves step two as it was when the document dialog is cancelled", async () => {
    fakeCore({ library_choose_root: () => null, "plugin:dialog|open": () => null });
    const run = vi.fn(async () => {});
    show({ importer: fakeImporter(run) });
    await userEvent.click(screen.getByRole("button", { name: "Use this folder" }));
    await userEvent.click(await screen.findByRole("button", { name: "Choose documents" }));
    expect(screen.getByRole("button", { name: "I'll do this later" })).toBeInTheDocument();
    expect(run).not.toHaveBeenCalled();
  });

  it("in preview calls nothing and closes from the last step", async () => {
    const core = fakeCore({});
    const { onChosen } = show({ preview: true });
    await userEvent.click(screen.getByRole("button", { name: "Use this folder" }));
    expect(screen.getByRole("button", { name: "Choose documents" })).toBeDisabled();
    await userEvent.click(screen.getByRole("button", { name: "I'll do this later" }));
    expect(screen.getByRole("heading", { name: "Lock your records?" })).toBeInTheDocument();
    await userEvent.click(screen.getAllByRole("button", { name: "Close preview" })[1]);
    expect(onChosen).toHaveBeenCalledTimes(1);
    expect(core.calls).toEqual([]);
  });
});
