import { describe, expect, it } from "vitest";
import { finishing, saveAll, whileUnwritten } from "./ending";

/** A promise and the means to settle it. */
function held<T = void>() {
  let resolve: (value: T) => void = () => {};
  let reject: (error: unknown) => void = () => {};
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

const settled = async (promise: Promise<unknown>) => {
  let done = false;
  void promise.then(() => (done = true));
  await new Promise((r) => setTimeout(r, 10));
  return done;
};

describe("saveAll", () => {
  it("is what the window calls", () => {
    expect(window.__quill_save_all).toBe(saveAll);
  });

  it("answers at once when nothing is unwritten", async () => {
    expect(await settled(saveAll())).toBe(true);
  });

  it("waits for every registered writer and every write under way, and for writes they begin", async () => {
    const writer = held();
    const underWay = held();
    const begun = held();
    const end = whileUnwritten(() => {
      finishing(begun.promise);
      return writer.promise;
    });
    finishing(underWay.promise);
    const asked = saveAll();
    writer.resolve();
    underWay.resolve();
    expect(await settled(asked)).toBe(false);
    begun.resolve();
    expect(await settled(asked)).toBe(true);
    end();
  });

  it("never rejects, whatever a writer does", async () => {
    const failing = held();
    const endThrowing = whileUnwritten(() => {
      throw new Error("no room");
    });
    const endFailing = whileUnwritten(() => failing.promise);
    const asked = saveAll();
    failing.reject("No space left on the disk.");
    await expect(asked).resolves.toBeUndefined();
    endThrowing();
    endFailing();
  });

  it("asks no writer that was let go", async () => {
    let asked = 0;
    const end = whileUnwritten(async () => {
      asked += 1;
    });
    await saveAll();
    end();
    await saveAll();
    expect(asked).toBe(1);
  });
});
