// The history merge's statements; see restore_merge.h.
#include "backup/restore_merge.h"

#include <set>

#include "backup/restore_carry.h"
#include "backup/restore_plan.h"
#include "base/clock.h"
#include "base/time_text.h"
#include "db/compat.h"
#include "db/database.h"

namespace quill {
namespace {

Failure merge_failure(const Failure& why) {
  return fail("could not merge today's history: " + why.message, why.code);
}

std::string joined(const std::vector<std::string>& items, const std::string& between) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += between;
    out += items[i];
  }
  return out;
}

// Runs a merge statement; its failure is the merge's sentence.
Status merge_exec(Connection& conn, const std::string& sql) {
  if (Status s = conn.exec(sql); !s.ok()) return merge_failure(s.failure());
  return Status::Ok();
}

// Today's rows of `table` that `condition` takes: those whose id the incoming
// table holds overwrite its columns; the others are added. The engine has no
// upsert, so the pair is an UPDATE of every shared column, then an INSERT of
// the rows still missing.
Status merge_rows_upsert(Connection& conn, const std::string& table, const std::string& condition) {
  auto columns = shared_columns(conn, table);
  if (!columns.ok()) return columns.failure();
  std::vector<std::string> sets;
  for (const std::string& c : *columns) {
    if (c == "\"id\"") continue;
    sets.push_back(c + " = (SELECT m." + c + " FROM main." + table + " AS m WHERE m.\"id\" = incoming." + table +
                   ".\"id\")");
  }
  const std::string taken = "SELECT \"id\" FROM main." + table + " WHERE " + condition;
  if (!sets.empty()) {
    if (Status s = merge_exec(
            conn, "UPDATE incoming." + table + " SET " + joined(sets, ", ") + " WHERE \"id\" IN (" + taken + ");");
        !s.ok())
      return s;
  }
  const std::string list = joined(*columns, ", ");
  return merge_exec(conn, "INSERT INTO incoming." + table + " (" + list + ") SELECT " + list + " FROM main." + table +
                              " WHERE (" + condition + ") AND \"id\" NOT IN (SELECT \"id\" FROM incoming." + table +
                              ");");
}

// Today's rows that the incoming table lacks; a row whose key or other unique
// value already stands there is skipped.
Status merge_rows_missing(Connection& conn, const std::string& table, const std::string& condition) {
  auto columns = shared_columns(conn, table);
  if (!columns.ok()) return columns.failure();
  const std::string list = joined(*columns, ", ");
  return merge_exec(conn, "INSERT OR IGNORE INTO incoming." + table + " (" + list + ") SELECT " + list + " FROM main." +
                              table + " WHERE " + condition + ";");
}

// A backup's client known today by the same name under another id takes
// today's id; so does a backup's program known today by the same client and
// name. References move with them; the old rows go, and the upserts that
// follow write today's rows under today's ids.
Status map_clients_and_programs_by_name(Connection& conn) {
  const char* const steps[] = {
      "DROP TABLE IF EXISTS temp.restore_map;",
      "CREATE TEMP TABLE restore_map (old_id TEXT PRIMARY KEY, new_id TEXT NOT NULL);",
      "INSERT INTO temp.restore_map (old_id, new_id) SELECT i.id, m.id FROM incoming.ai_clients AS i "
      "JOIN main.ai_clients AS m ON m.name = i.name WHERE m.id <> i.id;",
      "UPDATE incoming.ai_programs SET client_id = (SELECT new_id FROM temp.restore_map WHERE old_id = client_id) "
      "WHERE client_id IN (SELECT old_id FROM temp.restore_map);",
      "UPDATE incoming.disclosures SET client_id = (SELECT new_id FROM temp.restore_map WHERE old_id = client_id) "
      "WHERE client_id IN (SELECT old_id FROM temp.restore_map);",
      "DELETE FROM incoming.ai_clients WHERE id IN (SELECT old_id FROM temp.restore_map);",
      "DELETE FROM temp.restore_map;",
      "INSERT INTO temp.restore_map (old_id, new_id) SELECT i.id, m.id FROM incoming.ai_programs AS i "
      "JOIN main.ai_programs AS m ON m.client_id = i.client_id AND m.name = i.name WHERE m.id <> i.id;",
      "UPDATE incoming.disclosures SET program_id = (SELECT new_id FROM temp.restore_map WHERE old_id = program_id) "
      "WHERE program_id IN (SELECT old_id FROM temp.restore_map);",
      "DELETE FROM incoming.ai_programs WHERE id IN (SELECT old_id FROM temp.restore_map);",
      "DROP TABLE temp.restore_map;",
  };
  for (const char* sql : steps) {
    if (Status s = merge_exec(conn, sql); !s.ok()) return s;
  }
  return Status::Ok();
}

