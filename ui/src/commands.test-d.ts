// Type-level checks of the command map, run by `tsc --noEmit` (npm test). A
// renamed command, a wrong argument key or type, or a reply field renamed or
// retyped makes this file fail to compile. The sample replies are written the
// way the core writes them (every field present, absent values as null), so a
// field the core sends and the record lacks, or the other way round, fails too.
import { describe, expectTypeOf, it } from "vitest";
import { api, send, type Args, type Commands, type Reply } from "./commands";
import type * as T from "./types";

// Built but never called: only the compiler looks at these calls.
function calls() {
  void send("library_rename", { relative: "notes/a.md", newStem: "b" });
  void send("reminders_create", { title: "Pay rent", dueAt: "2026-07-01", documentId: null });
  void send("library_import_file", { source: "/tmp/a.pdf", onConflict: null, allowDuplicate: false });
  void send("documents_edit_row", {
    relative: "a.pdf",
    position: 3,
    occurredOn: null,
    description: "Coffee",
    amount: 450,
    direction: "out",
  });
  void send("sharing_set_grant", {
    clientId: "c1",
    tier: "alias",
    allAccounts: false,
    accountIds: ["a1"],
    window: { count: 3, unit: "month" },
    duration: "days_7",
    shareCategories: true,
  });
  void send("db_info", {});

  // @ts-expect-error the key is camelCase
  void send("library_rename", { relative: "notes/a.md", new_stem: "b" });
  // @ts-expect-error an optional value is sent as null, never left out
  void send("reminders_create", { title: "Pay rent", dueAt: "2026-07-01" });
  // @ts-expect-error not one of the conflict choices
  void send("library_import_file", { source: "/tmp/a.pdf", onConflict: "overwrite", allowDuplicate: false });
  // @ts-expect-error amounts are whole cents, not texts
  void send("documents_edit_row", { relative: "a.pdf", position: 3, occurredOn: null, description: null, amount: "4.50", direction: "out" });
  // @ts-expect-error a direction is "in" or "out"
  void send("documents_edit_row", { relative: "a.pdf", position: 3, occurredOn: null, description: null, amount: 450, direction: "debit" });
  // @ts-expect-error the grant's fields go out under camelCase keys
  void send("sharing_set_grant", { clientId: "c1", tier: "alias", all_accounts: true, accountIds: [], window: null, duration: "ask", shareCategories: false });
  // @ts-expect-error a window unit is day, week or month
  void send("sharing_set_grant", { clientId: "c1", tier: "alias", allAccounts: true, accountIds: [], window: { count: 1, unit: "year" }, duration: "ask", shareCategories: false });
  // @ts-expect-error a command without arguments takes an empty object
  void send("db_info", { verbose: true });
  // @ts-expect-error no such command
  void send("documents_lists", {});
}

// The operations, likewise: plain values in the command's argument order.
function operations(grant: T.Grant) {
  void api.library_rename("notes/a.md", "b");
  void api.reminders_create("Pay rent", "2026-07-01");
  void api.library_import_file("/tmp/a.pdf");
  void api.sharing_set_grant("c1", grant);
  void api.documents_edit_row("a.pdf", 3, { occurredOn: null, description: "Coffee", amount: 450, direction: "out" });

  // @ts-expect-error the new stem is not optional
  void api.library_rename("notes/a.md");
  // @ts-expect-error no such operation
  void api.documents_lists();
  // @ts-expect-error the grant is passed as read, with snake_case fields
  void api.sharing_set_grant("c1", { ...grant, all_accounts: undefined, allAccounts: true });
  // @ts-expect-error not one of the conflict choices
  void api.library_import_file("/tmp/a.pdf", "overwrite");
  // @ts-expect-error a command without arguments takes no values
  void api.db_info(true);
}

