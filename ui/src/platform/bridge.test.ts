import { afterEach, describe, expect, it, vi } from "vitest";
import { invoke, listen, onDragDropEvent, open, receive, unheldAnswer, unreadAnswer } from "./bridge";

function channel(reply: (message: unknown) => unknown) {
  const postMessage = vi.fn(async (message: unknown) => reply(message));
  window.webkit = { messageHandlers: { quill: { postMessage } } };
  return postMessage;
}

afterEach(() => {
  delete window.webkit;
  vi.unstubAllGlobals();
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

  it("fetches a large envelope from the path the window left it under", async () => {
    channel(() => JSON.stringify({ ok: true, fetch: "/reply/one" }));
    const big = { rows: Array.from({ length: 3 }, (_, i) => ({ id: String(i), text: "café €" })) };
    const fetched = vi.fn(async () => new Response(JSON.stringify({ ok: true, value: big })));
    vi.stubGlobal("fetch", fetched);
    await expect(invoke("ledger_list")).resolves.toEqual(big);
    expect(fetched).toHaveBeenCalledWith("/reply/one", { cache: "no-store" });
  });

  it("turns a fetched table back into its records, keys in order", async () => {
    channel(() => JSON.stringify({ ok: true, fetch: "/reply/table" }));
    const table = { keys: ["id", "amount", "tags", "none"], rows: [["a", 1, ["x"], null], ["b", -2, [], null]] };
    vi.stubGlobal("fetch", async () => new Response(JSON.stringify({ ok: true, table })));
    const rows = await invoke<Record<string, unknown>[]>("ledger_list");
    expect(rows).toEqual([
      { id: "a", amount: 1, tags: ["x"], none: null },
      { id: "b", amount: -2, tags: [], none: null },
    ]);
    expect(JSON.stringify(rows[1])).toBe('{"id":"b","amount":-2,"tags":[],"none":null}');
  });

  it("gives every record its own value of a column written once per value", async () => {
    channel(() => JSON.stringify({ ok: true, fetch: "/reply/shared" }));
    const table = {
      keys: ["id", "relative", "tags", "verified"],
      shared: [null, ["a.pdf", "b.pdf"], null, [false, null]],
      rows: [
        ["x", 1, [], 0],
        ["y", 0, ["t"], 1],
        ["z", 1, [], 0],
      ],
    };
    vi.stubGlobal("fetch", async () => new Response(JSON.stringify({ ok: true, table })));
    const rows = await invoke<Record<string, unknown>[]>("ledger_list");
    expect(rows).toEqual([
      { id: "x", relative: "b.pdf", tags: [], verified: false },
      { id: "y", relative: "a.pdf", tags: ["t"], verified: null },
      { id: "z", relative: "b.pdf", tags: [], verified: false },
    ]);
    expect(JSON.stringify(rows[1])).toBe('{"id":"y","relative":"a.pdf","tags":["t"],"verified":null}');
  });

  it("names the answer it holds, and keeps the records of the rows the window says it holds", async () => {
    const tables = [
      { keys: ["id", "n"], rows: [["a", 1], ["b", 2], ["c", 3]], id: 7 },
      { keys: ["id", "n"], rows: [2, ["d", 4], 0], id: 8, held: 7 },
    ];
    const post = channel(() => JSON.stringify({ ok: true, fetch: "/reply/next" }));
    vi.stubGlobal("fetch", async () => new Response(JSON.stringify({ ok: true, table: tables.shift() })));
    const first = await invoke<Record<string, unknown>[]>("held_list");
    // What the caller does with its list is no business of the next answer.
    first.reverse();
    const second = await invoke<Record<string, unknown>[]>("held_list");
    expect(post).toHaveBeenNthCalledWith(1, { cmd: "held_list", args: {} });
    expect(post).toHaveBeenNthCalledWith(2, { cmd: "held_list", args: {}, held: 7 });
    expect(second).toEqual([
      { id: "c", n: 3 },
      { id: "d", n: 4 },
      { id: "a", n: 1 },
    ]);
    expect(second[0]).toBe(first[0]);
    expect(second[2]).toBe(first[2]);
  });

  it("asks again holding nothing when the rows named are of an answer it does not hold", async () => {
    const tables = [
      { keys: ["id"], rows: [0, ["b"]], id: 3, held: 2 },
      { keys: ["id"], rows: [["a"], ["b"]], id: 4 },
    ];
    const post = channel(() => JSON.stringify({ ok: true, fetch: "/reply/again" }));
    vi.stubGlobal("fetch", async () => new Response(JSON.stringify({ ok: true, table: tables.shift() })));
    await expect(invoke("gone_list")).resolves.toEqual([{ id: "a" }, { id: "b" }]);
    expect(post).toHaveBeenCalledTimes(2);
    expect(post).toHaveBeenLastCalledWith({ cmd: "gone_list", args: {} });
  });

  it("asks again only once, then fails, when every answer names rows it does not hold", async () => {
    const post = channel(() => JSON.stringify({ ok: true, fetch: "/reply/never" }));
    vi.stubGlobal(
      "fetch",
      async () => new Response(JSON.stringify({ ok: true, table: { keys: ["id"], rows: [0], id: 5, held: 4 } })),
    );
    await expect(invoke("never_list")).rejects.toBe(unheldAnswer);
    expect(post).toHaveBeenCalledTimes(2);
    expect(post).toHaveBeenLastCalledWith({ cmd: "never_list", args: {} });
  });

  it("freezes the records it keeps, so no view changes one another holds", async () => {
    const tables = [
      { keys: ["id", "tags", "nested"], rows: [["a", ["x"], { deep: [1] }]], id: 11 },
      { keys: ["id", "tags", "nested"], rows: [0], id: 12, held: 11 },
    ];
    channel(() => JSON.stringify({ ok: true, fetch: "/reply/frozen" }));
    vi.stubGlobal("fetch", async () => new Response(JSON.stringify({ ok: true, table: tables.shift() })));
    const first = await invoke<{ id: string; tags: string[]; nested: { deep: number[] } }[]>("frozen_list");
    expect(() => {
      first[0].id = "changed";
    }).toThrow(TypeError);
    expect(() => first[0].tags.push("y")).toThrow(TypeError);
    expect(() => first[0].nested.deep.push(2)).toThrow(TypeError);
    const second = await invoke<typeof first>("frozen_list");
    expect(second[0]).toBe(first[0]);
    expect(second).toEqual([{ id: "a", tags: ["x"], nested: { deep: [1] } }]);
    // The list itself is the caller's own.
    second.push(first[0]);
    expect(second).toHaveLength(2);
  });

  it("rejects with the core's sentence from a fetched envelope", async () => {
    channel(() => JSON.stringify({ ok: true, fetch: "/reply/two" }));
    vi.stubGlobal("fetch", async () => new Response(JSON.stringify({ ok: false, error: "database is busy", code: "busy" })));
    await expect(invoke("ledger_list")).rejects.toBe("database is busy");
  });

  it.each([
    ["a refused request", async () => Promise.reject(new TypeError("Load failed"))],
    ["an answer that is not there", async () => new Response("", { status: 404 })],
  ])("rejects with the platform's sentence on %s", async (_case, answer) => {
    channel(() => JSON.stringify({ ok: true, fetch: "/reply/gone" }));
    vi.stubGlobal("fetch", answer);
    await expect(invoke("ledger_list")).rejects.toBe(unreadAnswer);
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
