import { describe, expect, it } from "vitest";
import { dueBeforeTomorrow, litEntry, openFrom, viewLabel, type ViewKey } from "./views";

describe("the rail's lit entry", () => {
  it.each<[ViewKey, ViewKey | null]>([
    ["home", "home"],
    ["review", "documents"],
    ["trash", "documents"],
    ["activity", "settings"],
    ["licenses", "settings"],
    ["support", "support"],
    ["components", null],
  ])("%s lights %s", (view, lit) => expect(litEntry(view)).toBe(lit));
});

describe("view labels and open items", () => {
  it("names rail views by their label, review by its title and the rest as where you were", () => {
    expect(viewLabel("support")).toBe("Help");
    expect(viewLabel("review")).toBe("Documents to check");
    expect(viewLabel("trash")).toBe("where you were");
  });

  it("keeps no way back when opened from the documents view", () => {
    expect(openFrom("a.pdf", "ledger")).toEqual({ item: "a.pdf", returnTo: "ledger" });
    expect(openFrom("a.pdf", "documents")).toEqual({ item: "a.pdf", returnTo: null });
  });
});

describe("reminders counted on the rail", () => {
  // Midday on 10 March 2026, local time.
  const now = new Date(2026, 2, 10, 12, 0);
  it.each([
    ["2026-03-10T23:59", true],
    ["2026-03-11T00:00", false],
    ["2026-03-11", false],
    ["2026-03-10", true],
    ["  2026-02-10  ", true],
    ["2026-02-30", false],
    ["10/03/2026", false],
    ["2026-03-10T9:00", false],
  ])("%s counts: %s", (due, counts) => expect(dueBeforeTomorrow(due, now)).toBe(counts));
});
