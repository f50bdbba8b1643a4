import { render, waitFor } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { App } from "./App";
import { fakeCore } from "./testing/fakeCore";

afterEach(() => {
  delete window.webkit;
});

it("shows the opening frame and asks for the library choice and the vault", async () => {
  const core = fakeCore({
    library_first_run: () => ({ chosen: false, proposed: "/home/a/Documents/Quillomere", cloud_provider: null }),
    vault_state: () => ({ protected: false, unlocked: true, waiting: null }),
  });
  const { container } = render(<App />);
  expect(container.querySelector("div.opening")).not.toBeNull();
  await waitFor(() => expect(container.querySelector("div.opening[data-ready=true]")).not.toBeNull());
  expect(core.calls).toEqual(
    expect.arrayContaining([
      { cmd: "library_first_run", args: {} },
      { cmd: "vault_state", args: {} },
    ]),
  );
});
