import { act, render } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { fakeCore } from "../testing/fakeCore";
import { useIdleTouch } from "./useIdleTouch";

function Probe({ active }: { active: boolean }) {
  useIdleTouch(active);
  return null;
}

afterEach(() => vi.useRealTimers());

it("touches once on activation, not again within 20 seconds, then on the next activity", async () => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date(2026, 0, 1, 9, 0, 0));
  const core = fakeCore({ idle_touch: () => null });
  const touches = () => core.calls.filter((c) => c.cmd === "idle_touch").length;
  const { rerender } = render(<Probe active />);
  await act(async () => {});
  expect(touches()).toBe(1);

  vi.setSystemTime(new Date(2026, 0, 1, 9, 0, 19));
  for (const type of ["keydown", "pointerdown", "wheel"]) window.dispatchEvent(new Event(type));
  await act(async () => {});
  expect(touches()).toBe(1);

  vi.setSystemTime(new Date(2026, 0, 1, 9, 0, 21));
  window.dispatchEvent(new Event("keydown"));
  await act(async () => {});
  expect(touches()).toBe(2);

  // Locked and unlocked again: a fresh activation touches at once.
  rerender(<Probe active={false} />);
  window.dispatchEvent(new Event("keydown"));
  rerender(<Probe active />);
  await act(async () => {});
  expect(touches()).toBe(3);
});
