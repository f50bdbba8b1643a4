import { act, fireEvent, render, renderHook, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { dayText, localDay, timeText } from "../formats";
import { fakeCore } from "../testing/fakeCore";
import type { Reminder } from "../types";
import { dueText, isDueBeforeTomorrow, isOverdue, isReadyToAnnounce, onEveryMinute, parseDue } from "./due";
import { RemindersScreen } from "./RemindersScreen";
import { useReminders } from "./useReminders";

afterEach(() => vi.useRealTimers());

function reminder(over: Partial<Reminder> = {}): Reminder {
  return { id: "r1", document_id: null, title: "Pay rent", due_at: "2026-06-30", done_at: null, fired_at: null, ...over };
}

// 30 June 2026, 10:15 local time.
const NOW = new Date(2026, 5, 30, 10, 15);

describe("due texts", () => {
  it.each<[string, string, boolean, boolean, boolean]>([
    // due text, case, before tomorrow, overdue, ready to announce
    ["2026-06-30", "all day today", true, false, true],
    [" 2026-06-30 ", "all day today with blanks around", true, false, true],
    ["2026-06-29", "all day yesterday", true, true, true],
    ["2026-07-01", "all day tomorrow", false, false, false],
    ["2026-06-30T14:30", "later today", true, false, false],
    ["2026-06-30T10:15", "this very minute", true, false, true],
    ["2026-06-30T10:14", "a minute ago", true, true, true],
    ["2026-06-30T23:59", "today at 23:59", true, false, false],
    ["2026-07-01T00:00", "tomorrow at 00:00", false, false, false],
    ["2026-05-30T09:00", "a month overdue", true, true, true],
    ["30/06/2026", "another form", false, false, false],
    ["2026-02-31", "a day the calendar lacks", false, false, false],
    ["2026-06-30T25:00", "an hour the clock lacks", false, false, false],
  ])("%s (%s)", (dueAt, _, beforeTomorrow, overdue, ready) => {
    expect(isDueBeforeTomorrow(dueAt, NOW)).toBe(beforeTomorrow);
    expect(isOverdue(dueAt, NOW)).toBe(overdue);
    expect(isReadyToAnnounce(reminder({ due_at: dueAt }), NOW)).toBe(ready);
  });

  it("never announces a fired or done reminder", () => {
    expect(isReadyToAnnounce(reminder({ fired_at: "2026-06-30T00:00:01Z" }), NOW)).toBe(false);
    expect(isReadyToAnnounce(reminder({ done_at: "2026-06-30T00:00:01Z" }), NOW)).toBe(false);
  });

  it("writes the day, and the time when there is one; another form as stored", () => {
    expect(dueText("2026-06-30", NOW)).toBe("Today");
    expect(dueText("2026-06-29T08:05", NOW)).toBe(`Yesterday · ${timeText(new Date(2026, 5, 29, 8, 5))}`);
    expect(dueText("2026-07-04", NOW)).toBe(dayText(new Date(2026, 6, 4), NOW));
    expect(dueText("next Tuesday", NOW)).toBe("next Tuesday");
    expect(parseDue("2026-06-30T14:30")).toEqual(new Date(2026, 5, 30, 14, 30));
  });

  it("onEveryMinute calls at each minute boundary of the clock", async () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 5, 30, 10, 15, 40, 500));
    const action = vi.fn();
    const stop = onEveryMinute(action);
    await vi.advanceTimersByTimeAsync(19_499);
    expect(action).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(action).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(action).toHaveBeenCalledTimes(2);
    stop();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(action).toHaveBeenCalledTimes(2);
  });
});

/** A core that keeps reminders as the real one does: announcing marks one fired, once. */
function reminderCore(list: Reminder[]) {
  const rows = list.map((r) => ({ ...r }));
  return fakeCore({
    reminders_list: () => rows.filter((r) => !r.done_at),
    reminders_announce: ({ id }) => {
      const r = rows.find((x) => x.id === id);
      if (!r || r.fired_at) return false;
      r.fired_at = "2026-06-30T10:15:00Z";
      return true;
    },
    reminders_complete: ({ id }) => {
      const r = rows.find((x) => x.id === id);
      if (!r) throw "that reminder no longer exists";
      r.done_at = "now";
      return null;
    },
    reminders_remove: () => null,
    reminders_create: ({ title, dueAt }) => {
      const r = reminder({ id: `r${rows.length + 1}`, title: String(title), due_at: String(dueAt) });
      rows.push(r);
      return r;
    },
  });
}

const announced = (core: ReturnType<typeof fakeCore>) =>
  core.calls.filter((c) => c.cmd === "reminders_announce").map((c) => c.args.id);

