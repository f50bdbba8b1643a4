// A stand-in for the core at the window's channel, for tests: it records every
// call as the core would receive it (after the JSON trip, so a value left
// undefined is missing, as it would be) and answers by command name with the
// envelope's text, as the window does. A name
// with no answer is refused as the platform refuses an unknown command. Events
// reach the page through the same receiver the window calls.

/** Raw bytes to answer with, as `attachments_preview` does. */
export class BytesAnswer {
  constructor(readonly bytes: Uint8Array) {}
}

/** One answer: the reply; throwing (a sentence) rejects the call with it. */
export type FakeAnswer = (args: Record<string, unknown>) => unknown;

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown>;
}

export interface FakeCore {
  calls: FakeCall[];
  /** Sends one event to the page with its payload as JSON. */
  emit(event: string, payload: unknown): void;
}

function base64(bytes: Uint8Array): string {
  let raw = "";
  for (const b of bytes) raw += String.fromCharCode(b);
  return btoa(raw);
}

/** Installs the fake channel; remove it with `delete window.webkit`. */
export function fakeCore(answers: Record<string, FakeAnswer | undefined> = {}): FakeCore {
  const calls: FakeCall[] = [];
  const postMessage = async (message: unknown) => {
    const { cmd, args } = JSON.parse(JSON.stringify(message)) as FakeCall;
    calls.push({ cmd, args });
    const answer = answers[cmd];
    if (!answer) return JSON.stringify({ ok: false, error: `Command ${cmd} not found`, code: "not_found" });
    let reply: unknown;
    try {
      reply = await answer(args);
    } catch (error) {
      return JSON.stringify({ ok: false, error, code: "failed" });
    }
    if (reply instanceof BytesAnswer) return JSON.stringify({ ok: true, bytes: base64(reply.bytes) });
    return JSON.stringify({ ok: true, value: reply === undefined ? null : reply });
  };
  window.webkit = { messageHandlers: { quill: { postMessage } } };
  return {
    calls,
    emit: (event, payload) => window.__quill_receive?.(event, JSON.stringify(payload)),
  };
}
