import { afterEach, expect, it } from "vitest";
import { chooseToOpen, chooseToSave } from "./dialogs";
import { fakeCore } from "./testing/fakeCore";

afterEach(() => {
  delete window.webkit;
});

const backupFilters = [{ name: "Backups", extensions: ["backup"] }];

it.each([
  {
    what: "several files",
    options: { multiple: true, title: "Attach to the transaction", filters: [{ name: "PDF or image", extensions: ["pdf", "png", "jpg", "jpeg"] }] },
    chosen: ["/home/a/r1.pdf", "/home/a/r2.png"],
  },
  {
    what: "a folder",
    options: { directory: true, multiple: false, title: "Choose where to put your export", defaultPath: "/home/a" },
    chosen: "/home/a/out",
  },
  { what: "nothing", options: { title: "Choose a backup to check", multiple: false, directory: false, filters: backupFilters }, chosen: null },
])("chooseToOpen passes its options unchanged and answers $what", async ({ options, chosen }) => {
  const before = structuredClone(options);
  const core = fakeCore({ "plugin:dialog|open": () => chosen });
  await expect(chooseToOpen(options)).resolves.toEqual(chosen);
  expect(core.calls).toEqual([{ cmd: "plugin:dialog|open", args: { options: before } }]);
  expect(options).toEqual(before);
});

it("chooseToSave answers the chosen path", async () => {
  const options = { title: "Save a backup of everything", defaultPath: "/home/a/Quillomere.backup", filters: backupFilters };
  const core = fakeCore({ "plugin:dialog|save": () => "/media/usb/Quillomere.backup" });
  await expect(chooseToSave(options)).resolves.toBe("/media/usb/Quillomere.backup");
  expect(core.calls).toEqual([{ cmd: "plugin:dialog|save", args: { options } }]);
});

it("a failing dialog rejects with the platform's value", async () => {
  fakeCore({});
  await expect(chooseToSave({})).rejects.toBe("Command plugin:dialog|save not found");
});
