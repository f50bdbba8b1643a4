import { expect, it } from "vitest";
import { errorText } from "./sentences";

it.each([
  ["that category is no longer there", "that category is no longer there"],
  [5, "5"],
  [null, "null"],
  [new Error("the window's command channel is not available"), "Error: the window's command channel is not available"],
])("errorText of %o is %j", (error, text) => {
  expect(errorText(error)).toBe(text);
});
