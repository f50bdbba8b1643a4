// The showcase: every example is present and inert, and its dialog opens and
// closes. The look itself is judged in the real window (tests/e2e).
import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { fakeCore } from "../testing/fakeCore";
import { ComponentsScreen } from "./ComponentsScreen";

describe("ComponentsScreen", () => {
  it("shows the sections in order and offers no control that calls the core", async () => {
    const user = userEvent.setup();
    const core = fakeCore();
    render(<ComponentsScreen />);
    expect(screen.getByRole("heading", { level: 1, name: "Components" })).toBeInTheDocument();
    expect([...document.querySelectorAll(".section__title")].map((h) => h.textContent)).toEqual([
      "Type",
      "Buttons",
      "Inputs",
      "Hint",
      "Badges",
      "Rows",
      "Notices",
      "Empty state",
      "Toasts",
      "Dialog and progress",
    ]);
    expect(screen.queryByRole("button", { name: "Forget the library folder" })).toBeNull();
    const rows = [...document.querySelectorAll(".rows > .row")];
    expect(rows.map((r) => r.getAttribute("aria-current"))).toEqual([null, null, "true", null]);
    expect(rows[3]).toHaveClass("row--static");
    await user.click(within(rows[0] as HTMLElement).getByText("Statement — March 2026.pdf"));
    await user.click(within(rows[1] as HTMLElement).getByRole("button", { name: "Actions" }));
    await user.click(screen.getByRole("menuitem", { name: "Delete document" }));
    expect(core.calls).toEqual([]);
  });

  it("offers the first-run preview only when the App can show it", async () => {
    const user = userEvent.setup();
    const preview = vi.fn();
    render(<ComponentsScreen onPreviewFirstRun={preview} />);
    await user.click(screen.getByRole("button", { name: "Preview first run" }));
    expect(preview).toHaveBeenCalledTimes(1);
  });

  it("opens the example dialog, whose buttons only close it", async () => {
    const user = userEvent.setup();
    render(<ComponentsScreen />);
    await user.click(screen.getByRole("button", { name: "Open dialog" }));
    const dialog = screen.getByRole("dialog", { name: "Move your folder?" });
    expect(dialog).toHaveAttribute("open");
    await user.click(within(dialog).getByRole("button", { name: "Move" }));
    expect(dialog).not.toHaveAttribute("open");
  });
});
