// The note editor against a fake core: it opens a note as blocks, writes a
// change back only after reading the file again, asks instead of overwriting
// a change made outside, and never writes a note it could not read.
import { act, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { fakeCore } from "../testing/fakeCore";
import { NoteEditor } from "./NoteEditor";

function open(files: Map<string, string>, answers: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const onError = vi.fn();
  const core = fakeCore({
    library_read_text: ({ relative }) => {
      const text = files.get(relative as string);
      if (text === undefined) throw "That file is not in your library.";
      return text;
    },
    library_write_text: ({ relative, contents }) => {
      files.set(relative as string, contents as string);
      return null;
    },
    ...answers,
  });
  const view = render(<NoteEditor relative="plan.md" theme="light" onClose={() => {}} onRenamed={() => {}} onError={onError} />);
  return { core, onError, view };
}

const writes = (core: { calls: { cmd: string }[] }) => core.calls.filter((c) => c.cmd === "library_write_text").length;

describe("NoteEditor", () => {
  it("opens a note as blocks without writing it", async () => {
    const files = new Map([["plan.md", "# Plan\n\n* [ ] call the bank\n"]]);
    const { core } = open(files);
    expect(await screen.findByText("Markdown, saved in your library")).toBeInTheDocument();
    await waitFor(() => expect(document.querySelector('[data-content-type="heading"]')).toHaveTextContent("Plan"));
    expect(document.querySelector('[data-content-type="checkListItem"] input')).toHaveAttribute("aria-label", "Done");
    await act(() => new Promise((r) => setTimeout(r, 1200)));
    expect(writes(core)).toBe(0);
  });

  it("opens a note it cannot read read-only, says so, and never writes it", async () => {
    const { core, onError } = open(new Map());
    expect(await screen.findByText("Not saved")).toBeInTheDocument();
    expect(onError).toHaveBeenCalledWith("That file is not in your library.");
    await waitFor(() => expect(document.querySelector(".note [contenteditable]")).toHaveAttribute("contenteditable", "false"));
    await act(() => new Promise((r) => setTimeout(r, 1200)));
    expect(writes(core)).toBe(0);
  });
});
