import { describe, expect, it } from "vitest";
import { FIRST_ROWS, OVERSCAN, rowRange } from "./WindowedRows";

describe("rowRange", () => {
  it.each([
    // count, row height, start, view height, first, last
    ["at the top", 2000, 40, 0, 800, 0, 20 + OVERSCAN],
    ["scrolled to row 100", 2000, 40, 4000, 800, 100 - OVERSCAN, 120 + OVERSCAN],
    ["part of a row scrolled", 2000, 40, 4020, 800, 100 - OVERSCAN, 121 + OVERSCAN],
    ["at the bottom", 2000, 40, 2000 * 40 - 800, 800, 1980 - OVERSCAN, 2000],
    ["the list below the top of the view", 2000, 40, -300, 800, 0, 20 + OVERSCAN],
    ["past the end after the list shrank", 50, 40, 4000, 800, 49, 50],
    ["a view not measured yet", 2000, 40, 0, 0, 0, FIRST_ROWS],
    ["a short list not measured yet", 5, 40, 0, 0, 0, 5],
  ])("%s", (_, count, rowHeight, start, height, first, last) => {
    expect(rowRange(count, rowHeight, start, height)).toEqual({ first, last });
  });
});
