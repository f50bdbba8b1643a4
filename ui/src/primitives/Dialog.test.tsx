// The modal dialog driven by keys and clicks: focus goes round inside it and
// comes back to where it was, Escape closes it through the native close, and
// an error raised while it is open is shown inside it.
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { ErrorContext, useErrorRoute } from "../errors";
import { Button } from "./Button";
import { Dialog } from "./Dialog";

function Harness({ onClose = () => {} }: { onClose?: () => void }) {
  const route = useErrorRoute();
  const [open, setOpen] = useState(false);
  return (
    <ErrorContext.Provider value={route}>
      {route.error && <p data-testid="banner">{route.error.message}</p>}
      <Button onClick={() => setOpen(true)}>Open dialog</Button>
      <Button onClick={() => route.showError("could not write /tmp/x: disk full")}>Fail outside</Button>
      <Dialog
        open={open}
        title="Move your folder?"
        onClose={() => {
          setOpen(false);
          onClose();
        }}
        actions={
          <>
            <Button onClick={() => setOpen(false)}>Cancel</Button>
            <Button variant="primary" onClick={() => route.reportError("that folder is not there any more")}>
              Move
            </Button>
          </>
        }
      >
        <input aria-label="Where" />
      </Dialog>
    </ErrorContext.Provider>
  );
}

describe("Dialog", () => {
  it("keeps Tab and Shift+Tab inside while open and gives focus back on Escape", async () => {
    const user = userEvent.setup();
    const onClose = vi.fn();
    render(<Harness onClose={onClose} />);
    const opener = screen.getByRole("button", { name: "Open dialog" });
    await user.click(opener);
    const dialog = screen.getByRole("dialog", { name: "Move your folder?" });
    expect(dialog).toHaveAttribute("open");
    expect(dialog).toHaveClass("dialog");
    screen.getByRole("textbox", { name: "Where" }).focus();
    await user.tab();
    expect(screen.getByRole("button", { name: "Cancel" })).toHaveFocus();
    await user.tab();
    expect(screen.getByRole("button", { name: "Move" })).toHaveFocus();
    await user.tab();
    expect(screen.getByRole("textbox", { name: "Where" })).toHaveFocus();
    await user.tab({ shift: true });
    expect(screen.getByRole("button", { name: "Move" })).toHaveFocus();
    await user.keyboard("{Escape}");
    expect(dialog).not.toHaveAttribute("open");
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(opener).toHaveFocus();
  });

  it("closing by its own button also ends in onClose and restores focus", async () => {
    const user = userEvent.setup();
    const onClose = vi.fn();
    render(<Harness onClose={onClose} />);
    await user.click(screen.getByRole("button", { name: "Open dialog" }));
    await user.click(screen.getByRole("button", { name: "Cancel" }));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("button", { name: "Open dialog" })).toHaveFocus();
  });

  it("shows an error raised while open, not one raised before; Dismiss clears the banner too", async () => {
    const user = userEvent.setup();
    render(<Harness />);
    await user.click(screen.getByRole("button", { name: "Fail outside" }));
    await user.click(screen.getByRole("button", { name: "Open dialog" }));
    expect(screen.queryByRole("alert")).toBeNull();
    await user.click(screen.getByRole("button", { name: "Move" }));
    const alert = screen.getByRole("alert");
    expect(alert).toHaveClass("dialog__error");
    expect(alert).toHaveTextContent("that folder is not there any more");
    expect(alert.querySelector(".notice.notice--danger")).not.toBeNull();
    expect(screen.getByTestId("banner")).toHaveTextContent("that folder is not there any more");
    await user.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.queryByTestId("banner")).toBeNull();
  });

  it("reopened, does not repeat an error raised during an earlier opening", async () => {
    const user = userEvent.setup();
    render(<Harness />);
    await user.click(screen.getByRole("button", { name: "Open dialog" }));
    await user.click(screen.getByRole("button", { name: "Move" }));
    expect(screen.getByRole("alert")).toBeInTheDocument();
    await user.keyboard("{Escape}");
    await user.click(screen.getByRole("button", { name: "Open dialog" }));
    expect(screen.getByTestId("banner")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("never stores the locked sentence", async () => {
    const user = userEvent.setup();
    function Locked() {
      const route = useErrorRoute();
      return (
        <>
          <Button onClick={() => route.reportError("Quillomere is locked. Open it and enter your passphrase.")}>
            Lock
          </Button>
          <p data-testid="shown">{route.error?.message ?? "none"}</p>
        </>
      );
    }
    render(<Locked />);
    await user.click(screen.getByRole("button", { name: "Lock" }));
    expect(screen.getByTestId("shown")).toHaveTextContent("none");
  });

  it("draws the back button, the wide and filling variants", async () => {
    const onBack = vi.fn();
    const user = userEvent.setup();
    render(
      <Dialog open title="Pick" onClose={() => {}} wide fills onBack={onBack}>
        body
      </Dialog>,
    );
    const dialog = screen.getByRole("dialog", { name: "Pick" });
    expect(dialog).toHaveClass("dialog", "dialog--wide");
    expect(dialog.querySelector(".dialog__body.dialog__body--fills")).toHaveTextContent("body");
    await user.click(screen.getByRole("button", { name: "Back" }));
    expect(onBack).toHaveBeenCalled();
  });
});
