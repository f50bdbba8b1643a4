import { act, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { timeText } from "../formats";
import { fakeCore } from "../testing/fakeCore";
import type { ActionEntry } from "../types";
import { ActivityScreen, actionBadge, groupByDay } from "./ActivityScreen";

const entry = (over: Partial<ActionEntry>): ActionEntry => ({
  id: "1",
  at: "2026-06-30T08:05:09Z",
  action: "import",
  target: "march.pdf",
  detail: null,
  ...over,
});

describe("groupByDay", () => {
  // The tests run in Europe/London: in summer 23:30 UTC is already the next local day.
  const now = new Date("2026-07-01T09:00:00Z");

  it("groups by the local day, not the UTC date of the stored time", () => {
    const groups = groupByDay(
      [
        entry({ id: "a", at: "2026-06-30T23:30:00Z" }),
        entry({ id: "b", at: "2026-06-30T20:00:00Z" }),
        entry({ id: "c", at: "2026-06-29T23:10:00Z" }),
      ],
      now,
    );
    expect(groups.map((g) => [g.label, g.entries.map((e) => e.id)])).toEqual([
      ["Today", ["a"]],
      ["Yesterday", ["b", "c"]],
    ]);
  });

  it("groups only neighbours, so the given order decides", () => {
    const groups = groupByDay(
      [entry({ id: "a", at: "2026-07-01T08:00:00Z" }), entry({ id: "b", at: "2026-06-20T08:00:00Z" }), entry({ id: "c", at: "2026-07-01T07:00:00Z" })],
      now,
    );
    expect(groups.map((g) => g.entries.map((e) => e.id))).toEqual([["a"], ["b"], ["c"]]);
  });
});

describe("actionBadge", () => {
  it.each([
    ["import", "Added", "success"],
    ["trash", "Moved to trash", "warning"],
    ["restore_backup", "Restored a backup", "accent"],
    ["extract", "Read", "neutral"],
    ["archive", "archive", "neutral"],
    ["constructor", "constructor", "neutral"],
  ])("%s shows %s in the %s tone", (action, label, tone) => {
    expect(actionBadge(action)).toEqual({ label, tone });
  });
});

describe("ActivityScreen", () => {
  it("lists the entries under their days with their time, target, detail and badge", async () => {
    const now = new Date();
    fakeCore({
      activity_recent: () => [
        entry({ id: "a", at: now.toISOString(), action: "backup", target: null, detail: "Saved a backup to /b/x.quilbackup" }),
        entry({ id: "b", at: now.toISOString(), action: "import", target: "march.pdf", detail: null }),
        entry({ id: "c", at: now.toISOString(), action: "shred" as ActionEntry["action"], target: "a.pdf", detail: "" }),
      ],
    });
    render(<ActivityScreen onError={() => {}} onNavigate={() => {}} />);
    const section = (await screen.findByRole("heading", { name: "Today" })).closest("section")!;
    const rows = section.querySelectorAll(".row");
    expect(rows).toHaveLength(3);
    expect(rows[0].querySelector(".row__title")!.textContent).toBe("—");
    expect(rows[0].querySelector(".row__meta")!.textContent).toBe("Saved a backup to /b/x.quilbackup");
    expect(within(rows[0] as HTMLElement).getByText("Backed up").closest(".badge")).toHaveClass("badge--success");
    expect(rows[1].querySelector(".row__meta")).toBeNull();
    expect(rows[2].querySelector(".badge")!.className).toBe("badge");
    expect(rows[2].textContent).toContain("shred");
    expect(rows[0].querySelector(".row__time")!.textContent).not.toBe("");
  });

  it("draws every entry on a line of its own, identical neighbours included, each with its own time", async () => {
    const at = (minutes: number) => new Date(Date.now() - minutes * 60_000).toISOString();
    const write = (id: string, minutes: number, detail: string | null) =>
      entry({ id, at: at(minutes), action: "write", target: "march.pdf", detail });
    const cases: [string, ActionEntry[]][] = [
      ["with a reason", [write("c", 1, "moved to an account"), write("b", 2, "moved to an account"), write("a", 3, "moved to an account")]],
      ["without a reason", [write("b", 1, null), write("a", 2, null)]],
    ];
    for (const [what, entries] of cases) {
      fakeCore({ activity_recent: () => entries });
      const { unmount } = render(<ActivityScreen onError={() => {}} onNavigate={() => {}} />);
      await screen.findAllByText("march.pdf");
      const rows = [...document.querySelectorAll(".row")];
      expect(rows, what).toHaveLength(entries.length);
      const times = rows.map((r) => r.querySelector(".row__time")!.textContent);
      expect(times, what).toEqual(entries.map((e) => timeText(new Date(e.at))));
      for (const [i, row] of rows.entries()) {
        expect(row.querySelector(".row__meta")?.textContent, what).toBe(entries[i].detail ?? undefined);
        expect(row.textContent, what).not.toMatch(/times/);
      }
      unmount();
    }
  });

  it("shows the core's sentence and the empty state when the read fails", async () => {
    fakeCore({
      activity_recent: () => {
        throw "database is busy";
      },
    });
    const onError = vi.fn();
    render(<ActivityScreen onError={onError} onNavigate={() => {}} />);
    expect(await screen.findByText("Nothing has happened yet")).toBeInTheDocument();
    expect(onError).toHaveBeenCalledWith("database is busy");
  });

  it("reads again when a change names files, and asks for the core's default count", async () => {
    let answer = [entry({ id: "a", target: "old.pdf" })];
    const core = fakeCore({ activity_recent: () => answer });
    render(<ActivityScreen onError={() => {}} onNavigate={() => {}} />);
    await screen.findByText("old.pdf");
    answer = [entry({ id: "b", target: "new.pdf" }), ...answer];
    await act(async () => core.emit("data://changed", ["files"]));
    expect(await screen.findByText("new.pdf")).toBeInTheDocument();
    const reads = core.calls.filter((c) => c.cmd === "activity_recent");
    expect(reads.length).toBeGreaterThanOrEqual(2);
    expect(reads[0].args).toEqual({ limit: null });
  });

  it("leads back to Settings", async () => {
    fakeCore({ activity_recent: () => [] });
    const onNavigate = vi.fn();
    render(<ActivityScreen onError={() => {}} onNavigate={onNavigate} />);
    await screen.findByText("Nothing has happened yet");
    act(() => screen.getByRole("button", { name: "Settings" }).click());
    expect(onNavigate).toHaveBeenCalledWith("settings");
  });
});
