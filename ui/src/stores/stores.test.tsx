// The four stores against a fake core at the channel: what they load, which
// topics make them read again, that a slow older reply never overwrites a
// newer one, and that a failure keeps the last good data and says why.
import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeCore, type FakeAnswer } from "../testing/fakeCore";
import { DOCUMENT_TYPES, documentRow } from "../testing/records";
import type { DocumentRow, LibraryFile, MoneyContext } from "../types";
import { BURST_PAUSE_MS } from "./coalesce";
import { useDocuments } from "./useDocuments";
import { useFileActions, UNDO_MS } from "./useFileActions";
import { useFiles } from "./useFiles";
import { useMoney } from "./useMoney";

afterEach(() => {
  vi.useRealTimers();
});

const file = (path: string): LibraryFile => ({
  path,
  name: path.slice(path.lastIndexOf("/") + 1),
  size: 1,
  modified: 1,
  added: 1,
  file_deleted_at: null,
  missing: false,
});

const TYPES = DOCUMENT_TYPES;
const doc = (path: string, over: Partial<DocumentRow> = {}) => documentRow({ path, ...over });

const money = (excluded: number): MoneyContext => ({ transactions: [], accounts: 0, excluded_documents: excluded });

/** Replies that the test releases by hand, in any order. */
function deferred<T>() {
  const waiting: { resolve: (v: T) => void; reject: (e: unknown) => void }[] = [];
  const answer: FakeAnswer = () => new Promise<T>((resolve, reject) => waiting.push({ resolve, reject }));
  return { answer, waiting };
}

const last = <T,>(list: T[]): T | undefined => list[list.length - 1];

const callsOf = (core: { calls: { cmd: string }[] }, cmd: string) => core.calls.filter((c) => c.cmd === cmd).length;

describe("useFiles", () => {
  it("reads the files, then the trash, and again on the topic files only", async () => {
    const core = fakeCore({
      library_list_files: () => [file("March.pdf")],
      library_trash_list: () => [{ id: "t1", original_name: "Old.pdf" }],
    });
    const errors = vi.fn();
    const { result } = renderHook(() => useFiles(errors));
    expect(result.current).toMatchObject({ files: [], loaded: false });
    await waitFor(() => expect(result.current.trashed).toHaveLength(1));
    expect(result.current).toMatchObject({ files: [file("March.pdf")], loaded: true, problem: null });
    expect(core.calls.map((c) => c.cmd).slice(0, 2)).toEqual(["library_list_files", "library_trash_list"]);
    const before = callsOf(core, "library_list_files");
    act(() => core.emit("data://changed", ["documents", "accounts", "sharing", "reminders"]));
    act(() => core.emit("data://changed", ["files", "documents"]));
    await waitFor(() => expect(callsOf(core, "library_trash_list")).toBeGreaterThan(1));
    expect(callsOf(core, "library_list_files")).toBe(before + 1);
    expect(errors).not.toHaveBeenCalled();
  });

  it("a failed refresh keeps the last good list, says why, and leaves the trash unread", async () => {
    let fail = false;
    const core = fakeCore({
      library_list_files: () => {
        if (fail) throw "could not read /home/a/Quillomere: Permission denied";
        return [file("March.pdf"), file("April.pdf")];
      },
      library_trash_list: () => [],
    });
    const errors = vi.fn();
    const { result } = renderHook(() => useFiles(errors));
    await waitFor(() => expect(result.current.files).toHaveLength(2));
    const trashReads = callsOf(core, "library_trash_list");
    fail = true;
    await act(() => result.current.refresh());
    expect(result.current.files.map((f) => f.path)).toEqual(["March.pdf", "April.pdf"]);
    expect(result.current.loaded).toBe(true);
    expect(result.current.problem).toBe("could not read /home/a/Quillomere: Permission denied");
    expect(errors).toHaveBeenCalledWith("could not read /home/a/Quillomere: Permission denied");
    expect(callsOf(core, "library_trash_list")).toBe(trashReads);
    fail = false;
    await act(() => result.current.refresh());
    expect(result.current.problem).toBeNull();
  });

  it("a first load that fails is not an empty library", async () => {
    fakeCore({
      library_list_files: () => {
        throw "database is busy";
      },
    });
    const errors = vi.fn();
    const { result } = renderHook(() => useFiles(errors));
    await waitFor(() => expect(result.current.problem).toBe("database is busy"));
    expect(result.current.loaded).toBe(false);
  });

  /** The first load held back, a second one answered with new.pdf; then the first one's ending is up to the test. */
  async function newerLoadAnswered() {
    const list = deferred<LibraryFile[]>();
    fakeCore({ library_list_files: list.answer, library_trash_list: () => [] });
    const errors = vi.fn();
    const { result } = renderHook(() => useFiles(errors));
    await waitFor(() => expect(list.waiting.length).toBeGreaterThan(0));
    const first = list.waiting.length;
    let newer!: Promise<void>;
    act(() => {
      newer = result.current.refresh();
    });
    await waitFor(() => expect(list.waiting.length).toBe(first + 1));
    await act(async () => {
      list.waiting[first].resolve([file("new.pdf")]);
      await newer;
    });
    expect(result.current.files.map((f) => f.path)).toEqual(["new.pdf"]);
    return { older: list.waiting.slice(0, first), result, errors };
  }

  it("the latest request wins: a slow older reply never overwrites a newer one", async () => {
    const { older, result } = await newerLoadAnswered();
    await act(async () => older.forEach((w) => w.resolve([file("old.pdf")])));
    expect(result.current.files.map((f) => f.path)).toEqual(["new.pdf"]);
  });

  it("an older failure after a newer reply changes nothing", async () => {
    const { older, result, errors } = await newerLoadAnswered();
    await act(async () => older.forEach((w) => w.reject("database is busy")));
    expect(result.current).toMatchObject({ problem: null, loaded: true });
    expect(errors).not.toHaveBeenCalled();
  });
});

