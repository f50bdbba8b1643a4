import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useEffect } from "react";
import { describe, expect, it, vi } from "vitest";
import { fakeCore, type FakeCore } from "../testing/fakeCore";
import type { ImportOutcome } from "../types";
import { DropZone } from "./DropZone";
import { batchSummary, useImporter, type Importer, type ImportDone } from "./useImporter";

// A library as library_import_file sees it: names taken and contents held.
function library(taken: string[], identical: Record<string, string> = {}, failing: string[] = []) {
  const names = new Set(taken);
  return (args: Record<string, unknown>): ImportOutcome => {
    const source = args.source as string;
    const name = source.split("/").pop()!;
    if (failing.includes(name)) throw `could not copy ${name}`;
    if (!args.allowDuplicate && identical[name]) return { status: "duplicate", name, existing: identical[name] };
    if (names.has(name)) {
      if (args.onConflict === "skip") return { status: "skipped", name };
      if (args.onConflict === "keep_both") {
        const copy = name.replace(".pdf", " (2).pdf");
        names.add(copy);
        return { status: "imported", name: copy };
      }
      if (args.onConflict !== "replace") return { status: "conflict", name };
    }
    names.add(name);
    return { status: "imported", name };
  };
}

let importer: Importer;
function Host({ onDone, onError }: { onDone: ImportDone; onError: (e: unknown) => void }) {
  const hook = useImporter(onDone, onError);
  useEffect(() => {
    importer = hook;
  });
  return (
    <>
      <DropZone importer={hook} />
      <p data-testid="summary">{hook.summary}</p>
      <p data-testid="progress">{hook.progress ? `${hook.progress.done}/${hook.progress.total}` : ""}</p>
    </>
  );
}

function start(core: Parameters<typeof fakeCore>[0]) {
  const fake: FakeCore = fakeCore(core);
  const onDone = vi.fn();
  const onError = vi.fn();
  render(<Host onDone={onDone} onError={onError} />);
  return { fake, onDone, onError };
}

const summary = () => screen.getByTestId("summary").textContent;
const drop = (fake: FakeCore, paths: string[]) =>
  act(() => fake.emit("quill://drag-drop", { paths, position: { x: 1, y: 1 } }));

describe("the batch summary", () => {
  it.each([
    [{ imported: 2, skipped: 0, failed: 1 }, "Added 2 files, 1 file could not be added."],
    [{ imported: 1, skipped: 0, failed: 0 }, "Added 1 file."],
    [{ imported: 0, skipped: 2, failed: 0 }, "skipped 2 files."],
    [{ imported: 0, skipped: 0, failed: 3 }, "3 files could not be added."],
    [{ imported: 0, skipped: 0, failed: 0 }, null],
  ])("%o reads %s", (counts, sentence) => expect(batchSummary(counts)).toBe(sentence));
});

