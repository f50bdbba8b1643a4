// The notice of copies kept beside notes: every sentence said since the last
// dismissal shows, in the order said, each once, until dismissed.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { dismissKept, KeptCopiesNotice, sayKept } from "./kept";

describe("KeptCopiesNotice", () => {
  beforeEach(dismissKept);

  it("shows nothing until a copy is said, its region already on the page to say it in", () => {
    render(<KeptCopiesNotice className="main__banner" />);
    const region = screen.getByRole("status");
    expect(region).toBeEmptyDOMElement();
    expect(region).not.toHaveClass("main__banner");
    act(() => sayKept("First note kept."));
    expect(screen.getByRole("status")).toBe(region);
    expect(region).toHaveClass("main__banner");
    expect(region).toHaveTextContent("First note kept.");
  });

  it("keeps the first note's sentence when a second is said, each once, until dismissed", () => {
    const { container } = render(<KeptCopiesNotice className="main__banner" />);
    act(() => {
      sayKept("First note kept.");
      sayKept("Second note kept.");
      sayKept("First note kept.");
    });
    expect(screen.getByRole("status")).toHaveClass("main__banner");
    expect(container.querySelector(".notice__body")?.innerHTML).toBe("First note kept.<br>Second note kept.");
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(screen.getByRole("status")).toBeEmptyDOMElement();
    act(() => sayKept("Third note kept."));
    expect(container.querySelector(".notice__body")?.textContent).toBe("Third note kept.");
  });

  it("shows what was said before it was drawn, as a view opened after leaving a note does", () => {
    sayKept("Kept while no view showed it.");
    render(<KeptCopiesNotice />);
    expect(screen.getByRole("status")).toHaveTextContent("Kept while no view showed it.");
  });
});