describe("useFileActions", () => {
  function setup(answers: Record<string, FakeAnswer>) {
    const core = fakeCore(answers);
    const refresh = vi.fn(async () => {});
    const errors = vi.fn();
    const hook = renderHook(() => useFileActions(refresh, errors));
    return { core, refresh, errors, ...hook };
  }

  it.each<[string, string[], Record<string, string>, { trashIds: string[]; name: string } | null]>([
    ["three files, one already gone", ["a.pdf", "b.pdf", "c.pdf"], { "a.pdf": "t-a", "b.pdf": "", "c.pdf": "t-c" }, {
      trashIds: ["t-a", "t-c"],
      name: "2 documents",
    }],
    ["one file in a folder", ["Bills/May.pdf"], { "Bills/May.pdf": "t-may" }, { trashIds: ["t-may"], name: "May.pdf" }],
    ["two files of which only the second leaves an id", ["Bills/May.pdf", "Bills/June.pdf"], {
      "Bills/May.pdf": "",
      "Bills/June.pdf": "t-june",
    }, { trashIds: ["t-june"], name: "June.pdf" }],
    ["one file already gone", ["a.pdf"], { "a.pdf": "" }, null],
  ])("moveToTrash of %s", async (_, paths, ids, offer) => {
    const { core, refresh, result } = setup({ library_trash: ({ relative }) => ids[relative as string] });
    await act(() => result.current.moveToTrash(paths));
    expect(result.current.undoable).toEqual(offer);
    expect(core.calls.map((c) => c.args.relative)).toEqual(paths);
    expect(refresh).toHaveBeenCalledTimes(1);
  });

  it("a single path counts as a list of one; an empty list does nothing", async () => {
    const { core, refresh, result } = setup({ library_trash: () => "t1" });
    await act(() => result.current.moveToTrash([]));
    expect(core.calls).toEqual([]);
    expect(refresh).not.toHaveBeenCalled();
    await act(() => result.current.moveToTrash("Notes/plan.md"));
    expect(result.current.undoable).toEqual({ trashIds: ["t1"], name: "plan.md" });
  });

  it("the first failure stops the loop, keeps the ids before it, and still refreshes", async () => {
    const { core, refresh, errors, result } = setup({
      library_trash: ({ relative }) => {
        if (relative === "b.pdf") throw "that file is outside the library";
        return `t-${relative}`;
      },
    });
    await act(() => result.current.moveToTrash(["a.pdf", "b.pdf", "c.pdf"]));
    expect(core.calls).toHaveLength(2);
    expect(errors).toHaveBeenCalledWith("that file is outside the library");
    expect(result.current.undoable).toEqual({ trashIds: ["t-a.pdf"], name: "a.pdf" });
    expect(refresh).toHaveBeenCalledTimes(1);
  });

  it("the offer goes 9,000 ms after the move; a new offer restarts the time", async () => {
    vi.useFakeTimers();
    const { result } = setup({ library_trash: ({ relative }) => `t-${relative}` });
    await act(() => result.current.moveToTrash("a.pdf"));
    act(() => vi.advanceTimersByTime(UNDO_MS - 1000));
    await act(() => result.current.moveToTrash("b.pdf"));
    act(() => vi.advanceTimersByTime(UNDO_MS - 1000));
    expect(result.current.undoable?.name).toBe("b.pdf");
    act(() => vi.advanceTimersByTime(1000));
    expect(result.current.undoable).toBeNull();
  });

  it("Undo restores every id of the offer and the offer goes", async () => {
    const { core, result } = setup({ library_trash: ({ relative }) => `t-${relative}`, library_restore: () => "a.pdf" });
    await act(() => result.current.moveToTrash(["a.pdf", "b.pdf"]));
    await act(() => result.current.restore(result.current.undoable!.trashIds));
    expect(core.calls.filter((c) => c.cmd === "library_restore").map((c) => c.args)).toEqual([
      { trashId: "t-a.pdf" },
      { trashId: "t-b.pdf" },
    ]);
    expect(result.current.undoable).toBeNull();
  });

  it("a failed restore keeps the offer", async () => {
    const { errors, result } = setup({
      library_trash: ({ relative }) => `t-${relative}`,
      library_restore: () => {
        throw "a file with that name is already there";
      },
    });
    await act(() => result.current.moveToTrash("a.pdf"));
    await act(() => result.current.restore(["t-a.pdf"]));
    expect(errors).toHaveBeenCalledWith("a file with that name is already there");
    expect(result.current.undoable).not.toBeNull();
  });

  it("a restore that fails part way drops the offer, since some came back", async () => {
    const { errors, refresh, result } = setup({
      library_trash: ({ relative }) => `t-${relative}`,
      library_restore: ({ trashId }) => {
        if (trashId === "t-b.pdf") throw "a file with that name is already there";
        return "a.pdf";
      },
    });
    await act(() => result.current.moveToTrash(["a.pdf", "b.pdf"]));
    refresh.mockClear();
    await act(() => result.current.restore(result.current.undoable!.trashIds));
    expect(errors).toHaveBeenCalledWith("a file with that name is already there");
    expect(result.current.undoable).toBeNull();
    expect(refresh).toHaveBeenCalledTimes(1);
  });

  it("deleting for good an entry of the offer removes the offer; a failure still reads the lists again", async () => {
    const { core, refresh, errors, result } = setup({
      library_trash: ({ relative }) => `t-${relative}`,
      library_trash_delete: ({ trashId }) => {
        if (trashId === "t-bad") throw "could not delete it";
        return "";
      },
    });
    await act(() => result.current.moveToTrash(["a.pdf", "b.pdf"]));
    refresh.mockClear();
    await act(() => result.current.deleteForGood({ id: "t-b.pdf", original_name: "b.pdf" }, true));
    expect(result.current.undoable).toBeNull();
    expect(last(core.calls)).toEqual({ cmd: "library_trash_delete", args: { trashId: "t-b.pdf", keepFigures: true } });
    expect(refresh).toHaveBeenCalledTimes(1);
    await act(() => result.current.deleteForGood({ id: "t-bad", original_name: "x" }));
    expect(last(core.calls)?.args).toEqual({ trashId: "t-bad", keepFigures: false });
    expect(errors).toHaveBeenCalledWith("could not delete it");
    expect(refresh).toHaveBeenCalledTimes(2);
  });

  it("a failed empty still reads the lists again", async () => {
    const { refresh, errors, result } = setup({
      library_trash_empty: () => {
        throw "could not empty the trash";
      },
    });
    await act(() => result.current.empty());
    expect(errors).toHaveBeenCalledWith("could not empty the trash");
    expect(refresh).toHaveBeenCalledTimes(1);
  });

  it("empty clears the offer; forget stops at the first failure and refreshes", async () => {
    const { core, refresh, errors, result } = setup({
      library_trash: () => "t1",
      library_trash_empty: () => 3,
      library_forget: ({ relative }) => {
        if (relative === "b.pdf") throw "that document is no longer there";
        return null;
      },
    });
    await act(() => result.current.moveToTrash("a.pdf"));
    await act(() => result.current.empty());
    expect(result.current.undoable).toBeNull();
    refresh.mockClear();
    await act(() => result.current.forget(["a.pdf", "b.pdf", "c.pdf"]));
    expect(core.calls.filter((c) => c.cmd === "library_forget")).toHaveLength(2);
    expect(errors).toHaveBeenCalledWith("that document is no longer there");
    expect(refresh).toHaveBeenCalledTimes(1);
  });
});