describe("importing dropped files", () => {
  it("asks about the duplicate first, then the taken name, and keeps both", async () => {
    const { fake, onDone } = start({
      library_import_file: library(["b.pdf"], { "a.pdf": "statements/a.pdf" }),
    });
    await waitFor(() => expect(document.querySelector(".dropzone")).toBeNull());
    act(() => fake.emit("quill://drag-over", { position: { x: 1, y: 1 } }));
    expect(document.querySelector(".dropzone")).toHaveTextContent("Drop to add");
    drop(fake, ["/in/a.pdf", "/in/b.pdf", "/in/c.pdf"]);
    expect(document.querySelector(".dropzone")).toBeNull();
    await waitFor(() => expect(summary()).toBe("Added 1 file."));
    expect(onDone).toHaveBeenLastCalledWith(["c.pdf"], null);

    expect(await screen.findByRole("dialog", { name: "You already have this file" })).toHaveTextContent(
      "a.pdf — in your library as statements/a.pdf",
    );
    expect(screen.queryByRole("dialog", { name: "That file is already in your library" })).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Skip" }));
    expect(summary()).toBe("Skipped 1 file already in your library.");

    const conflicts = await screen.findByRole("dialog", { name: "That file is already in your library" });
    expect(conflicts).toHaveTextContent("b.pdf");
    await userEvent.click(screen.getByRole("button", { name: "Keep both" }));
    await waitFor(() => expect(summary()).toBe("Added 1 file."));
    expect(onDone).toHaveBeenLastCalledWith(["b (2).pdf"], null);
    const sent = fake.calls.filter((c) => c.cmd === "library_import_file").map((c) => c.args);
    expect(sent[sent.length - 1]).toEqual({ source: "/in/b.pdf", onConflict: "keep_both", allowDuplicate: true });
  });

  it("cuts long names in the middle, keeping their ends, and titles them whole", async () => {
    // Statements of one account differ only at the end of their names.
    const march = "anonymised_statement_Current_Account_2026_March.pdf";
    const april = "anonymised_statement_Current_Account_2026_April.pdf";
    const unbroken = "x".repeat(120) + ".pdf";
    const { fake } = start({
      library_import_file: library([april], { [march]: `Statements/${march}`, [unbroken]: unbroken }),
    });
    drop(fake, [`/in/${march}`, `/in/${unbroken}`, `/in/${april}`]);
    const shown = (dialog: HTMLElement) =>
      [...dialog.querySelectorAll(".file-name")].map((e) => [e.getAttribute("title"), e.querySelector(".file-name__tail")?.textContent]);

    const duplicates = await screen.findByRole("dialog", { name: "You already have 2 of these files" });
    expect(shown(duplicates)).toEqual([
      [march, "March.pdf"],
      [`Statements/${march}`, "March.pdf"],
      [unbroken, "x".repeat(14) + ".pdf"],
    ]);
    expect(duplicates.querySelector("li")).toHaveTextContent(`${march} — in your library as Statements/${march}`);
    await userEvent.click(screen.getByRole("button", { name: "Skip" }));

    const conflicts = await screen.findByRole("dialog", { name: "That file is already in your library" });
    expect(shown(conflicts)).toEqual([[april, "April.pdf"]]);
  });

  it("lists six of nine duplicates and skips all nine, also when closed", async () => {
    const names = Array.from({ length: 9 }, (_, i) => `d${i}.pdf`);
    const { fake } = start({
      library_import_file: library([], Object.fromEntries(names.map((n) => [n, n]))),
    });
    drop(
      fake,
      names.map((n) => `/in/${n}`),
    );
    const dialog = await screen.findByRole("dialog", { name: "You already have 9 of these files" });
    expect(dialog.querySelectorAll("li")).toHaveLength(7);
    expect(dialog).toHaveTextContent("and 3 more files");
    expect(dialog).not.toHaveTextContent("in your library as");
    await userEvent.click(screen.getByRole("button", { name: "Skip" }));
    await waitFor(() => expect(document.querySelector("dialog[open]")).toBeNull());
    expect(summary()).toBe("Skipped 9 files already in your library.");
  });

  it("goes through a batch of fifty one file at a time and reports each failure as it happens", async () => {
    let inFlight = 0;
    let most = 0;
    const seen: string[] = [];
    const lib = library([], {}, ["f7.pdf"]);
    const { fake, onError, onDone } = start({
      library_import_file: async (args) => {
        inFlight++;
        most = Math.max(most, inFlight);
        seen.push(screen.getByTestId("progress").textContent ?? "");
        await new Promise((r) => setTimeout(r, 1));
        inFlight--;
        return lib(args);
      },
    });
    drop(
      fake,
      Array.from({ length: 50 }, (_, i) => `/in/f${i}.pdf`),
    );
    await waitFor(() => expect(summary()).toBe("Added 49 files, 1 file could not be added."), { timeout: 5000 });
    expect(most).toBe(1);
    // Each file starts after the one before it was counted.
    const counted = seen.filter((p) => p !== "").map((p) => Number(p.split("/")[0]));
    expect(counted.length).toBeGreaterThan(40);
    expect(counted).toEqual([...counted].sort((a, b) => a - b));
    expect(onError).toHaveBeenCalledWith("could not copy f7.pdf");
    expect(onDone.mock.calls[0][0]).toHaveLength(49);
    expect(screen.getByTestId("progress")).toHaveTextContent("");
  });

  it("does not call done when every file failed", async () => {
    const { fake, onDone } = start({ library_import_file: library([], {}, ["x.pdf", "y.pdf"]) });
    drop(fake, ["/in/x.pdf", "/in/y.pdf"]);
    await waitFor(() => expect(summary()).toBe("2 files could not be added."));
    expect(onDone).not.toHaveBeenCalled();
  });

  it("files a picked batch under its type, also what its questions import later", async () => {
    const { onDone } = start({
      "plugin:dialog|open": () => ["/in/s.pdf", "/in/t.pdf"],
      library_import_file: library(["t.pdf"]),
    });
    await act(() => importer.pick("bank_statement"));
    expect(onDone).toHaveBeenLastCalledWith(["s.pdf"], "bank_statement");
    await userEvent.click(await screen.findByRole("button", { name: "Replace" }));
    await waitFor(() => expect(onDone).toHaveBeenLastCalledWith(["t.pdf"], "bank_statement"));
  });

  it("files a picked batch under its type even when files are dropped while it runs", async () => {
    const answer = library([]);
    let release: () => void = () => {};
    const held = new Promise<void>((r) => (release = r));
    const { fake, onDone } = start({
      "plugin:dialog|open": () => ["/in/s.pdf"],
      library_import_file: async (args) => {
        if (args.source === "/in/s.pdf") await held;
        return answer(args);
      },
    });
    let picking: Promise<void> = Promise.resolve();
    act(() => {
      picking = importer.pick("bank_statement");
    });
    await waitFor(() => expect(fake.calls.some((c) => c.args.source === "/in/s.pdf")).toBe(true));
    drop(fake, ["/in/dropped.pdf"]);
    await waitFor(() => expect(onDone).toHaveBeenCalledWith(["dropped.pdf"], null));
    release();
    await act(() => picking);
    expect(onDone).toHaveBeenLastCalledWith(["s.pdf"], "bank_statement");
  });

  it("imports nothing for conflicts closed with Escape and leaves the summary", async () => {
    const { fake } = start({ library_import_file: library(["a.pdf", "b.pdf"]) });
    drop(fake, ["/in/a.pdf", "/in/b.pdf"]);
    const dialog = await screen.findByRole("dialog", { name: "2 files are already in your library" });
    expect(summary()).toBe("");
    const before = fake.calls.length;
    dialog.querySelector("button")!.focus();
    await userEvent.keyboard("{Escape}");
    await waitFor(() => expect(document.querySelector("dialog[open]")).toBeNull());
    expect(fake.calls.length).toBe(before);
    expect(importer.conflicts).toEqual([]);
  });
});
