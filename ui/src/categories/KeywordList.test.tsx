import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { errorText } from "../sentences";
import { KeywordList } from "./KeywordList";

describe("KeywordList", () => {
  // A row's problem line says a failure as every other screen says it.
  it.each([
    ["the core's sentence", "That keyword is already a rule."],
    ["a failure of the page itself", new Error("the window's command channel is not available")],
  ])("shows %s as the page's failure sentence", async (_, failure) => {
    const user = userEvent.setup();
    const onAdd = vi.fn().mockRejectedValueOnce(failure).mockResolvedValue(undefined);
    render(<KeywordList rules={[]} owner="Food" onAdd={onAdd} onRemove={vi.fn()} />);
    await user.click(screen.getByRole("button", { name: "+ Add" }));
    await user.type(screen.getByRole("textbox", { name: "New keyword for Food" }), "GROCER{Enter}");
    expect(await screen.findByRole("alert")).toHaveTextContent(errorText(failure));
    expect(onAdd).toHaveBeenCalledWith("GROCER");
  });
});
