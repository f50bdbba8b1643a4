import { afterEach, describe, expect, it, vi } from "vitest";
import { invoke, listen, onDragDropEvent, open, receive } from "./bridge";

function channel(reply: (message: unknown) => unknown) {
  const postMessage = vi.fn(async (message: unknown) => reply(message));
  window.webkit = { messageHandlers: { quill: { postMessage } } };
  return postMessage;
}

afterEach(() => {
  delete window.webkit;
});

describe("invoke", () => {
  it("sends the name and arguments and resolves with the value", async () => {
    const post = channel(() => ({ ok: true, value: { version: "0.6.0" } }));
    await expect(invoke("app_about")).resolves.toEqual({ version: "0.6.0" });
    expect(post).toHaveBeenCalledWith({ cmd: "app_about", args: {} });
  });

  it("rejects with the core's sentence as a plain string", async () => {
    channel(() => ({ ok: false, error: "database is busy" }));
    await expect(invoke("db_info")).rejects.toBe("database is busy");
  });

  it("reads an envelope sent as JSON text", async () => {
    channel(() => JSON.stringify({ ok: true, value: [1, 2] }));
    await expect(invoke("x")).resolves.toEqual([1, 2]);
  });

  it("turns raw bytes into a Uint8Array", async () => {
    channel(() => ({ ok: true, bytes: btoa("\x00\x01\xff") }));
    const bytes = await invoke<Uint8Array>("attachments_preview", { relative: "a.png" });
    expect(bytes).toBeInstanceOf(Uint8Array);
    expect([...bytes]).toEqual([0, 1, 255]);
  });

  it("rejects when the channel is missing", async () => {
    await expect(invoke("app_about")).rejects.toBeInstanceOf(Error);
  });
});

describe("events", () => {
  it("delivers payloads to listeners until they stop", async () => {
    const seen: unknown[] = [];
    const stop = await listen("data://changed", (p) => seen.push(p));
    window.__quill_receive!("data://changed", '["files"]');
    stop();
    receive("data://changed", '["lock"]');
    expect(seen).toEqual([["files"]]);
  });

  it("maps the window's drag events", async () => {
    const seen: unknown[] = [];
    const stop = await onDragDropEvent((e) => seen.push(e));
    receive("quill://drag-enter", JSON.stringify({ paths: ["/tmp/a.pdf"], position: { x: 1, y: 2 } }));
    receive("quill://drag-over", JSON.stringify({ position: { x: 3, y: 4 } }));
    receive("quill://drag-drop", JSON.stringify({ paths: ["/tmp/a.pdf"], position: { x: 3, y: 4 } }));
    receive("quill://drag-leave", "null");
    stop();
    expect(seen).toEqual([
      { type: "enter", paths: ["/tmp/a.pdf"], position: { x: 1, y: 2 } },
      { type: "over", position: { x: 3, y: 4 } },
      { type: "drop", paths: ["/tmp/a.pdf"], position: { x: 3, y: 4 } },
      { type: "leave" },
    ]);
  });
});

describe("dialogs", () => {
  it("passes the options unchanged", async () => {
    const post = channel(() => ({ ok: true, value: ["/a", "/b"] }));
    const options = { multiple: true, title: "Add to your library" };
    await expect(open(options)).resolves.toEqual(["/a", "/b"]);
    expect(post).toHaveBeenCalledWith({ cmd: "plugin:dialog|open", args: { options } });
    expect(options).toEqual({ multiple: true, title: "Add to your library" });
  });
});
