import { describe, expect, it } from "vitest";
import { errorText, listenChanged } from "./events";
import { receive } from "./platform/bridge";

describe("listenChanged", () => {
  it("fires once for an event naming several subscribed topics", async () => {
    let fired = 0;
    const stop = await listenChanged(["files", "documents"], () => fired++);
    receive("data://changed", '["files","documents"]');
    receive("data://changed", '["sharing"]');
    stop();
    expect(fired).toBe(1);
  });
});

describe("errorText", () => {
  it("keeps a text and converts anything else", () => {
    expect(errorText("that category is no longer there")).toBe("that category is no longer there");
    expect(errorText(5)).toBe("5");
  });
});
