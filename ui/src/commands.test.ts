import { afterEach, describe, expect, it } from "vitest";
import { api, commandNames } from "./commands";
import { errorText, LOCKED_SENTENCE } from "./sentences";
import { invoke } from "./platform/bridge";
import { BytesAnswer, fakeCore } from "./testing/fakeCore";
import type { Grant } from "./types";

afterEach(() => {
  delete window.webkit;
});

const grant: Grant = {
  tier: "alias",
  all_accounts: false,
  account_ids: ["a1", "a2"],
  window: { count: 3, unit: "month" },
  duration: "days_7",
  expires_at: "2026-07-08T10:00:00Z",
  status: "in_effect",
  share_categories: true,
};

// Each operation with plain values, and the one call the core must receive.
const cases: { call: () => Promise<unknown>; cmd: string; args: Record<string, unknown> }[] = [
  { call: () => api.db_info(), cmd: "db_info", args: {} },
  { call: () => api.activity_recent(), cmd: "activity_recent", args: { limit: null } },
  { call: () => api.autostart_set(true), cmd: "autostart_set", args: { enabled: true } },
  {
    call: () => api.vault_change_passphrase("old words", "new words"),
    cmd: "vault_change_passphrase",
    args: { old: "old words", new: "new words" },
  },
  {
    call: () => api.vault_reset_passphrase("ABCDE-FGHJK", "new words"),
    cmd: "vault_reset_passphrase",
    args: { recovery: "ABCDE-FGHJK", new: "new words" },
  },
  { call: () => api.library_set_root("/home/a/Library"), cmd: "library_set_root", args: { newRoot: "/home/a/Library" } },
  { call: () => api.library_rename("notes/a.md", "b"), cmd: "library_rename", args: { relative: "notes/a.md", newStem: "b" } },
  { call: () => api.library_write_copy("notes/a.md", "# A\n"), cmd: "library_write_copy", args: { relative: "notes/a.md", contents: "# A\n" } },
  {
    call: () => api.library_import_file("/tmp/a.pdf"),
    cmd: "library_import_file",
    args: { source: "/tmp/a.pdf", onConflict: null, allowDuplicate: false },
  },
  {
    call: () => api.library_import_file("/tmp/a.pdf", "keep_both", true),
    cmd: "library_import_file",
    args: { source: "/tmp/a.pdf", onConflict: "keep_both", allowDuplicate: true },
  },
  {
    call: () => api.library_trash_delete("1700000000000__a.pdf"),
    cmd: "library_trash_delete",
    args: { trashId: "1700000000000__a.pdf", keepFigures: false },
  },
  {
    call: () => api.library_trash_delete("1700000000000__a.pdf", true),
    cmd: "library_trash_delete",
    args: { trashId: "1700000000000__a.pdf", keepFigures: true },
  },
  { call: () => api.documents_search(null), cmd: "documents_search", args: { query: null } },
  {
    call: () => api.reminders_create("Pay rent", "2026-07-01"),
    cmd: "reminders_create",
    args: { title: "Pay rent", dueAt: "2026-07-01", documentId: null },
  },
  {
    call: () => api.reminders_create("Pay rent", "2026-07-01", "d1"),
    cmd: "reminders_create",
    args: { title: "Pay rent", dueAt: "2026-07-01", documentId: "d1" },
  },
  {
    call: () => api.documents_set_account("2026/may.pdf", null),
    cmd: "documents_set_account",
    args: { relative: "2026/may.pdf", accountId: null },
  },
  {
    call: () =>
      api.documents_edit_row("2026/may.pdf", 4, {
        occurredOn: "2026-05-02",
        description: null,
        amount: 450,
        direction: "out",
      }),
    cmd: "documents_edit_row",
    args: { relative: "2026/may.pdf", position: 4, occurredOn: "2026-05-02", description: null, amount: 450, direction: "out" },
  },
  {
    call: () => api.accounts_update("a1", "Current", null, "1234", "MYR"),
    cmd: "accounts_update",
    args: { id: "a1", label: "Current", bank: null, accountNumber: "1234", currency: "MYR" },
  },
  {
    call: () => api.attachments_link(["r/a.png"], ["t1", "t2"]),
    cmd: "attachments_link",
    args: { relatives: ["r/a.png"], transactionIds: ["t1", "t2"] },
  },
  {
    call: () => api.rules_file(["t1"], null, "coffee", []),
    cmd: "rules_file",
    args: { filing: ["t1"], categoryId: null, phrase: "coffee", following: [] },
  },
  {
    call: () => api.contacts_share(["ACME SDN BHD"], null, null, ["ACME"]),
    cmd: "contacts_share",
    args: { descriptions: ["ACME SDN BHD"], contact: null, phrase: null, following: ["ACME"] },
  },
  { call: () => api.sharing_history("c1"), cmd: "sharing_history", args: { clientId: "c1", limit: null } },
  {
    call: () => api.sharing_set_grant("c1", grant),
    cmd: "sharing_set_grant",
    args: {
      clientId: "c1",
      tier: "alias",
      allAccounts: false,
      accountIds: ["a1", "a2"],
      window: { count: 3, unit: "month" },
      duration: "days_7",
      shareCategories: true,
    },
  },
  {
    call: () => api.backup_make("/media/usb/q.backup", "correct horse", false),
    cmd: "backup_make",
    args: { destination: "/media/usb/q.backup", secret: "correct horse", recovery: false },
  },
  {
    call: () => api.export_data("/home/a/out", { transactions: true, statements: false, activity: true, disclosures: false }),
    cmd: "export_data",
    args: { folder: "/home/a/out", choices: { transactions: true, statements: false, activity: true, disclosures: false } },
  },
];