describe("useDocuments", () => {
  function setup(answers: Record<string, FakeAnswer> = {}) {
    const core = fakeCore({
      document_types: () => TYPES,
      documents_list: () => [doc("March.pdf"), doc("April.pdf", { verified: false })],
      queue_status: () => ({ remaining: 2, running: true }),
      ...answers,
    });
    const errors = vi.fn();
    const hook = renderHook(() => useDocuments(errors));
    return { core, errors, ...hook };
  }

  it("reads the types once, the records, and the queue's state", async () => {
    const { core, result } = setup();
    await waitFor(() => expect(result.current.documents).toHaveLength(2));
    await waitFor(() => expect(result.current.remaining).toBe(2));
    expect(result.current.running).toBe(true);
    expect(result.current.folders).toEqual(TYPES);
    expect(result.current.byPath.get("April.pdf")?.verified).toBe(false);
    expect(result.current.needsReview.map((d) => d.path)).toEqual(["April.pdf"]);
    act(() => core.emit("data://changed", ["documents"]));
    await waitFor(() => expect(callsOf(core, "documents_list")).toBeGreaterThan(1));
    expect(callsOf(core, "document_types")).toBe(1);
  });

  it("a failed queue_status leaves the queue idle with nothing remaining, silently", async () => {
    const { errors, result } = setup({
      queue_status: () => {
        throw "the queue is busy";
      },
    });
    await waitFor(() => expect(result.current.loaded).toBe(true));
    expect(result.current).toMatchObject({ running: false, remaining: 0 });
    expect(errors).not.toHaveBeenCalled();
  });

  it("a progress event with an error shows it and re-reads; idle ends the run", async () => {
    const { core, errors, result } = setup();
    await waitFor(() => expect(result.current.loaded).toBe(true));
    const reads = callsOf(core, "documents_list");
    act(() =>
      core.emit("documents://progress", { path: "scan.pdf", remaining: 1, filed: null, error: "could not read scan.pdf: no text" }),
    );
    await waitFor(() => expect(callsOf(core, "documents_list")).toBe(reads + 1));
    expect(errors).toHaveBeenCalledWith("could not read scan.pdf: no text");
    // The queue's state is drawn with the records' reply.
    await waitFor(() => expect(result.current).toMatchObject({ running: true, remaining: 1 }));
    // Without the rows it changed, a filing is read from the whole list.
    act(() => core.emit("documents://progress", { path: "a.pdf", remaining: 0, filed: null, error: null }));
    await waitFor(() => expect(callsOf(core, "documents_list")).toBe(reads + 2));
    // Idle ends the run; nothing is left to read.
    act(() => core.emit("documents://idle", null));
    await waitFor(() => expect(result.current).toMatchObject({ running: false, remaining: 0 }));
    expect(callsOf(core, "documents_list")).toBe(reads + 2);
  });

  it("a document filed is put in place from the rows told, without reading the list", async () => {
    const { core, result } = setup({
      documents_list: () => [
        doc("March.pdf"),
        doc("April.pdf", { verified: false }),
        doc("unread.pdf", { doc_date: null, transactions: 0 }),
      ],
    });
    await waitFor(() => expect(result.current.loaded).toBe(true));
    const reads = callsOf(core, "documents_list");
    const filed = (path: string, rows: DocumentRow[]) =>
      act(() => core.emit("documents://progress", { path, remaining: 0, filed: null, error: null, rows }));
    // The new statement and the one of its date, whose mark the filing changed; and an undated one.
    filed("b/May.pdf", [
      doc("April.pdf", { verified: false, doc_date: "2024-04-30", same_date_as: "b/May.pdf" }),
      doc("b/May.pdf", { doc_date: "2024-04-30" }),
    ]);
    filed("notes.pdf", [doc("notes.pdf", { doc_date: null })]);
    // Listed, but never read.
    filed("unread.pdf", [doc("unread.pdf", { doc_date: "2026-02-28" })]);
    act(() => core.emit("data://changed", ["filed", "accounts", "sharing"]));
    await waitFor(() => expect(result.current.documents.map((d) => d.path)).toContain("notes.pdf"));
    expect(callsOf(core, "documents_list")).toBe(reads);
    expect(result.current.byPath.get("unread.pdf")?.doc_date).toBe("2026-02-28");
    const listed = result.current.documents;
    expect(listed.find((d) => d.path === "April.pdf")?.same_date_as).toBe("b/May.pdf");
    // In the list's own order: dated rows by date, then path; undated ones last.
    const order = [...listed].sort(
      (a, b) =>
        Number(a.doc_date === null) - Number(b.doc_date === null) ||
        (a.doc_date ?? "").localeCompare(b.doc_date ?? "") ||
        (a.path < b.path ? -1 : a.path > b.path ? 1 : 0),
    );
    expect(listed.map((d) => d.path)).toEqual(order.map((d) => d.path));
    expect(listed.map((d) => d.path).at(-1)).toBe("notes.pdf");
    // A document read again: what its filing may have changed beyond its own row is told too.
    filed("March.pdf", [doc("March.pdf", { closing_balance: "1.00" })]);
    await waitFor(() => expect(result.current.byPath.get("March.pdf")?.closing_balance).toBe("1.00"), { timeout: 3000 });
    expect(callsOf(core, "documents_list")).toBe(reads);
    // Without the rows it changed, a filing is read from the whole list.
    act(() => core.emit("documents://progress", { path: "June.pdf", remaining: 0, filed: null, error: null }));
    await waitFor(() => expect(callsOf(core, "documents_list")).toBe(reads + 1), { timeout: 3000 });
    // "documents" from anyone else is read whole, as before.
    act(() => core.emit("data://changed", ["documents"]));
    await waitFor(() => expect(callsOf(core, "documents_list")).toBe(reads + 2), { timeout: 3000 });
  });

  it("rows told while the list is being read are put in place after its reply", async () => {
    let answer: (rows: DocumentRow[]) => void = () => {};
    let slow = false;
    const { core, result } = setup({
      documents_list: () =>
        slow ? new Promise<DocumentRow[]>((resolve) => (answer = resolve)) : [doc("March.pdf"), doc("April.pdf")],
    });
    await waitFor(() => expect(result.current.loaded).toBe(true));
    slow = true;
    act(() => core.emit("data://changed", ["documents"]));
    await waitFor(() => expect(callsOf(core, "documents_list")).toBe(2));
    act(() =>
      core.emit("documents://progress", { path: "May.pdf", remaining: 0, filed: null, error: null, rows: [doc("May.pdf")] }),
    );
    await act(async () => answer([doc("March.pdf"), doc("April.pdf")]));
    await waitFor(() => expect(result.current.byPath.has("May.pdf")).toBe(true));
  });

  it("a failed documents_list keeps the earlier list on screen", async () => {
    let fail = false;
    const { errors, result } = setup({
      documents_list: () => {
        if (fail) throw "database is busy";
        return [doc("March.pdf")];
      },
    });
    await waitFor(() => expect(result.current.documents).toHaveLength(1));
    fail = true;
    await act(() => result.current.refresh());
    expect(result.current.documents).toHaveLength(1);
    expect(result.current.problem).toBe("database is busy");
    expect(errors).toHaveBeenCalledWith("database is busy");
  });

  it.each<[string, string, boolean]>([
    ["into attachments changes the types and queues nothing", "attachment", false],
    ["into bank statements queues the paths after the list was re-read", "bank_statement", true],
  ])("moveTo %s", async (_, docType, queued) => {
    const { core, result } = setup({ documents_set_type: () => "id", queue_add: () => ({ remaining: 2, running: true }) });
    await waitFor(() => expect(result.current.folders).toHaveLength(4));
    const start = core.calls.length;
    let answer: boolean | undefined;
    await act(async () => {
      answer = await result.current.moveTo(["a.pdf", "b.pdf"], docType as "attachment");
    });
    expect(answer).toBe(true);
    const sent = core.calls.slice(start).map((c) => c.cmd);
    expect(sent).toEqual([
      "documents_set_type",
      "documents_set_type",
      "documents_list",
      ...(queued ? ["queue_add"] : []),
    ]);
    if (queued) {
      expect(last(core.calls)?.args).toEqual({ paths: ["a.pdf", "b.pdf"] });
      expect(result.current).toMatchObject({ running: true, remaining: 2 });
    }
  });

  it("moveTo stops at the first failure: no refresh, no read, and answers false", async () => {
    const { core, errors, result } = setup({
      documents_set_type: ({ relative }) => {
        if (relative === "b.pdf") throw "That document is not in the library.";
        return "id";
      },
    });
    await waitFor(() => expect(result.current.loaded).toBe(true));
    const start = core.calls.length;
    let answer: boolean | undefined;
    await act(async () => {
      answer = await result.current.moveTo(["a.pdf", "b.pdf", "c.pdf"], "bank_statement");
    });
    expect(answer).toBe(false);
    expect(core.calls.slice(start).map((c) => c.cmd)).toEqual(["documents_set_type", "documents_set_type"]);
    expect(errors).toHaveBeenCalledWith("That document is not in the library.");
  });

  it("a run of progress events is drawn with the records read after it, not once per event", async () => {
    const core = fakeCore({
      document_types: () => TYPES,
      documents_list: () => [doc("March.pdf")],
      queue_status: () => ({ remaining: 0, running: false }),
    });
    let renders = 0;
    const { result } = renderHook(() => {
      renders += 1;
      return useDocuments(vi.fn());
    });
    await waitFor(() => expect(result.current.loaded).toBe(true));
    await waitFor(() => expect(result.current.folders).toHaveLength(4));
    const before = renders;
    act(() => {
      for (let i = 0; i < 50; i++)
        core.emit("documents://progress", { path: `s${i}.pdf`, remaining: 49 - i, filed: null, error: null });
    });
    expect(renders).toBe(before);
    await waitFor(() => expect(result.current).toMatchObject({ running: true, remaining: 0 }));
    expect(renders - before).toBeLessThanOrEqual(3);
    act(() => core.emit("documents://idle", null));
    await waitFor(() => expect(result.current.running).toBe(false));
  });

  it("an idle told before a queue_add's reply does not hide the run it started", async () => {
    const { core, result } = setup({ queue_add: () => ({ remaining: 3, running: true }) });
    await waitFor(() => expect(result.current.loaded).toBe(true));
    act(() => core.emit("documents://idle", null));
    await act(() => result.current.read(["a.pdf"]));
    await act(async () => {
      await new Promise((r) => setTimeout(r, BURST_PAUSE_MS * 3));
    });
    expect(result.current).toMatchObject({ running: true, remaining: 3 });
  });

  it("read does nothing for no paths", async () => {
    const { core, result } = setup();
    await waitFor(() => expect(result.current.loaded).toBe(true));
    await act(() => result.current.read([]));
    expect(callsOf(core, "queue_add")).toBe(0);
  });
});

