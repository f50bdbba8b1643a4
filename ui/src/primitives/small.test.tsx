// The click-to-rename title, the help bubble, the clipboard copy and the
// small display blocks.
import { act, render, renderHook, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { EditableTitle } from "./EditableTitle";
import { bubblePlacement, HintBubble } from "./HintBubble";
import { ActionNotice, Badge, CopiedHint, Notice, Spinner, Toast } from "./Small";
import { CLIPBOARD_REFUSAL, useCopy } from "./useCopy";

describe("EditableTitle", () => {
  async function edit(keys: string) {
    const user = userEvent.setup();
    const onCommit = vi.fn();
    render(<EditableTitle value="Statement.pdf" onCommit={onCommit} as="h1" />);
    const shown = screen.getByRole("heading", { name: "Statement.pdf" });
    expect(shown).toHaveClass("editable");
    expect(shown).toHaveAttribute("title", "Rename");
    await user.click(shown);
    const input = screen.getByRole("textbox", { name: "Rename" }) as HTMLInputElement;
    expect(input).toHaveValue("Statement");
    expect(input.selectionStart).toBe(0);
    expect(input.selectionEnd).toBe("Statement".length);
    await user.keyboard(keys);
    return onCommit;
  }

  it.each<[string, string, string[][]]>([
    ["Enter unchanged", "{Enter}", []],
    ["only spaces", "   {Enter}", []],
    ["a new name with spaces around it", "  April  {Enter}", [["April"]]],
    ["Escape after typing", "April{Escape}", []],
  ])("%s", async (_, keys, calls) => {
    const onCommit = await edit(keys === "   {Enter}" || keys.startsWith("  April") ? `{Control>}a{/Control}${keys}` : keys);
    expect(onCommit.mock.calls).toEqual(calls);
    expect(screen.getByRole("heading", { name: "Statement.pdf" })).toBeInTheDocument();
  });

  it("leaving the input commits once", async () => {
    const user = userEvent.setup();
    const onCommit = vi.fn();
    render(
      <>
        <EditableTitle value="notes" onCommit={onCommit} />
        <button type="button">Elsewhere</button>
      </>,
    );
    await user.click(screen.getByTitle("Rename"));
    await user.keyboard("{Control>}a{/Control}plans");
    await user.click(screen.getByRole("button", { name: "Elsewhere" }));
    expect(onCommit.mock.calls).toEqual([["plans"]]);
  });
});

describe("HintBubble", () => {
  it.each([
    ["room below", { left: 100, right: 114, top: 100, bottom: 114 }, 1024, 800, { width: 288, left: 8, top: 120 }],
    ["160 px or less below opens above", { left: 500, right: 514, top: 630, bottom: 644 }, 1024, 800, {
      width: 288,
      left: 363,
      bottom: 176,
    }],
    ["a window 200 px wide", { left: 100, right: 114, top: 10, bottom: 24 }, 200, 800, { width: 184, left: 8, top: 30 }],
    ["near the right edge", { left: 1000, right: 1014, top: 10, bottom: 24 }, 1024, 800, { width: 288, left: 728, top: 30 }],
  ])("placement with %s", (_, rect, w, h, style) => {
    expect(bubblePlacement(rect, w, h)).toEqual(style);
  });

  it("toggles a note in the body; Escape closes it and refocuses the mark", async () => {
    const user = userEvent.setup();
    render(<HintBubble text="What the account held after the last transaction on the statement." />);
    const mark = screen.getByRole("button", { name: "What this means" });
    expect(mark).toHaveAttribute("aria-expanded", "false");
    await user.click(mark);
    const note = screen.getByRole("note");
    expect(note.parentElement).toBe(document.body);
    expect(note).toHaveClass("hint__bubble");
    expect(mark).toHaveAttribute("aria-controls", note.id);
    await user.click(note);
    expect(screen.getByRole("note")).toBeInTheDocument();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("note")).toBeNull();
    expect(mark).toHaveFocus();
    await user.click(mark);
    await user.click(mark);
    expect(screen.queryByRole("note")).toBeNull();
  });
});

