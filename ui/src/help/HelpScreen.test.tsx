import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CLIPBOARD_REFUSAL, COPIED_SENTENCE } from "../primitives";
import { fakeCore } from "../testing/fakeCore";
import { HelpScreen, SUPPORT_ADDRESS } from "./HelpScreen";

afterEach(() => vi.useRealTimers());

describe("HelpScreen", () => {
  it("copies exactly the address and confirms it for two seconds", async () => {
    fakeCore({});
    const user = userEvent.setup();
    render(<HelpScreen />);
    await user.click(screen.getByRole("button", { name: "Copy address" }));
    expect(await navigator.clipboard.readText()).toBe(SUPPORT_ADDRESS);
    expect(screen.getByText(COPIED_SENTENCE)).toBeInTheDocument();
    await act(() => new Promise((r) => setTimeout(r, 2100)));
    expect(screen.queryByText(COPIED_SENTENCE)).toBeNull();
  });

  it("copies the failure's sentence in place of the details", async () => {
    fakeCore({
      support_details: () => {
        throw "could not count";
      },
    });
    const user = userEvent.setup();
    render(<HelpScreen />);
    await user.click(screen.getByRole("button", { name: "Copy details for support" }));
    expect(await navigator.clipboard.readText()).toBe("could not count");
  });

  it("shows the details to select by hand when the clipboard refuses them", async () => {
    fakeCore({ support_details: () => "Quillomere 0.6.0\nOS: Debian 12\nDocuments: 3\nTransactions: 40" });
    render(<HelpScreen />);
    const writeText = vi.spyOn(navigator.clipboard, "writeText").mockRejectedValue(new Error("denied"));
    await userEvent.click(screen.getByRole("button", { name: "Copy details for support" }));
    expect(await screen.findByText(CLIPBOARD_REFUSAL)).toBeInTheDocument();
    const shown = document.querySelector("pre.help__details");
    expect(shown).toHaveTextContent("Documents: 3");
    expect(shown).toHaveAttribute("data-selectable");
    writeText.mockRestore();
  });

  it("shows the refusal when the clipboard is out of reach", async () => {
    fakeCore({});
    render(<HelpScreen />);
    const writeText = vi.spyOn(navigator.clipboard, "writeText").mockRejectedValue(new Error("denied"));
    await userEvent.click(screen.getByRole("button", { name: "Copy address" }));
    expect(await screen.findByText(CLIPBOARD_REFUSAL)).toBeInTheDocument();
    writeText.mockRestore();
  });
});