describe("useMoney", () => {
  it("re-reads on documents and accounts and keeps the last context on a failure", async () => {
    let reply: MoneyContext | string = money(1);
    const core = fakeCore({
      money_context: () => {
        if (typeof reply === "string") throw reply;
        return reply;
      },
    });
    const errors = vi.fn();
    const { result } = renderHook(() => useMoney(errors));
    expect(result.current.context).toBeNull();
    await waitFor(() => expect(result.current.context?.excluded_documents).toBe(1));
    reply = money(2);
    act(() => core.emit("data://changed", ["accounts"]));
    await waitFor(() => expect(result.current.context?.excluded_documents).toBe(2));
    const reads = callsOf(core, "money_context");
    act(() => core.emit("data://changed", ["files", "sharing", "reminders", "lock"]));
    reply = "database is busy";
    act(() => core.emit("data://changed", ["documents"]));
    await waitFor(() => expect(result.current.problem).toBe("database is busy"));
    expect(callsOf(core, "money_context")).toBe(reads + 1);
    expect(result.current.context?.excluded_documents).toBe(2);
  });
});

/** The three stores of the shell, read once and subscribed, on a core with an empty library. */
async function storesAtRest() {
  const core = fakeCore({
    library_list_files: () => [],
    library_trash_list: () => [],
    document_types: () => TYPES,
    documents_list: () => [],
    queue_status: () => ({ remaining: 0, running: false }),
    money_context: () => money(0),
  });
  renderHook(() => {
    const files = useFiles(() => {});
    useDocuments(() => {});
    useMoney(() => {});
    return files;
  });
  await waitFor(() => expect(core.calls.map((c) => c.cmd)).toContain("library_trash_list"));
  await waitFor(() => expect(core.calls.map((c) => c.cmd)).toEqual(expect.arrayContaining(["money_context", "documents_list", "queue_status"])));
  // Let the subscriptions confirm before an event is sent.
  await act(async () => {});
  return core;
}