describe("the command map", () => {
  it("types the calls", () => {
    expectTypeOf(calls).toBeFunction();
    expectTypeOf(operations).toBeFunction();
    expectTypeOf(api.library_rename).parameters.toEqualTypeOf<[relative: string, newStem: string]>();
    expectTypeOf(api.attachments_preview).returns.resolves.toEqualTypeOf<Uint8Array>();
    expectTypeOf(api.sharing_set_grant).returns.resolves.toEqualTypeOf<T.AiClient>();
    expectTypeOf<Args<"activity_recent">>().toEqualTypeOf<{ limit: number | null }>();
    expectTypeOf<Args<"documents_set_type">["docType"]>().toEqualTypeOf<T.DocTypeKey>();
    expectTypeOf(send<"attachments_preview">).returns.resolves.toEqualTypeOf<Uint8Array>();
    expectTypeOf(send<"documents_detail">).returns.resolves.toEqualTypeOf<T.DocumentDetail | null>();
  });

  it("types the replies field by field", () => {
    expectTypeOf<Reply<"documents_list">>().toEqualTypeOf<T.DocumentRow[]>();
    expectTypeOf<T.DocumentRow["doc_date"]>().toEqualTypeOf<string | null>();
    expectTypeOf<T.DocumentRow["duplicate_of"]>().toEqualTypeOf<{ path: string; proven: boolean } | null>();
    expectTypeOf<Reply<"ledger_list">[number]["amount"]>().toEqualTypeOf<number>();
    expectTypeOf<Reply<"ledger_list">[number]["direction"]>().toEqualTypeOf<"in" | "out">();
    expectTypeOf<Reply<"sharing_clients">[number]["grant"]["status"]>().toEqualTypeOf<
      "asks_each_time" | "in_effect" | "ended_on_close" | "expired"
    >();
    expectTypeOf<Reply<"vault_judge">>().toEqualTypeOf<string | null>();
    expectTypeOf<Reply<"library_trash_empty">>().toEqualTypeOf<number>();

    const row = {} as Reply<"documents_list">[number];
    // @ts-expect-error reply fields are snake_case
    void row.docDate;
    const outcome = {} as Reply<"library_import_file">;
    // @ts-expect-error only a duplicate names the existing file
    void outcome.existing;
    if (outcome.status === "duplicate") expectTypeOf(outcome.existing).toEqualTypeOf<string>();
  });

  it("matches what the core writes", () => {
    const filed = {
      id: "d1",
      path: "2026/may.pdf",
      doc_type: "bank_statement",
      verified: true,
      is_scan: false,
      is_locked: false,
      transactions: 12,
      problems: [],
    } satisfies T.FiledDocument;
    const samples = {
      db_info: { path: "/data/quillomere.db", schema_version: 9, documents: 3 },
      vault_state: { protected: true, unlocked: false, waiting: null, notice: "a readable copy is still here" },
      idle_setting: { minutes: 15 },
      updates_check: { state: "available", version: "0.7.0", notes: null },
      activity_recent: [{ id: "a1", at: "2026-05-01 10:00:00", action: "import", target: "a.pdf", detail: null }],
      library_first_run: {
        chosen: false,
        proposed: "/home/a/Documents/Quillomere",
        cloud_provider: null,
        missing: false,
        records: false,
        holds_none: false,
      },
      library_root: { path: "/home/a/Documents/Quillomere", cloud_provider: "Nextcloud" },
      library_list_files: [
        { path: "a.pdf", name: "a.pdf", size: 10, modified: 1, added: null, file_deleted_at: null, missing: false },
      ],
      library_import_file: { status: "duplicate", name: "a.pdf", existing: "old/a.pdf" },
      library_trash_list: [{ id: "1700000000000__a.pdf", original_name: "a.pdf" }],
      document_types: [{ doc_type: "note", label: "Notes", blurb: "Written by you, here.", readable: false }],
      documents_search: {
        transactions: {
          items: [
            {
              relative: "a.pdf",
              document_id: "d1",
              doc_date: null,
              verified: false,
              account_label: null,
              currency: null,
              occurred_on: "2026-05-02",
              description: "COFFEE",
              amount: 450,
              direction: "out",
            },
          ],
          total: 1,
        },
        documents: { items: [{ relative: "b.pdf", kind: "unsorted", doc_date: null }], total: 1 },
        notes: { items: [{ relative: "n.md", line: null }], total: 1 },
        ran: true,
      },
      documents_list: [
        {
          id: "d1",
          path: "a.pdf",
          doc_type: "bank_statement",
          doc_date: "2026-05-31",
          account_number: null,
          account_id: null,
          account_label: null,
          currency: null,
          closing_balance: "10.00",
          verified: false,
          review: "unchecked",
          transactions: 2,
          file_deleted_at: null,
          duplicate_of: { path: "b.pdf", proven: false },
          same_date_as: null,
          links: 0,
          checked_day_by_day: false,
          reading: null,
        },
      ],
      documents_detail: {
        id: "d1",
        path: "a.pdf",
        doc_type: "bank_statement",
        doc_date: null,
        account_number: null,
        account_id: null,
        account_label: null,
        currency: null,
        account_mismatch: false,
        verified: false,
        review: null,
        adds_up: null,
        checked_day_by_day: false,
        reading: null,
        closing_balance: null,
        total_debits: null,
        total_credits: null,
        opening_balance: null,
        previous_closing: null,
        follows_previous: null,
        checks: "{}",
        movements: [
          {
            position: 0,
            amount: 450,
            direction: "out",
            balance_after: -450,
            occurred_on: null,
            description: null,
            shared_as: null,
          },
        ],
        text: null,
      },
      documents_account_suggestion: { account_number: null },
      documents_unlock: filed,
      queue_status: { remaining: 0, running: false },
      reminders_create: {
        id: "r1",
        document_id: null,
        title: "Pay rent",
        due_at: "2026-07-01",
        done_at: null,
        fired_at: null,
      },
      money_context: {
        transactions: [
          {
            document_id: "d1",
            account_id: "a1",
            account_label: "Current",
            currency: "MYR",
            doc_date: "2026-05-31",
            occurred_on: null,
            amount_cents: 450,
            direction: "in",
            balance_after_cents: 450,
            position: 0,
            description: null,
            confirmed: false,
            category: null,
          },
        ],
        accounts: 1,
        excluded_documents: 0,
      },
      connect_targets: [
        {
          key: "chatgpt",
          name: "ChatGPT",
          config_path: "/home/a/.codex/config.toml",
          installed: true,
          added: false,
          command: "/usr/bin/quillomere",
          note: null,
          ai: "ChatGPT",
        },
      ],
    } satisfies { [K in keyof Commands]?: Reply<K> };
    expectTypeOf(samples).toBeObject();

    const progress = { path: "a.pdf", remaining: 0, filed: null, error: "could not read a.pdf: bad" };
    expectTypeOf(progress).toExtend<T.QueueProgress>();
    expectTypeOf({ ...progress, filed, error: null }).toExtend<T.QueueProgress>();
  });
});
