import { act, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { listenAsked, listenChanged, listenIdle, listenProgress, listenSettled, useChangeCount, useChanged } from "./events";
import { listen } from "./platform/bridge";
import { fakeCore } from "./testing/fakeCore";
import type { AskEvent, ChangeTopic, QueueProgress } from "./types";

// The real channel, watched: how many subscriptions were asked for, and one
// that can be made to fail.
vi.mock("./platform/bridge", async (importOriginal) => {
  const real = await importOriginal<typeof import("./platform/bridge")>();
  return { ...real, listen: vi.fn(real.listen) };
});

afterEach(() => {
  vi.mocked(listen).mockClear();
  delete window.webkit;
});

describe("listenChanged", () => {
  it("fires once per event that names any subscribed topic", async () => {
    const core = fakeCore();
    let fired = 0;
    const stop = await listenChanged(["files", "documents"], () => fired++);
    core.emit("data://changed", ["files", "documents"]);
    core.emit("data://changed", ["sharing", "lock"]);
    core.emit("data://changed", ["lock", "files", "documents", "accounts", "reminders", "sharing"]);
    stop();
    core.emit("data://changed", ["files"]);
    expect(fired).toBe(2);
  });

  it("gives back an operation that does nothing when it cannot subscribe", async () => {
    vi.mocked(listen).mockRejectedValueOnce(new Error("no channel"));
    const stop = await listenChanged(["files"], () => {});
    expect(stop).toBeTypeOf("function");
    expect(() => stop()).not.toThrow();
  });
});

describe("the queue's and the AI's events", () => {
  it("hand each payload to its subscriber", async () => {
    const core = fakeCore();
    const progress: QueueProgress = { path: "a.pdf", remaining: 2, filed: null, error: "could not read a.pdf: bad" };
    const asked: AskEvent = {
      id: "q1",
      ai: "Claude",
      program: null,
      wants: "your monthly summaries",
      within: "every account, all dates",
      deadline_ms: 1_780_000_000_000,
    };
    const seen: unknown[] = [];
    const stops = await Promise.all([
      listenProgress((p) => seen.push(["progress", p])),
      listenIdle((...values: unknown[]) => seen.push(["idle", values.length])),
      listenAsked((e) => seen.push(["asked", e])),
      listenSettled((id) => seen.push(["settled", id])),
    ]);
    core.emit("documents://progress", progress);
    core.emit("documents://idle", null);
    core.emit("sharing://asked", asked);
    core.emit("sharing://settled", "q1");
    stops.forEach((stop) => stop());
    core.emit("sharing://settled", "q2");
    expect(seen).toEqual([
      ["progress", progress],
      ["idle", 0],
      ["asked", asked],
      ["settled", "q1"],
    ]);
  });
});

function Counter({ topics, onFire }: { topics: ChangeTopic[]; onFire?: () => void }) {
  const count = useChangeCount(topics);
  useChanged(topics, onFire ?? (() => {}));
  return <output>{count}</output>;
}

describe("useChanged and useChangeCount", () => {
  it("count the events for the topics and call the latest action", async () => {
    const core = fakeCore();
    const first = vi.fn();
    const latest = vi.fn();
    const view = render(<Counter topics={["files", "documents"]} onFire={first} />);
    await act(async () => {});
    view.rerender(<Counter topics={["documents", "files"]} onFire={latest} />);
    await act(async () => {});
    act(() => core.emit("data://changed", ["documents"]));
    act(() => core.emit("data://changed", ["reminders"]));
    expect(view.container.textContent).toBe("1");
    expect(first).not.toHaveBeenCalled();
    expect(latest).toHaveBeenCalledTimes(1);
    // The same topics in another order, and a new action, kept both subscriptions.
    expect(listen).toHaveBeenCalledTimes(2);
    view.unmount();
  });

  it("replace the subscription when the topics change", async () => {
    const core = fakeCore();
    const view = render(<Counter topics={["files"]} />);
    await act(async () => {});
    view.rerender(<Counter topics={["reminders"]} />);
    await act(async () => {});
    act(() => core.emit("data://changed", ["files"]));
    expect(view.container.textContent).toBe("0");
    act(() => core.emit("data://changed", ["reminders"]));
    expect(view.container.textContent).toBe("1");
    view.unmount();
  });

  it("leave nothing behind when the component goes before the subscription is confirmed", async () => {
    const core = fakeCore();
    const action = vi.fn();
    const view = render(<Counter topics={["files"]} onFire={action} />);
    view.unmount();
    await act(async () => {});
    core.emit("data://changed", ["files"]);
    expect(listen).toHaveBeenCalledTimes(2);
    expect(action).not.toHaveBeenCalled();
  });
});
