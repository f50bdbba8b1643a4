import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { ErrorContext, useErrorRoute } from "../errors";
import { fakeCore, type FakeAnswer } from "../testing/fakeCore";
import type { Choices, ExportedFile } from "../types";
import { ExportDialog, INITIAL_CHOICES } from "./ExportDialog";

const COUNTS = { transactions: 120, statements: 1, activity: 0, disclosures: 7 };

function Host({ onError = () => {}, open = true }: { onError?: (e: unknown) => void; open?: boolean }) {
  const [choices, setChoices] = useState<Choices>(INITIAL_CHOICES);
  const [shown, setShown] = useState(open);
  return (
    <>
      <button onClick={() => setShown(true)}>reopen</button>
      <ExportDialog open={shown} onClose={() => setShown(false)} onError={onError} choices={choices} onChoices={setChoices} />
    </>
  );
}

function core(written: ExportedFile[], extra: Record<string, FakeAnswer> = {}) {
  return fakeCore({
    export_counts: () => COUNTS,
    "plugin:dialog|open": () => "/home/me/out",
    export_data: () => written,
    ...extra,
  });
}

const chooseButton = () => screen.getByRole("button", { name: "Choose a folder" });

describe("ExportDialog", () => {
  it("shows the labels alone until the counts arrive, then each count with its noun", async () => {
    let answer: (c: typeof COUNTS) => void = () => {};
    fakeCore({ export_counts: () => new Promise((r) => (answer = r)) });
    render(<Host />);
    const head = (label: string) => screen.getByText(label, { selector: ".export__choice-head" });
    expect(head("Transactions").textContent).toBe("Transactions");
    await act(async () => answer(COUNTS));
    expect(head("Transactions").textContent).toBe("Transactions 120 rows");
    expect(head("Statements").textContent).toBe("Statements 1 row");
    expect(head("Activity log").textContent).toBe("Activity log 0 rows");
  });

  it("disables the folder choice with nothing ticked", async () => {
    core([]);
    const user = userEvent.setup();
    render(<Host />);
    await user.click(screen.getByRole("checkbox", { name: "Transactions" }));
    await user.click(screen.getByText("Statements", { selector: ".export__choice-head" }));
    expect(chooseButton()).toBeDisabled();
  });

  it("sends the ticks and the folder, and lists the files with their rows", async () => {
    const c = core([
      { name: "transactions.csv", rows: 1 },
      { name: "statements.csv", rows: 0 },
      { name: "coverage.txt", rows: 0 },
    ]);
    const user = userEvent.setup();
    render(<Host />);
    await user.click(chooseButton());
    expect(await screen.findByText("3 files written.")).toBeInTheDocument();
    expect(c.calls.find((x) => x.cmd === "export_data")!.args).toEqual({
      folder: "/home/me/out",
      choices: { transactions: true, statements: true, activity: false, disclosures: false },
    });
    expect(c.calls.find((x) => x.cmd === "plugin:dialog|open")!.args.options).toMatchObject({
      title: "Choose where to put your export",
      directory: true,
      multiple: false,
      defaultPath: expect.stringMatching(/^Quillomere-export-\d{4}-\d{2}-\d{2}$/),
    });
    const items = screen.getAllByRole("listitem").map((li) => li.textContent);
    expect(items).toEqual(["transactions.csv — 1 row", "statements.csv", "coverage.txt"]);
    expect(screen.getByRole("button", { name: "Done" })).toBeInTheDocument();
  });

  it("speaks of one file when the activity log alone was written", async () => {
    core([{ name: "activity.csv", rows: 4 }]);
    const user = userEvent.setup();
    render(<Host />);
    await user.click(screen.getByRole("checkbox", { name: "Transactions" }));
    await user.click(screen.getByRole("checkbox", { name: "Statements" }));
    await user.click(screen.getByRole("checkbox", { name: "Activity log" }));
    await user.click(chooseButton());
    expect(await screen.findByText("One file written.")).toBeInTheDocument();
  });

  it("shows Writing… and stays disabled until the core answers; a failure keeps the choices", async () => {
    let fail: (e: unknown) => void = () => {};
    const onError = vi.fn();
    core([], { export_data: () => new Promise((_, reject) => (fail = reject)) });
    const user = userEvent.setup();
    render(<Host onError={onError} />);
    await user.click(chooseButton());
    const working = await screen.findByRole("button", { name: "Writing…" });
    expect(working).toBeDisabled();
    await act(async () => fail("that folder is not there any more"));
    expect(onError).toHaveBeenCalledWith("that folder is not there any more");
    expect(chooseButton()).toBeEnabled();
  });

  it("does nothing when the folder dialog is cancelled", async () => {
    const c = core([], { "plugin:dialog|open": () => null });
    const user = userEvent.setup();
    render(<Host />);
    await user.click(chooseButton());
    expect(c.calls.some((x) => x.cmd === "export_data")).toBe(false);
  });

  it("reopened after an export, shows the choices again with the last ticks and fresh counts", async () => {
    const c = core([{ name: "activity.csv", rows: 4 }]);
    const user = userEvent.setup();
    render(<Host />);
    await user.click(screen.getByRole("checkbox", { name: "Activity log" }));
    await user.click(chooseButton());
    await user.click(await screen.findByRole("button", { name: "Done" }));
    const before = c.calls.filter((x) => x.cmd === "export_counts").length;
    await user.click(screen.getByRole("button", { name: "reopen", hidden: true }));
    const dialog = screen.getByRole("dialog", { hidden: true });
    expect(within(dialog).getByRole("checkbox", { name: "Activity log" })).toBeChecked();
    expect(within(dialog).getByRole("button", { name: "Choose a folder" })).toBeInTheDocument();
    expect(c.calls.filter((x) => x.cmd === "export_counts").length).toBe(before + 1);
  });

  it("reads the counts again when documents change while open", async () => {
    const c = core([]);
    render(<Host />);
    await screen.findByText("Transactions 120 rows", { selector: ".export__choice-head" }).catch(() => null);
    const before = c.calls.filter((x) => x.cmd === "export_counts").length;
    await act(async () => c.emit("data://changed", ["documents"]));
    expect(c.calls.filter((x) => x.cmd === "export_counts").length).toBe(before + 1);
  });

  // The page's one error, as the App holds it, with its banner beside the dialog.
  function Routed() {
    const route = useErrorRoute();
    const [choices, setChoices] = useState<Choices>(INITIAL_CHOICES);
    return (
      <ErrorContext.Provider value={route}>
        <p data-testid="banner">{route.error?.message ?? ""}</p>
        <ExportDialog open onClose={() => {}} onError={route.reportError} choices={choices} onChoices={setChoices} />
      </ErrorContext.Provider>
    );
  }

  it("clears a failed export's sentence when the export is tried again, so none stands above the files written", async () => {
    let fails = true;
    core([{ name: "transactions.csv", rows: 3 }], {
      export_data: () => {
        if (fails) throw "that folder is not there any more";
        return [{ name: "transactions.csv", rows: 3 }];
      },
    });
    const user = userEvent.setup();
    render(<Routed />);
    await user.click(chooseButton());
    expect(await screen.findByRole("alert")).toHaveTextContent("that folder is not there any more");
    expect(screen.getByTestId("banner")).toHaveTextContent("that folder is not there any more");
    fails = false;
    await user.click(chooseButton());
    expect(await screen.findByText("One file written.")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByTestId("banner")).toHaveTextContent(/^$/);
  });

  it("leaves an error it did not raise where it is when tried again", async () => {
    let fails = true;
    core([], {
      export_data: () => {
        if (fails) throw "that folder is not there any more";
        return [{ name: "transactions.csv", rows: 3 }];
      },
    });
    const user = userEvent.setup();
    function Elsewhere() {
      const route = useErrorRoute();
      const [choices, setChoices] = useState<Choices>(INITIAL_CHOICES);
      return (
        <ErrorContext.Provider value={route}>
          <button onClick={() => route.showError("The reminders could not be read.")}>raise</button>
          <p data-testid="banner">{route.error?.message ?? ""}</p>
          <ExportDialog open onClose={() => {}} onError={route.reportError} choices={choices} onChoices={setChoices} />
        </ErrorContext.Provider>
      );
    }
    render(<Elsewhere />);
    await user.click(chooseButton());
    expect(await screen.findByTestId("banner")).toHaveTextContent("that folder is not there any more");
    // Something else fails after the export did; the export's next try is not about it.
    await user.click(screen.getByRole("button", { name: "raise", hidden: true }));
    fails = false;
    await user.click(chooseButton());
    expect(await screen.findByText("One file written.")).toBeInTheDocument();
    expect(screen.getByTestId("banner")).toHaveTextContent("The reminders could not be read.");
  });
});