describe("topics", () => {
  it.each<[string, string[]]>([
    ["files", ["library_list_files", "library_trash_list"]],
    ["documents", ["documents_list", "money_context"]],
    ["accounts", ["money_context"]],
    ["reminders", []],
    ["sharing", []],
    ["lock", []],
    // The queue told the documents list its rows; the others read documents again.
    ["filed", ["money_context"]],
  ])("%s re-reads only %j", async (topic, reread) => {
    const core = await storesAtRest();
    const start = core.calls.length;
    act(() => core.emit("data://changed", [topic]));
    // The stores re-read once the burst's pause is over.
    await act(async () => {
      await new Promise((r) => setTimeout(r, BURST_PAUSE_MS + 20));
    });
    expect(core.calls.slice(start).map((c) => c.cmd).sort()).toEqual([...reread].sort());
  });
});

describe("bursts of changes", () => {
  it("a hundred changes in a row re-read the files, the records and the money context once each", async () => {
    const core = await storesAtRest();
    const start = core.calls.length;
    await act(async () => {
      for (let i = 0; i < 100; i++) {
        core.emit("data://changed", ["files"]);
        core.emit("data://changed", ["documents", "accounts"]);
        core.emit("documents://progress", { path: `s${i}.pdf`, remaining: 100 - i, filed: null, error: null });
      }
      await new Promise((r) => setTimeout(r, BURST_PAUSE_MS * 3));
    });
    expect(core.calls.slice(start).map((c) => c.cmd).sort()).toEqual([
      "documents_list",
      "library_list_files",
      "library_trash_list",
      "money_context",
    ]);
  });
});