Status grant_nothing_to_clients_without_grant(Connection& conn) {
  std::vector<std::string> bare;
  if (Status s =
          conn.each_row("SELECT id FROM incoming.ai_clients WHERE id NOT IN (SELECT client_id FROM incoming.grants)",
                        {}, [&](const Statement& row) { bare.push_back(row.column_text(0)); });
      !s.ok())
    return merge_failure(s.failure());
  const std::string now = now_text();
  for (const std::string& client : bare) {
    if (auto n = conn.execute("INSERT INTO incoming.grants (id, client_id, created_at, updated_at) "
                              "VALUES (?1, ?2, ?3, ?3)",
                              {uuid_v4(), client, now});
        !n.ok())
      return merge_failure(n.failure());
  }
  return Status::Ok();
}

Status merge_steps(Connection& conn, const RestoreCarry& carry, const std::string& detail) {
  const std::string in_clients = "client_id IN (SELECT id FROM incoming.ai_clients)";
  // The backup's grants are dropped before anything refers to its clients anew.
  if (Status s = conn.exec("DELETE FROM incoming.grant_accounts; DELETE FROM incoming.grants;"); !s.ok()) return s;
  if (Status s = map_clients_and_programs_by_name(conn); !s.ok()) return s;
  if (Status s = merge_rows_upsert(conn, "ai_clients", "1"); !s.ok()) return s;
  if (Status s = merge_rows_upsert(conn, "ai_programs", in_clients); !s.ok()) return s;
  if (Status s = merge_rows_missing(conn, "action_log", "1"); !s.ok()) return s;
  restore_step("merging");
  if (Status s = merge_rows_missing(conn, "disclosures",
                                    in_clients + " AND (program_id IS NULL OR program_id IN "
                                                 "(SELECT id FROM incoming.ai_programs))");
      !s.ok())
    return s;
  if (Status s = merge_rows_missing(conn, "grants", in_clients); !s.ok()) return s;
  if (Status s = merge_rows_missing(conn, "grant_accounts",
                                    "grant_id IN (SELECT id FROM incoming.grants) AND account_id IN "
                                    "(SELECT id FROM incoming.accounts)");
      !s.ok())
    return s;
  // A client only the backup knows lost its grant with the backup's grants;
  // every client needs one for sharing to read, so it gets the default grant,
  // which shares nothing until the person says otherwise.
  if (Status s = grant_nothing_to_clients_without_grant(conn); !s.ok()) return s;
  const std::vector<SqlValue> lock_key{std::string("lock_after_minutes")};
  if (auto n = conn.execute("DELETE FROM incoming.settings WHERE key = ?1", lock_key); !n.ok()) return n.failure();
  if (auto n = conn.execute("INSERT INTO incoming.settings (key, value) SELECT key, value FROM main.settings "
                            "WHERE key = ?1",
                            lock_key);
      !n.ok())
    return n.failure();
  if (Status s = carry(conn, "main", "incoming"); !s.ok()) return s;
  if (auto n = conn.execute("INSERT INTO incoming.action_log (id, at, action, actor, target, detail) "
                            "VALUES (?1, ?2, ?3, ?4, NULL, ?5)",
                            {uuid_v4(), now_text(), std::string("restore_backup"), std::string("user"), detail});
      !n.ok())
    return n.failure();
  return Status::Ok();
}

}  // namespace

Result<std::vector<std::string>> shared_columns(Connection& conn, std::string_view table) {
  auto incoming = table_columns(conn, "incoming", table);
  if (!incoming.ok()) return incoming.failure();
  auto present = table_columns(conn, "main", table);
  if (!present.ok()) return present.failure();
  const std::set<std::string> theirs(incoming->begin(), incoming->end());
  std::vector<std::string> out;
  for (const std::string& name : *present) {
    if (!theirs.contains(name)) continue;
    std::string quoted = "\"";
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    out.push_back(quoted + "\"");
  }
  return out;
}

Status merge_history(Connection& conn, const RestoreCarry& carry, const std::string& detail) {
  // Mapping a client to today's id moves its references before its row; the
  // foreign keys are checked once, at the commit.
  if (Status s = conn.exec("PRAGMA defer_foreign_keys = ON"); !s.ok()) return s;
  auto tx = Transaction::begin(conn);
  if (!tx.ok()) return tx.failure();
  if (Status s = merge_steps(conn, carry, detail); !s.ok()) return s;
  return tx->commit();
}

}  // namespace quill
