// Where the person was is kept in the window's session storage and read back
// only by a page the window loaded again after its process ended: the model
// reads back what it wrote and falls back field by field on anything else,
// and the App opens on the stored view only after such a reload.
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { App } from "../App";
import { DEFAULT_FILTERS, DEFAULT_ORDER } from "../ledger/filters";
import { fakeCore } from "../testing/fakeCore";
import { QUIET_SHELL } from "../testing/quietShell";
import type { VaultState } from "../types";
import { parsePlace, PLACE_KEY, restoredPlace, savePlace, type Place } from "./place";
import { resetReloadedNotice } from "./ReloadedNotice";
import { NOTHING_OPEN } from "./views";

const PLACE: Place = {
  view: "ledger",
  document: { item: "bank/march.pdf", returnTo: "ledger" },
  note: NOTHING_OPEN,
  ledgerFilters: { ...DEFAULT_FILTERS, search: "coffee", direction: "out", from: "2024-03-01" },
  ledgerOrder: { key: "out", descending: false },
  folder: "bank_statement",
  account: { id: "acc-1" },
  sort: { key: "name", descending: false },
  tookAnyway: true,
};

function at(search: string) {
  window.history.replaceState(null, "", `/${search}`);
}

describe("the place model", () => {
  beforeEach(() => sessionStorage.clear());
  afterEach(() => at(""));

  it("reads back what it keeps, only on a page the window loaded again", () => {
    savePlace(PLACE);
    expect(parsePlace(sessionStorage.getItem(PLACE_KEY))).toEqual(PLACE);
    expect(restoredPlace("")).toBeNull();
    expect(restoredPlace("?reloaded=crashed")).toEqual(PLACE);
    expect(restoredPlace("?reloaded=memory")).toEqual(PLACE);
    expect(restoredPlace("?reloaded=something")).toBeNull();
  });

  it.each([
    ["no text", null, null],
    ["not JSON", "{", null],
    ["not an object", "[1]", null],
    ["a view that does not exist", JSON.stringify({ ...PLACE, view: "nowhere" }), null],
  ])("keeps nothing from %s", (_what, text, expected) => {
    expect(parsePlace(text)).toBe(expected);
  });

  it.each([
    ["a filter of the wrong type", { ledgerFilters: { search: 3, direction: "in" } }, { ledgerFilters: { ...DEFAULT_FILTERS, direction: "in" } }],
    ["an order without its direction", { ledgerOrder: { key: "date" } }, { ledgerOrder: DEFAULT_ORDER }],
    ["an open item without its path", { document: { returnTo: "ledger" } }, { document: NOTHING_OPEN }],
    ["a way back to no view", { document: { item: "a.pdf", returnTo: "nowhere" } }, { document: { item: "a.pdf", returnTo: null } }],
    ["an account filter of another shape", { account: 7 }, { account: null }],
    ["a folder order without its key", { sort: { descending: true } }, { sort: null }],
    ["a taken folder not said with true", { tookAnyway: "yes" }, { tookAnyway: false }],
  ])("takes the default for %s and keeps the rest", (_what, change, expected) => {
    const parsed = parsePlace(JSON.stringify({ ...PLACE, ...change }));
    expect(parsed).toEqual({ ...PLACE, ...expected });
  });
});

const CHOSEN = { chosen: true, proposed: "/home/a/Library", cloud_provider: null, missing: false, records: true, holds_none: false };
const OPEN: VaultState = { protected: false, unlocked: true, waiting: null };

describe("the App after the window loaded its page again", () => {
  beforeEach(() => {
    sessionStorage.clear();
    resetReloadedNotice();
  });
  afterEach(() => at(""));

  it("opens where the person was after a reload, and on Home at an ordinary start", async () => {
    fakeCore({ ...QUIET_SHELL, reminders_list: () => [], library_first_run: () => CHOSEN, vault_state: () => OPEN });
    const first = render(<App />);
    expect(await screen.findByRole("heading", { name: "Quillomere" })).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Reminders" }));
    expect(await screen.findByRole("heading", { name: "Reminders" })).toBeInTheDocument();
    first.unmount();

    at("?reloaded=crashed");
    const reloaded = render(<App />);
    expect(await screen.findByRole("heading", { name: "Reminders" })).toBeInTheDocument();
    reloaded.unmount();

    at("");
    render(<App />);
    expect(await screen.findByRole("heading", { name: "Quillomere" })).toBeInTheDocument();
  });
});
