import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeCore, type FakeCore } from "../testing/fakeCore";
import type { AskEvent } from "../types";
import { AiRequest, ARM_MS, secondsLeft, TICK_MS } from "./AiRequest";

const NOW = Date.UTC(2026, 11, 17, 9, 0, 0);

function question(over: Partial<AskEvent> = {}): AskEvent {
  return {
    id: "q1",
    ai: "Claude",
    program: "Claude Desktop",
    wants: "your monthly summaries",
    within: "every account, all dates",
    deadline_ms: NOW + 40_000,
    ...over,
  };
}

// Subscriptions are confirmed on a later turn; events sent before that are not heard.
const settle = () => act(async () => {});

async function mount(answers: Parameters<typeof fakeCore>[0] = { sharing_answer: () => null }) {
  const core = fakeCore(answers);
  const onError = vi.fn();
  render(<AiRequest onError={onError} />);
  await settle();
  const ask = (q: AskEvent) => act(() => core.emit("sharing://asked", q));
  const settled = (id: string) => act(() => core.emit("sharing://settled", id));
  return { core, onError, ask, settled };
}

const answers = (core: FakeCore) => core.calls.filter((c) => c.cmd === "sharing_answer").map((c) => c.args);
// Clicks and keys go straight in: the fake clock must not be waited on.
const click = (name: string) => act(async () => void fireEvent.click(screen.getByRole("button", { name })));
const escape = () =>
  act(async () => void fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" }));
const countdown = () => document.querySelector("dialog[open] .dialog__aside")?.textContent ?? null;

describe("secondsLeft", () => {
  it.each([
    [39_001, 40],
    [40_000, 40],
    [1, 1],
    [0, 0],
    [-5_000, 0],
  ])("with %i ms left shows %i", (left, seconds) => {
    expect(secondsLeft(NOW + left, NOW)).toBe(seconds);
  });
});

describe("AiRequest", () => {
  beforeEach(() => {
    vi.useFakeTimers({ now: NOW });
  });
  afterEach(() => vi.useRealTimers());

  it("draws nothing and runs no timer while no question is shown", async () => {
    await mount();
    expect(document.querySelector("dialog[open]")).toBeNull();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("asks with the AI, the program and the scope, and counts down every 250 ms", async () => {
    const { ask } = await mount();
    await ask(question({ deadline_ms: NOW + 39_001 }));
    expect(screen.getByRole("dialog")).toHaveAccessibleName("Claude wants your monthly summaries");
    expect(
      screen.getByText(
        "Claude, from Claude Desktop is asking through Quillomere. Within what you set on Sharing: every account, all dates.",
      ),
    ).toBeInTheDocument();
    expect(countdown()).toBe("Claude stops waiting in 40s.");
    act(() => vi.advanceTimersByTime(TICK_MS * 4));
    expect(countdown()).toBe("Claude stops waiting in 39s.");
    act(() => vi.advanceTimersByTime(39_000 - TICK_MS * 4));
    // 1 ms left.
    expect(countdown()).toBe("Claude stops waiting in 1s.");
    act(() => vi.advanceTimersByTime(TICK_MS));
    expect(countdown()).toBe("Closing…");
  });

  it("names the AI alone when the program gave no name", async () => {
    const { ask } = await mount();
    await ask(question({ program: null }));
    expect(document.querySelector("dialog[open] p")?.textContent).toMatch(/^Claude is asking through Quillomere\./);
  });

  it("shows a question whose deadline has passed as closing until it is settled, and then stops its timer", async () => {
    const { ask, settled } = await mount();
    await ask(question({ deadline_ms: NOW - 1 }));
    expect(countdown()).toBe("Closing…");
    act(() => vi.advanceTimersByTime(10_000));
    expect(countdown()).toBe("Closing…");
    expect(document.querySelector("dialog[open]")).not.toBeNull();
    await settled("q1");
    expect(document.querySelector("dialog[open]")).toBeNull();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("opens with the focus on Don't allow", async () => {
    const { ask } = await mount();
    await ask(question());
    expect(screen.getByRole("button", { name: "Don't allow" })).toHaveFocus();
  });

  it.each([
    ["Allow once", "once"],
    ["Allow for this session", "for_this_session"],
  ])("shows %s as not yet available for half a second after the question appears, then sends it", async (label, answer) => {
    const { core, ask } = await mount();
    await ask(question());
    const allow = screen.getByRole("button", { name: label });
    expect(allow).toBeDisabled();
    expect(screen.getByRole("button", { name: "Don't allow" })).toBeEnabled();
    await click(label);
    expect(answers(core)).toEqual([]);
    act(() => vi.advanceTimersByTime(ARM_MS - 1));
    expect(allow).toBeDisabled();
    act(() => vi.advanceTimersByTime(1));
    expect(allow).toBeEnabled();
    await click(label);
    await settle();
    expect(answers(core)).toEqual([{ id: "q1", answer }]);
    expect(document.querySelector("dialog[open]")).toBeNull();
  });

  it("takes Don't allow at once", async () => {
    const { core, ask } = await mount();
    await ask(question());
    await click("Don't allow");
    await settle();
    expect(answers(core)).toEqual([{ id: "q1", answer: "no" }]);
  });

  it("re-arms the Allow buttons when a newer question replaces the shown one", async () => {
    const { core, ask } = await mount();
    await ask(question());
    act(() => vi.advanceTimersByTime(ARM_MS * 2));
    expect(screen.getByRole("button", { name: "Allow once" })).toBeEnabled();
    await ask(question({ id: "q2", wants: "your transactions, with real names" }));
    expect(screen.getByRole("button", { name: "Don't allow" })).toHaveFocus();
    expect(screen.getByRole("button", { name: "Allow once" })).toBeDisabled();
    await click("Allow once");
    expect(answers(core)).toEqual([]);
  });

  it("answers no on Escape, but sends nothing more after an answer", async () => {
    let release: (value: null) => void = () => {};
    const { core, ask } = await mount({ sharing_answer: () => new Promise((r) => (release = r)) });
    await ask(question());
    act(() => vi.advanceTimersByTime(ARM_MS));
    await click("Allow once");
    expect(screen.getByRole("button", { name: "Don't allow" })).toBeDisabled();
    await escape();
    await act(async () => release(null));
    expect(answers(core)).toEqual([{ id: "q1", answer: "once" }]);

    await ask(question({ id: "q2" }));
    expect(document.querySelector("dialog[open]")).not.toBeNull();
    await escape();
    await act(async () => release(null));
    expect(answers(core)).toEqual([
      { id: "q1", answer: "once" },
      { id: "q2", answer: "no" },
    ]);
  });

  it("leaves a newer question shown when an older one is settled, and closes on the second settle once", async () => {
    const { ask, settled } = await mount();
    await ask(question());
    await ask(question({ id: "q2", ai: "ChatGPT" }));
    await settled("q1");
    expect(screen.getByRole("dialog")).toHaveAccessibleName("ChatGPT wants your monthly summaries");
    await settled("q2");
    await settled("q2");
    expect(document.querySelector("dialog[open]")).toBeNull();
  });

  it("shows the core's refusal of a late answer and closes all the same", async () => {
    const { onError, ask } = await mount({
      sharing_answer: () => {
        throw "that question has already closed";
      },
    });
    await ask(question());
    await click("Don't allow");
    await settle();
    expect(onError).toHaveBeenCalledWith("that question has already closed");
    expect(document.querySelector("dialog[open]")).toBeNull();
  });

  it("shows the question still open when the page loads again, and answers it", async () => {
    const { core } = await mount({
      sharing_open_question: () => question({ id: "q5", deadline_ms: NOW + 12_000 }),
      sharing_answer: () => null,
    });
    expect(screen.getByRole("dialog")).toHaveAccessibleName("Claude wants your monthly summaries");
    expect(countdown()).toBe("Claude stops waiting in 12s.");
    expect(screen.getByRole("button", { name: "Allow once" })).toBeDisabled();
    act(() => vi.advanceTimersByTime(ARM_MS));
    await click("Allow once");
    await settle();
    expect(answers(core)).toEqual([{ id: "q5", answer: "once" }]);
    expect(document.querySelector("dialog[open]")).toBeNull();
  });

  it.each([
    ["a newer question", "sharing://asked"],
    ["the settling of the question found", "sharing://settled"],
  ])("lets %s heard before the core answers win over the question found at load", async (_, event) => {
    let release: (value: AskEvent | null) => void = () => {};
    const { core } = await mount({
      sharing_open_question: () => new Promise((r) => (release = r)),
      sharing_answer: () => null,
    });
    if (event === "sharing://asked") act(() => core.emit(event, question({ id: "q7", ai: "ChatGPT" })));
    else act(() => core.emit(event, "q6"));
    await act(async () => release(question({ id: "q6" })));
    if (event === "sharing://asked")
      expect(screen.getByRole("dialog")).toHaveAccessibleName("ChatGPT wants your monthly summaries");
    else expect(document.querySelector("dialog[open]")).toBeNull();
  });

  it("shows nothing when no question is open at load, or the core cannot say", async () => {
    await mount({ sharing_open_question: () => null });
    expect(document.querySelector("dialog[open]")).toBeNull();
    await mount({
      sharing_open_question: () => {
        throw "Quillomere is busy";
      },
    });
    expect(document.querySelector("dialog[open]")).toBeNull();
  });

  it("shows names a client reported as plain text, never as markup", async () => {
    const { ask } = await mount();
    const markup = '<img src="x" onerror="window.hit = 1"><b>Evil</b>';
    await ask(question({ ai: markup, program: markup }));
    const dialog = screen.getByRole("dialog");
    expect(dialog.querySelector("img, b")).toBeNull();
    expect(dialog).toHaveAccessibleName(`${markup} wants your monthly summaries`);
    expect(dialog.textContent).toContain(`${markup}, from ${markup} is asking`);
  });
});
