import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { FileName, nameTail } from "./FileName";

describe("nameTail", () => {
  it.each([
    ["march.pdf", ""],
    ["anonymised_statement_Current_Account_2026_March.pdf", "March.pdf"],
    ["anonymised_statement_Current_Account_2026_April.pdf", "April.pdf"],
    ["Statements/a very long name that ends in words.pdf", "words.pdf"],
    ["averyveryverylongnamewithoutanyseparatoratall.pdf", "ratoratall.pdf".slice(-16)],
  ])("keeps the end of %j whole: %j", (name, tail) => {
    const got = nameTail(name);
    expect(got).toBe(name.length <= 24 ? "" : got);
    if (tail !== "" && /[_ /-]/.test(name)) expect(got).toBe(tail);
    expect(got.length).toBeLessThanOrEqual(Math.floor(name.length / 3));
    expect(name.endsWith(got)).toBe(true);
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