describe("useCopy", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  function withClipboard(writeText: (text: string) => Promise<void>) {
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
  }

  it("marks the tag for 2,000 ms after it last changed", async () => {
    vi.useFakeTimers();
    const written: string[] = [];
    withClipboard(async (t) => {
      written.push(t);
    });
    const { result } = renderHook(() => useCopy());
    await act(() => result.current.copy("quillomere", "command"));
    expect(result.current.copied).toBe("command");
    act(() => vi.advanceTimersByTime(1500));
    await act(() => result.current.copy("quillomere", "command"));
    act(() => vi.advanceTimersByTime(600));
    expect(result.current.copied).toBeNull();
    await act(() => result.current.copy("--mcp", "args"));
    act(() => vi.advanceTimersByTime(1500));
    await act(() => result.current.copy("x", "name"));
    act(() => vi.advanceTimersByTime(1500));
    expect(result.current.copied).toBe("name");
    expect(written).toEqual(["quillomere", "quillomere", "--mcp", "x"]);
  });

  it("a refused write gives the refusal and leaves the tag", async () => {
    withClipboard(async () => {});
    const { result } = renderHook(() => useCopy());
    await act(() => result.current.copy("a", "first"));
    withClipboard(() => Promise.reject(new Error("denied")));
    await act(() => result.current.copy("b", "second"));
    expect(result.current).toMatchObject({ copied: "first", refusal: CLIPBOARD_REFUSAL });
  });
});

describe("small blocks", () => {
  it("add tone modifiers only for a tone other than neutral", () => {
    render(
      <>
        <Badge>Bank statement</Badge>
        <Badge tone="success">Verified</Badge>
        <Notice tone="danger" actions={<button type="button">Dismiss</button>}>
          That file is outside
        </Notice>
        <Toast>Adding 2 of 5…</Toast>
        <Spinner />
        <CopiedHint shown />
      </>,
    );
    expect(screen.getByText("Bank statement").parentElement!.className).toBe("badge");
    expect(screen.getByText("Verified").parentElement!.className).toBe("badge badge--success");
    expect(screen.getByText("That file is outside").parentElement!.className).toBe("notice notice--danger");
    expect(document.querySelector(".notice__actions")).toContainElement(screen.getByRole("button", { name: "Dismiss" }));
    const statuses = screen.getAllByRole("status");
    expect(statuses.map((s) => s.className)).toEqual(["toast", "spinner", "field__hint"]);
    expect(screen.getByRole("status", { name: "Working" })).toHaveClass("spinner");
    expect(screen.getByText("Copied to the clipboard.")).toBeInTheDocument();
  });
});

describe("ActionNotice", () => {
  afterEach(() => {
    delete (Element.prototype as { scrollIntoView?: unknown }).scrollIntoView;
  });

  it("is brought into view when it appears and when its result changes, not on every render", () => {
    // jsdom lays nothing out and has no scrollIntoView of its own.
    const scroll = vi.fn();
    Element.prototype.scrollIntoView = scroll;
    const first = { path: "/a" };
    const { rerender } = render(<ActionNotice at={first}>Backed up to /a.</ActionNotice>);
    expect(scroll).toHaveBeenCalledTimes(1);
    expect(scroll).toHaveBeenLastCalledWith({ block: "nearest" });
    rerender(<ActionNotice at={first}>Backed up to /a.</ActionNotice>);
    expect(scroll).toHaveBeenCalledTimes(1);
    rerender(<ActionNotice at={{ path: "/b" }}>Backed up to /b.</ActionNotice>);
    expect(scroll).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["neutral", "its words come into a region already on the page", true],
    ["warning", "an alert is said as it arrives, words and all", false],
  ] as const)("a %s notice: %s", (tone, _what, after) => {
    const host = document.createElement("div");
    document.body.append(host);
    const watch = new MutationObserver(() => {});
    watch.observe(host, { childList: true, subtree: true });
    const { unmount } = render(<ActionNotice tone={tone}>Backed up to /a.</ActionNotice>, { container: host });
    const records = watch.takeRecords();
    watch.disconnect();
    const region = host.querySelector(".announced");
    expect(region).toHaveTextContent("Backed up to /a.");
    // The region came first, and the words went into it by a later change.
    expect(records[0].addedNodes[0]).toBe(region);
    expect(records.slice(1).some((r) => r.target === region && r.addedNodes.length > 0)).toBe(after);
    unmount();
    host.remove();
  });

  it.each([
    ["neutral", "status", "polite"],
    ["success", "status", "polite"],
    ["warning", "alert", "assertive"],
    ["danger", "alert", "assertive"],
  ] as const)("a %s notice is a %s region", (tone, role, live) => {
    render(<ActionNotice tone={tone}>Done.</ActionNotice>);
    expect(screen.getByRole(role)).toHaveAttribute("aria-live", live);
    expect(screen.getByRole(role)).toHaveTextContent("Done.");
  });
});