describe("operations", () => {
  it.each(cases.map((c) => [c.cmd, c] as const))("%s sends its argument object", async (_name, c) => {
    const core = fakeCore({ [c.cmd]: () => null });
    await c.call();
    expect(core.calls).toEqual([{ cmd: c.cmd, args: c.args }]);
  });

  it("each of the 117 sends its own command's name and nothing else", async () => {
    expect(commandNames).toHaveLength(117);
    const core = fakeCore(Object.fromEntries(commandNames.map((name) => [name, () => null])));
    for (const name of commandNames) {
      const operation = api[name] as (...values: unknown[]) => Promise<unknown>;
      await operation("x", "x", "x", "x", "x", "x", "x");
    }
    expect(core.calls.map((c) => c.cmd)).toEqual(commandNames);
  });

  it("hands the reply on as it came", async () => {
    const reply = { protected: true, unlocked: false, waiting: 4 };
    fakeCore({ vault_state: () => reply });
    await expect(api.vault_state()).resolves.toEqual(reply);
  });

  it("gives the raw bytes of a preview", async () => {
    const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x00, 0xff]);
    const core = fakeCore({ attachments_preview: () => new BytesAnswer(png) });
    const bytes = await api.attachments_preview("receipts/a.png");
    expect(bytes).toBeInstanceOf(Uint8Array);
    expect([...bytes]).toEqual([...png]);
    expect(core.calls).toEqual([{ cmd: "attachments_preview", args: { relative: "receipts/a.png" } }]);
  });

  it.each([
    { cmd: "reminders_complete", sentence: "that reminder no longer exists", call: () => api.reminders_complete("r1") },
    { cmd: "documents_list", sentence: LOCKED_SENTENCE, call: () => api.documents_list() },
  ])("rejects $cmd with the core's plain sentence", async ({ cmd, sentence, call }) => {
    fakeCore({
      [cmd]: () => {
        throw sentence;
      },
    });
    const error = await call().then(
      () => "resolved",
      (e: unknown) => e,
    );
    expect(error).toBe(sentence);
    expect(errorText(error)).toBe(sentence);
  });

  it("lets a command the core lacks fail with the platform's error", async () => {
    const core = fakeCore({});
    await expect(invoke("library_forget_root")).rejects.toBe("Command library_forget_root not found");
    expect(core.calls).toEqual([{ cmd: "library_forget_root", args: {} }]);
  });
});
