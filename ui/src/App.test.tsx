import { render, waitFor } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { App } from "./App";
import { commandNames, send } from "./commands";

afterEach(() => {
  delete window.webkit;
});

it("shows the opening frame and asks for the library choice and the vault", async () => {
  const postMessage = vi.fn(async (m: unknown) => {
    const { cmd } = m as { cmd: string };
    if (cmd === "library_first_run") return { ok: true, value: { chosen: false, proposed: "/home/a/Documents/Quillomere", cloud_provider: null } };
    return { ok: true, value: { protected: false, unlocked: true, waiting: null } };
  });
  window.webkit = { messageHandlers: { quill: { postMessage } } };
  const { container } = render(<App />);
  expect(container.querySelector("div.opening")).not.toBeNull();
  await waitFor(() => expect(container.querySelector("div.opening[data-ready=true]")).not.toBeNull());
  const called = postMessage.mock.calls.map(([m]) => (m as { cmd: string }).cmd);
  expect(called).toContain("library_first_run");
  expect(called).toContain("vault_state");
});

it("knows the 111 commands and sends absent optional values as null", async () => {
  expect(commandNames).toHaveLength(111);
  const postMessage = vi.fn(async () => ({ ok: true, value: null }));
  window.webkit = { messageHandlers: { quill: { postMessage } } };
  await send("reminders_create", { title: "Pay rent", dueAt: "2026-07-01", documentId: null });
  expect(postMessage).toHaveBeenCalledWith({
    cmd: "reminders_create",
    args: { title: "Pay rent", dueAt: "2026-07-01", documentId: null },
  });
});
