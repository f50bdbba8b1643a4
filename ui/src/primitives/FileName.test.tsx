import { render } from "@testing-library/react";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { FileName, nameTail } from "./FileName";

describe("nameTail", () => {
  // Each row: the name, then the end kept whole (nothing for a name short enough to show plainly).
  it.each([
    ["march.pdf", ""],
    ["exactly_24_characters.pd", ""],
    ["anonymised_statement_Current_Account_2026_March.pdf", "March.pdf"],
    ["anonymised_statement_Current_Account_2026_April.pdf", "April.pdf"],
    ["Statements/a very long name that ends in words.pdf", "words.pdf"],
    // A date is one word: the day stays with its month and year.
    ["anonymised_statement_Current_Account_downloaded_2026-03-31.pdf", "2026-03-31.pdf"],
    ["bank-statement-current-account-2026-04-30.pdf", "2026-04-30.pdf"],
    ["statement_current_account_final-copy.pdf", "copy.pdf"],
    // No separator: the last third of the name, at most 18 characters.
    ["averyveryverylongnamewithoutanyseparatoratall.pdf", "paratoratall.pdf"],
    ["x".repeat(25), "x".repeat(8)],
    ["a".repeat(120), "a".repeat(18)],
    // A last word longer than that limit is cut at the limit too.
    ["statement_averyveryverylongfinalwordbeyondthelimit.pdf", "beyondthelimit.pdf"],
  ])("keeps the end of %j whole: %j", (name, tail) => {
    expect(nameTail(name)).toBe(tail);
    expect(name.endsWith(tail)).toBe(true);
    expect(tail.length).toBeLessThanOrEqual(Math.min(18, Math.floor(name.length / 3)));
  });

  it("reads as the whole name, which is also its title", () => {
    const name = "anonymised_statement_Current_Account_2026_March.pdf";
    const { container } = render(<FileName name={name} />);
    expect(container.textContent).toBe(name);
    expect(container.firstElementChild).toHaveAttribute("title", name);
    expect(container.querySelector(".file-name__tail")).toHaveTextContent("March.pdf");
    expect(render(<FileName name="march.pdf" />).container.innerHTML).toBe("march.pdf");
  });
});

describe("FileName drawn in two parts", () => {
  // The page's own style sheet, so the test reads the rules the window draws with.
  const sheet = readFileSync(join(__dirname, "../styles/components.css"), "utf8");

  // Names whose cut falls at a space: the space ends the head, where a
  // line-end rule that drops trailing spaces would join the words.
  it.each([
    ["Council tax letter 2019.pdf", "Council tax letter ", "2019.pdf"],
    ["UXFSS gym receipt June 2019.pdf", "UXFSS gym receipt June ", "2019.pdf"],
    ["a very long name  with two spaces.pdf", "a very long name  with two ", "spaces.pdf"],
  ])("keeps the space where the two parts of %j join", (name, head, tail) => {
    const style = document.createElement("style");
    style.textContent = sheet;
    document.head.appendChild(style);
    try {
      const { container } = render(<FileName name={name} />);
      const shownHead = container.querySelector(".file-name__head")!;
      expect(shownHead.textContent).toBe(head);
      expect(container.querySelector(".file-name__tail")!.textContent).toBe(tail);
      // Only these keep a space at the end of a line; normal and nowrap drop it.
      expect(["pre", "pre-wrap", "break-spaces"]).toContain(getComputedStyle(shownHead).whiteSpace);
      expect(container.textContent).toBe(name);
    } finally {
      style.remove();
    }
  });
});
