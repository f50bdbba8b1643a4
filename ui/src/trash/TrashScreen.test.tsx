import { fireEvent, render, renderHook, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { useFileActions, useFiles } from "../stores";
import { fakeCore } from "../testing/fakeCore";
import type { TrashEntry } from "../types";
import { TrashScreen } from "./TrashScreen";

const entries: TrashEntry[] = [1, 2, 3, 4, 5].map((i) => ({ id: `.trash/${i}/s${i}.pdf`, original_name: `s${i}.pdf` }));

/** The screen on the real file stores over a fake core that keeps the trash. */
function setup(initial = entries) {
  let trash = [...initial];
  const core = fakeCore({
    library_list_files: () => [],
    library_trash_list: () => trash,
    library_restore: ({ trashId }) => {
      trash = trash.filter((e) => e.id !== trashId);
      return "restored";
    },
    library_trash_delete: ({ trashId }) => {
      if (trashId === ".trash/2/s2.pdf") throw "that is not something in the trash";
      trash = trash.filter((e) => e.id !== trashId);
      return "";
    },
    library_trash_empty: () => {
      const n = trash.length;
      trash = [];
      return n;
    },
  });
  const onError = vi.fn();
  function Screen() {
    const files = useFiles(onError);
    const actions = useFileActions(files.refresh, onError);
    return <TrashScreen entries={files.trashed} {...actions} navigate={() => {}} />;
  }
  render(<Screen />);
  return { core, onError, sent: (cmd: string) => core.calls.filter((c) => c.cmd === cmd).map((c) => c.args) };
}

const rowOf = (name: string) => screen.getByText(name, { selector: ".row__title" }).closest(".row") as HTMLElement;

describe("TrashScreen", () => {
  it("empties with the files only as one delete per entry, keeping the figures, past a failing one", async () => {
    const user = userEvent.setup();
    const { sent, onError } = setup();
    await user.click(await screen.findByRole("button", { name: "Empty trash" }));
    expect(screen.getByRole("heading", { name: "Delete 5 documents?" })).toBeInTheDocument();
    expect(document.querySelector(".dialog__names")).toBeNull();
    await user.click(screen.getByRole("button", { name: "Delete the files only" }));
    await waitFor(() => expect(sent("library_trash_delete")).toHaveLength(5));
    expect(sent("library_trash_delete").every((a) => a.keepFigures === true)).toBe(true);
    expect(sent("library_trash_empty")).toEqual([]);
    expect(onError).toHaveBeenCalledWith("that is not something in the trash");
    await waitFor(() => expect(screen.getAllByText(/^s\d\.pdf$/)).toHaveLength(1));
  });

  it("empties everything with one command", async () => {
    const user = userEvent.setup();
    const { sent } = setup(entries.slice(0, 1));
    await user.click(await screen.findByRole("button", { name: "Empty trash" }));
    expect(screen.getByRole("heading", { name: "Delete 1 document?" })).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Delete everything" }));
    await screen.findByText("Trash is empty");
    expect(sent("library_trash_empty")).toEqual([{}]);
    expect(screen.queryByRole("button", { name: "Empty trash" })).toBeNull();
    expect(screen.queryByText("Select all")).toBeNull();
  });

  it("deletes one entry from its menu, naming it", async () => {
    const user = userEvent.setup();
    const { sent } = setup();
    fireEvent.contextMenu(await screen.findByText("s3.pdf"));
    await user.click(screen.getByRole("menuitem", { name: "Delete document for good" }));
    expect(screen.getByRole("heading", { name: "Delete this document?" })).toBeInTheDocument();
    expect(document.querySelector(".dialog__names strong")).toHaveTextContent("s3.pdf");
    await user.click(screen.getByRole("button", { name: "Delete everything" }));
    await waitFor(() => expect(sent("library_trash_delete")).toEqual([{ trashId: ".trash/3/s3.pdf", keepFigures: false }]));
  });

  it("restores the chosen entries from a chosen row, and one row alone from outside the choice", async () => {
    const user = userEvent.setup();
    const { sent } = setup();
    await user.click(await screen.findByRole("checkbox", { name: "Select s1.pdf" }));
    await user.click(screen.getByRole("checkbox", { name: "Select s4.pdf" }));
    fireEvent.contextMenu(rowOf("s5.pdf"));
    expect(screen.getByRole("checkbox", { name: "Select s5.pdf" })).toBeChecked();
    expect(screen.getByRole("checkbox", { name: "Select s1.pdf" })).not.toBeChecked();
    fireEvent.keyDown(screen.getByRole("menu"), { key: "Escape" });
    await user.click(screen.getByRole("checkbox", { name: "Select s1.pdf" }));
    fireEvent.contextMenu(rowOf("s1.pdf"));
    await user.click(screen.getByRole("menuitem", { name: "Restore 2 documents" }));
    await waitFor(() => expect(sent("library_restore")).toEqual([{ trashId: ".trash/1/s1.pdf" }, { trashId: ".trash/5/s5.pdf" }]));
    await waitFor(() => expect(screen.queryByText("s1.pdf")).toBeNull());
  });
});

it("a delete for good of the entry the undo offers withdraws the offer", async () => {
  fakeCore({ library_trash: () => ".trash/1/a.pdf", library_trash_delete: () => "" });
  const refresh = vi.fn(async () => {});
  const { result } = renderHook(() => useFileActions(refresh, () => {}));
  await result.current.moveToTrash("a.pdf");
  await waitFor(() => expect(result.current.undoable?.trashIds).toEqual([".trash/1/a.pdf"]));
  await result.current.deleteForGood({ id: ".trash/1/a.pdf", original_name: "a.pdf" }, true);
  await waitFor(() => expect(result.current.undoable).toBeNull());
});
