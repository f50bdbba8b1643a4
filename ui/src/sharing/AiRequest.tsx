// The consent question: when an AI asks for something its grant lets through
// only with a yes, the core sends sharing://asked and holds the AI's request
// until the person answers, the wait runs out, or a newer question replaces
// it. This dialog shows the latest question with a countdown to the core's
// deadline and sends the one answer back; sharing://settled closes it. A
// page loaded while a question is open (a reload, or the page's process
// ended and came back) asks the core for it once and shows it the same way.
//
//   no question --asked, or found open at load--> shown --answer--> answering --reply--> no question
//        ^                  |  ^--asked (replaces, from any state)--'
//        '----settled-------'
//
// (1) At most one answer leaves this window per question: `pendingId` holds
//     the id not yet answered, and Escape after a button sends nothing.
// (2) A yes is never given by a click or key meant for what was under the
//     dialog: it opens with the focus on "Don't allow", and both Allow
//     buttons stay disabled, and are drawn and announced so, for ARM_MS after
//     a question appears; a click then is visibly one on a button not ready.
// (3) The 250 ms redraw runs only while a question is shown.
// (4) The AI's and the program's names are drawn as text, never as markup,
//     and break anywhere, as a program may name itself without a space.
import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../commands";
import type { ReportError } from "../errors";
import { listenAsked, listenSettled } from "../events";
import { Button, Dialog } from "../primitives";
import { useEventListener } from "../stores/latest";
import type { Answer, AskEvent } from "../types";

/** How often the countdown is redrawn. */
export const TICK_MS = 250;
/**
 * How long after a question appears its Allow buttons stay disabled:
 * longer than a double click's second press or a key held over from typing,
 * short enough that a deliberate yes is not noticed as delayed.
 */
export const ARM_MS = 500;

/** Whole seconds left until the deadline, rounded up, never below 0. */
export function secondsLeft(deadlineMs: number, nowMs: number): number {
  return Math.max(0, Math.ceil((deadlineMs - nowMs) / 1000));
}

export function AiRequest({ onError }: { onError: ReportError }) {
  const [question, setQuestion] = useState<AskEvent | null>(null);
  const [nowMs, setNowMs] = useState(() => Date.now());
  const [answering, setAnswering] = useState(false);
  // One more for every question that arrives: a new question gets a dialog of
  // its own, shown afresh even when Escape closed the one before it while its
  // answer was still on its way.
  const [arrivals, setArrivals] = useState(0);
  // The arrival whose Allow buttons take clicks; the ref answers clicks at once.
  const [armedFor, setArmedFor] = useState(-1);
  const armed = useRef(false);
  const pendingId = useRef<string | null>(null);
  const refuse = useRef<HTMLButtonElement>(null);

  // Every id seen so far, asked or settled: the question found open at load
  // is shown only when no event has told of it, or of a later one, first.
  const heard = useRef(new Set<string>());
  const show = useCallback((asked: AskEvent) => {
    heard.current.add(asked.id);
    pendingId.current = asked.id;
    armed.current = false;
    setQuestion(asked);
    setArrivals((n) => n + 1);
    setNowMs(Date.now());
  }, []);
  useEventListener(listenAsked, show);
  useEventListener(
    listenSettled,
    useCallback((id: string) => {
      heard.current.add(id);
      if (pendingId.current === id) pendingId.current = null;
      setQuestion((shown) => (shown !== null && shown.id === id ? null : shown));
    }, []),
  );
  useEffect(() => {
    let live = true;
    api.sharing_open_question().then(
      (open) => {
        if (live && open !== null && heard.current.size === 0) show(open);
      },
      // Nothing to show then: the question closes at its deadline, as unanswered.
      () => {},
    );
    return () => {
      live = false;
    };
  }, [show]);

  useEffect(() => {
    if (question === null) return;
    const timer = setInterval(() => setNowMs(Date.now()), TICK_MS);
    return () => clearInterval(timer);
  }, [question]);

  const shown = question !== null;
  useEffect(() => {
    if (!shown) return;
    const timer = setTimeout(() => {
      armed.current = true;
      setArmedFor(arrivals);
    }, ARM_MS);
    return () => clearTimeout(timer);
  }, [shown, arrivals]);

  // The dialog's own effect has shown it by now (a child's effects run first).
  useEffect(() => {
    if (question !== null) refuse.current?.focus();
  }, [question]);

  const answer = async (id: string, choice: Answer) => {
    if (pendingId.current !== id) return;
    if (choice !== "no" && !armed.current) return;
    pendingId.current = null;
    setAnswering(true);
    try {
      await api.sharing_answer(id, choice);
    } catch (error) {
      onError(error);
    }
    setAnswering(false);
    setQuestion((shown) => (shown !== null && shown.id === id ? null : shown));
  };

  const ask = question;
  const who = ask && (ask.program ? `${ask.ai}, from ${ask.program}` : ask.ai);
  const left = ask ? secondsLeft(ask.deadline_ms, nowMs) : 0;
  const allowReady = armedFor === arrivals;
  return (
    <Dialog
      key={arrivals}
      open={ask !== null}
      title={ask ? <span className="sharing__wrap">{`${ask.ai} wants ${ask.wants}`}</span> : ""}
      onClose={() => {
        if (ask !== null && pendingId.current === ask.id) void answer(ask.id, "no");
      }}
      actions={
        ask && (
          <>
            <Button ref={refuse} disabled={answering} onClick={() => void answer(ask.id, "no")}>
              Don't allow
            </Button>
            <Button variant="secondary" disabled={answering || !allowReady} onClick={() => void answer(ask.id, "for_this_session")}>
              Allow for this session
            </Button>
            <Button variant="primary" disabled={answering || !allowReady} onClick={() => void answer(ask.id, "once")}>
              Allow once
            </Button>
          </>
        )
      }
    >
      {ask && (
        <>
          <p className="sharing__wrap">
            {who} is asking through Quillomere. Within what you set on Sharing: {ask.within}.
          </p>
          <p className="dialog__aside sharing__wrap" aria-live="polite">
            {left > 0 ? `${ask.ai} stops waiting in ${left}s.` : "Closing…"}
          </p>
        </>
      )}
    </Dialog>
  );
}