describe("useReminders", () => {
  it("announces due ones once, all-day at the day's start and timed at their minute", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    vi.setSystemTime(new Date(2026, 5, 30, 14, 29, 30));
    const core = reminderCore([
      reminder({ id: "all-day", due_at: "2026-06-30" }),
      reminder({ id: "timed", due_at: "2026-06-30T14:30" }),
      reminder({ id: "tomorrow", due_at: "2026-07-01" }),
      reminder({ id: "odd", due_at: "soon" }),
    ]);
    const { result } = renderHook(() => useReminders(() => {}));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(result.current.reminders).toHaveLength(4);
    expect(announced(core)).toEqual(["all-day"]);
    // The minute boundary at 14:30 brings the timed one; the list read after it announces nothing again.
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(announced(core)).toEqual(["all-day", "timed"]);
    await act(() => vi.advanceTimersByTimeAsync(5 * 60_000));
    core.emit("data://changed", ["reminders"]);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(announced(core)).toEqual(["all-day", "timed"]);
  });

  it("takes a completed reminder off at once and puts it back when the core refuses", async () => {
    let answer: () => void = () => {};
    const core = fakeCore({
      reminders_list: () => [reminder({ due_at: "2999-01-01" })],
      reminders_complete: () =>
        new Promise((_, reject) => (answer = () => reject("that reminder no longer exists"))),
    });
    const onError = vi.fn();
    const { result } = renderHook(() => useReminders(onError));
    await waitFor(() => expect(result.current.reminders).toHaveLength(1));
    act(() => void result.current.complete("r1"));
    expect(result.current.reminders).toHaveLength(0);
    await act(async () => answer());
    expect(onError).toHaveBeenCalledWith("that reminder no longer exists");
    await waitFor(() => expect(result.current.reminders).toHaveLength(1));
    expect(core.calls.filter((c) => c.cmd === "reminders_list")).toHaveLength(2);
  });
});

describe("RemindersScreen", () => {
  function Screen() {
    const store = useReminders(() => {});
    return <RemindersScreen {...store} />;
  }

  it("sets a timed and an all-day reminder, marks one done and deletes one after asking", async () => {
    const core = reminderCore([]);
    const user = userEvent.setup();
    render(<Screen />);
    expect(await screen.findByText("Nothing due")).toBeInTheDocument();

    await user.click(screen.getAllByRole("button", { name: "New reminder" })[0]);
    const add = screen.getByRole("button", { name: "Add reminder" });
    expect(add).toBeDisabled();
    expect(screen.getByLabelText("When")).toHaveValue(localDay());
    expect(screen.getByLabelText("Time")).toHaveValue("09:00");
    await user.type(screen.getByLabelText("What"), "Renew car insurance");
    fireEvent.change(screen.getByLabelText("When"), { target: { value: "2999-03-01" } });
    fireEvent.change(screen.getByLabelText("Time"), { target: { value: "14:30" } });
    await user.click(add);
    await screen.findByText("Renew car insurance");

    await user.click(screen.getAllByRole("button", { name: "New reminder" })[0]);
    expect(screen.getByLabelText("What")).toHaveValue("");
    await user.type(screen.getByLabelText("What"), "File taxes");
    fireEvent.change(screen.getByLabelText("When"), { target: { value: "2999-04-01" } });
    await user.click(screen.getByRole("checkbox", { name: "All day" }));
    expect(screen.queryByLabelText("Time")).toBeNull();
    await user.click(screen.getByRole("button", { name: "Add reminder" }));
    await screen.findByText("File taxes");
    expect(core.calls.filter((c) => c.cmd === "reminders_create").map((c) => c.args)).toEqual([
      { title: "Renew car insurance", dueAt: "2999-03-01T14:30", documentId: null },
      { title: "File taxes", dueAt: "2999-04-01", documentId: null },
    ]);

    const [first] = screen.getAllByRole("button", { name: "Done" });
    await user.click(first);
    await waitFor(() => expect(screen.queryByText("Renew car insurance")).toBeNull());
    await user.click(screen.getByRole("button", { name: "Delete" }));
    expect(screen.getByRole("heading", { name: "Delete this reminder?" })).toBeInTheDocument();
    const dialog = screen.getByRole("dialog");
    await user.click(dialog.querySelector(".button--danger")!);
    await waitFor(() => expect(screen.queryByText("File taxes")).toBeNull());
    expect(core.calls.filter((c) => c.cmd === "reminders_remove").map((c) => c.args)).toEqual([{ id: "r2" }]);
  });

  it("marks an overdue reminder and keeps the dialog open with what was typed when the core refuses", async () => {
    fakeCore({
      reminders_list: () => [reminder({ due_at: "2020-01-01" })],
      reminders_create: () => {
        throw "give the reminder a due date";
      },
    });
    const user = userEvent.setup();
    render(<Screen />);
    expect(await screen.findByText("Overdue")).toHaveClass("badge__text");
    await user.click(screen.getByRole("button", { name: "New reminder" }));
    await user.type(screen.getByLabelText("What"), "Call the bank");
    await user.click(screen.getByRole("button", { name: "Add reminder" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Add reminder" })).toBeEnabled());
    expect(screen.getByLabelText("What")).toHaveValue("Call the bank");
    expect(screen.getByRole("heading", { name: "New reminder" })).toBeInTheDocument();
  });

  it("shows the start-up switch as the core answers and its refusal under it", async () => {
    fakeCore({
      reminders_list: () => [],
      autostart_state: () => false,
      autostart_set: () => {
        throw "The autostart entry could not be written.";
      },
    });
    const user = userEvent.setup();
    render(<Screen />);
    const box = await screen.findByRole("checkbox", { name: "Allow reminders to show when starting your device" });
    expect(box).not.toBeChecked();
    await user.click(box);
    expect(await screen.findByText("The autostart entry could not be written.")).toBeInTheDocument();
    expect(box).not.toBeChecked();
  });
});
