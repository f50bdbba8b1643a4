// Grants and AI clients: their storage and the operations on them; see grants.h. Its words are grant_terms.cpp's,
// a program's name is cleaned in program_names.cpp.
#include "sharing/grants.h"

#include <algorithm>

#include "base/clock.h"
#include "base/time_text.h"
#include "db/action_log.h"
#include "db/compat.h"
#include "db/one_transaction.h"

namespace quill {
namespace {

// The value that execute gives on success is dropped, so an update that matched no row looks the
// same as one that did. A caller that needs the row to exist looks it up first, as set_grant does.
Status run_sql(Connection& conn, std::string_view sql, const std::vector<SqlValue>& params) {
  auto n = conn.execute(sql, params);
  if (!n.ok()) return n.failure();
  return Status::Ok();
}

constexpr const char* kNoPermissionsRow = "this AI has no permissions row";
constexpr const char* kNoSuchAi = "no such AI";

}  // namespace

void to_json(nlohmann::ordered_json& j, const Grant& grant) {
  j = nlohmann::ordered_json::object();
  j["tier"] = tier_name(grant.tier);
  j["all_accounts"] = grant.all_accounts;
  j["account_ids"] = grant.account_ids;
  // Null stands both for no window and for a half-stored one, because window_incomplete is not
  // written out. Code that reads only this JSON cannot tell the two apart.
  if (grant.window) {
    j["window"] = {{"count", grant.window->count}, {"unit", window_unit_name(grant.window->unit)}};
  } else {
    j["window"] = nullptr;
  }
  j["duration"] = duration_name(grant.duration);
  j["expires_at"] = grant.expires_at ? nlohmann::ordered_json(*grant.expires_at) : nlohmann::ordered_json(nullptr);
  j["status"] = grant_status_name(grant.status);
  j["share_categories"] = grant.share_categories;
}

void to_json(nlohmann::ordered_json& j, const AiProgram& program) {
  j = {{"name", program.name}, {"first_seen_at", program.first_seen_at}, {"last_seen_at", program.last_seen_at}};
}

// The grant and the programs are written by the to_json overloads above, which the JSON library
// finds by argument type.
void to_json(nlohmann::ordered_json& j, const AiClient& client) {
  j = nlohmann::ordered_json::object();
  j["id"] = client.id;
  j["name"] = client.name;
  j["connected_at"] = client.connected_at;
  j["grant"] = client.grant;
  j["programs"] = client.programs;
}

// The client is found by the name worked out from the program, so programs that lead to the same
// name share one client and one grant. There are three cases: a live client is used as it is, a
// disconnected one is revived, and an unknown one is created. When no program name is left after
// cleaning, the client is still recorded but no program row is written.
Result<std::string> note_connecting_client(Connection& conn, const std::optional<std::string>& raw_program) {
  const auto program = plain_program_name(raw_program);
  const std::string name = client_name_for_program(program);
  auto live = conn.query_text("SELECT id FROM ai_clients WHERE name = ?1 AND deleted_at IS NULL", {name});
  if (!live.ok()) return live.failure();
  std::string client_id;
  if (*live) {
    client_id = **live;
  } else {
    auto gone = conn.query_text("SELECT id FROM ai_clients WHERE name = ?1 AND deleted_at IS NOT NULL", {name});
    if (!gone.ok()) return gone.failure();
    const std::string now = now_text();
    // Reviving keeps the old id, so disclosures stored under it still belong to this client. The
    // old grant is not kept: it is deleted and replaced, so what was allowed before the
    // disconnection does not come back with the client.
    if (*gone) {
      client_id = **gone;
      Status s = in_one_transaction(conn, [&]() -> Status {
        // The picked accounts go first, because they are found through the grants row that the
        // next statement deletes.
        if (Status r = run_sql(conn,
                               "DELETE FROM grant_accounts WHERE grant_id IN (SELECT id FROM grants WHERE client_id = "
                               "?1)",
                               {client_id});
            !r.ok())
          return r;
        if (Status r = run_sql(conn, "DELETE FROM grants WHERE client_id = ?1", {client_id}); !r.ok()) return r;
        // Only the ids and times are given; the tier, duration and other terms come from the
        // defaults of the table's columns, so a change to those defaults changes what a new or
        // revived client starts with.
        if (Status r =
                run_sql(conn, "INSERT INTO grants (id, client_id, created_at, updated_at) VALUES (?1, ?2, ?3, ?3)",
                        {uuid_v4(), client_id, now});
            !r.ok())
          return r;
        return run_sql(conn,
                       "UPDATE ai_clients SET deleted_at = NULL, connected_at = ?2, updated_at = ?2 WHERE id = ?1",
                       {client_id, now});
      });
      if (!s.ok()) return s.failure();
    } else {
      client_id = uuid_v4();
      // The client and its grant are stored together. A client without a grants row would make
      // read_grant fail, and with it the whole of list_clients.
      Status s = in_one_transaction(conn, [&]() -> Status {
        if (Status r = run_sql(conn,
                               "INSERT INTO ai_clients (id, name, connected_at, created_at, updated_at)\n"
                               "VALUES (?1, ?2, ?3, ?3, ?3)",
                               {client_id, name, now});
            !r.ok())
          return r;
        return run_sql(conn,
                       "INSERT INTO grants (id, client_id, created_at, updated_at)\n"
                       "VALUES (?1, ?2, ?3, ?3)",
                       {uuid_v4(), client_id, now});
      });
      if (!s.ok()) return s.failure();
    }
  }
  // The update moves last_seen_at and leaves first_seen_at alone; the insert sets both to the same
  // time. This comes after the client step because the row needs the client's id.
  if (program) {
    const std::string now = now_text();
    if (Status s = upsert(conn,
                          "UPDATE ai_programs SET last_seen_at = ?1, updated_at = ?1\n"
                          "WHERE client_id = ?2 AND name = ?3",
                          {now, client_id, *program},
                          "INSERT INTO ai_programs\n"
                          "(id, client_id, name, first_seen_at, last_seen_at, created_at, updated_at)\n"
                          "VALUES (?1, ?2, ?3, ?4, ?4, ?4, ?4)",
                          {uuid_v4(), client_id, *program, now});
        !s.ok())
      return s.failure();
  }
  return client_id;
}

// The status is worked out on each read from the duration, the expiry and the run id, so nothing
// has to be rewritten when a grant runs out. An unknown unit, duration or tier name is answered as
// damaged instead of being replaced with a default.
Result<Grant> read_grant(Connection& conn, const std::string& client_id, const std::string& session_id) {
  auto stmt = conn.prepare(
      "SELECT tier, accounts, window_count, window_unit, duration, expires_at, session_id,\n"
      "share_categories\n"
      "FROM grants WHERE client_id = ?1");
  if (!stmt.ok()) return fail(kNoPermissionsRow, ErrorCode::not_found);
  if (!stmt->bind(1, client_id).ok()) return fail(kNoPermissionsRow, ErrorCode::not_found);
  auto row = stmt->step();
  if (!row.ok() || !*row) return fail(kNoPermissionsRow, ErrorCode::not_found);

  Grant grant;
  // The column numbers here and below follow the order of the SELECT, counted from zero: 2 is
  // window_count and 3 is window_unit.
  const bool has_count = !stmt->column_is_null(2);
  const bool has_unit = !stmt->column_is_null(3);
  if (has_count && has_unit) {
    const std::string unit_text = stmt->column_text(3);
    auto unit = window_unit_from_name(unit_text);
    if (!unit) return fail("unknown window unit " + unit_text, ErrorCode::damaged);
    grant.window = Window{stmt->column_int64(2), *unit};
  } else {
    // Both halves null means no limit. With a count of 3 and a null unit, the window stays empty
    // and this flag becomes true, which keeps the row apart from an unlimited one.
    grant.window_incomplete = has_count != has_unit;
  }
  const std::string duration_text = stmt->column_text(4);
  auto duration = duration_from_name(duration_text);
  if (!duration) return fail("unknown duration " + duration_text, ErrorCode::damaged);
  grant.duration = *duration;
  grant.expires_at = stmt->column_optional_text(5);
  const auto run_id = stmt->column_optional_text(6);
  switch (grant.duration) {
    case Duration::ask:
      grant.status = GrantStatus::asks_each_time;
      break;
    case Duration::session:
      // A grant from another run, or one stored without a run id, counts as ended.
      grant.status = run_id && *run_id == session_id ? GrantStatus::in_effect : GrantStatus::ended_on_close;
      break;
    case Duration::days_7:
      // The times are compared as text, so both have to be written in a form whose text order is
      // the order of time. A missing expiry counts as expired.
      grant.status = grant.expires_at && *grant.expires_at > now_text() ? GrantStatus::in_effect : GrantStatus::expired;
      break;
    case Duration::until_off:
      grant.status = GrantStatus::in_effect;
      break;
  }
  const std::string tier_text = stmt->column_text(0);
  auto tier = tier_from_name(tier_text);
  if (!tier) return fail("unknown tier " + tier_text, ErrorCode::damaged);
  grant.tier = *tier;
  // Any text other than "all" reads as picked accounts, the narrower of the two.
  grant.all_accounts = stmt->column_text(1) == "all";
  // Only a stored 1 shares the categories; any other number leaves them out.
  grant.share_categories = stmt->column_int64(7) == 1;

  Status picked = conn.each_row(
      "SELECT ga.account_id\n"
      "FROM grant_accounts ga\n"
      "JOIN grants g ON g.id = ga.grant_id\n"
      "WHERE g.client_id = ?1",
      {client_id}, [&](const Statement& s) { grant.account_ids.push_back(s.column_text(0)); });
  // A list that could not be read to its end fails the whole read, so no grant is returned with
  // part of its accounts.
  if (!picked.ok()) return picked.failure();
  return grant;
}

// A stored name that cleans to nothing is left out, so the list can be shorter than the table.
Result<std::vector<AiProgram>> list_programs(Connection& conn, const std::string& client_id) {
  std::vector<AiProgram> programs;
  Status s = conn.each_row(
      "SELECT name, first_seen_at, last_seen_at\n"
      "FROM ai_programs WHERE client_id = ?1\n"
      "ORDER BY last_seen_at DESC",
      {client_id}, [&](const Statement& row) {
        // Rows kept before names were cleaned as they are now are shown cleaned too.
        if (auto name = plain_program_name(row.column_text(0)))
          programs.push_back({std::move(*name), row.column_text(1), row.column_text(2)});
      });
  if (!s.ok()) return s.failure();
  return programs;
}

// Works in two passes: the first collects the clients, the second runs the queries for each one's
// grant and programs after the first query has finished. One grant that cannot be read fails the
// whole list.
Result<std::vector<AiClient>> list_clients(Connection& conn, const std::string& session_id) {
  std::vector<AiClient> clients;
  Status s = conn.each_row(
      "SELECT id, name, connected_at\n"
      "FROM ai_clients\n"
      "WHERE deleted_at IS NULL\n"
      "ORDER BY connected_at",
      {}, [&](const Statement& row) {
        AiClient client;
        client.id = row.column_text(0);
        client.name = row.column_text(1);
        client.connected_at = row.column_text(2);
        clients.push_back(std::move(client));
      });
  if (!s.ok()) return s.failure();
  for (AiClient& client : clients) {
    auto grant = read_grant(conn, client.id, session_id);
    if (!grant.ok()) return grant.failure();
    client.grant = std::move(*grant);
    auto programs = list_programs(conn, client.id);
    if (!programs.ok()) return programs.failure();
    client.programs = std::move(*programs);
  }
  return clients;
}

// Disconnected clients are found too, as deleted_at is not looked at. A caller that needs a live
// client has to check that itself, as set_grant does before it asks for the name.
Result<std::string> client_name_by_id(Connection& conn, const std::string& client_id) {
  auto name = conn.query_text("SELECT name FROM ai_clients WHERE id = ?1", {client_id});
  if (!name.ok()) return name.failure();
  if (!*name) return fail(kNoSuchAi, ErrorCode::not_found);
  return **name;
}

Result<AiClient> set_grant(Connection& conn, const std::string& session_id, const std::string& client_id,
                           const GrantChange& change) {
  // A count of zero or less is turned down before a transaction is opened. No window at all is
  // accepted and stores no limit.
  if (change.window && change.window->count < 1) return fail("how far back has to be at least one", ErrorCode::invalid);
  // The duration decides which limit is stored: days_7 sets an expiry, session sets the run id,
  // and ask and until_off set neither. The other column is written as null, so a limit left from
  // an earlier duration does not stay behind.
  const SqlValue expires_at = change.duration == Duration::days_7 ? SqlValue(days_after_today(7)) : SqlValue(nullptr);
  const SqlValue run_id = change.duration == Duration::session ? SqlValue(session_id) : SqlValue(nullptr);

  auto tx = Transaction::begin(conn);
  if (!tx.ok()) return tx.failure();
  // A disconnected client is answered before anything is written: a grant
  // stored for it would come back to life with the client, unseen.
  auto live = conn.query_text("SELECT id FROM ai_clients WHERE id = ?1 AND deleted_at IS NULL", {client_id});
  if (!live.ok()) return live.failure();
  if (!*live) return fail(kNoSuchAi, ErrorCode::not_found);
  auto grant_id = conn.query_text("SELECT id FROM grants WHERE client_id = ?1", {client_id});
  if (!grant_id.ok() || !*grant_id) return fail(kNoPermissionsRow, ErrorCode::not_found);
  const std::string id = **grant_id;
  // Both halves come from the same window, so this function stores either both or neither and does
  // not itself create the state that window_incomplete marks.
  SqlValue count = nullptr;
  SqlValue unit = nullptr;
  if (change.window) {
    count = change.window->count;
    unit = std::string(window_unit_name(change.window->unit));
  }
  // Each term is overwritten, not merged with what was stored. The change has to carry the whole
  // grant: a field left at its default is stored as that default.
  if (Status s = run_sql(conn,
                         "UPDATE grants\n"
                         "SET tier = ?2, accounts = ?3, window_count = ?4, window_unit = ?5,\n"
                         "duration = ?6, expires_at = ?7, session_id = ?8, updated_at = ?9,\n"
                         "share_categories = ?10\n"
                         "WHERE id = ?1",
                         {id, std::string(tier_name(change.tier)), std::string(change.all_accounts ? "all" : "picked"),
                          count, unit, std::string(duration_name(change.duration)), expires_at, run_id, now_text(),
                          int64_t{change.share_categories ? 1 : 0}});
      !s.ok())
    return s.failure();
  // The old picks are deleted in either case. Going from accounts a and b to b and c removes two
  // rows and adds two; going to all accounts leaves none, so old picks do not return later.
  if (Status s = run_sql(conn, "DELETE FROM grant_accounts WHERE grant_id = ?1", {id}); !s.ok()) return s.failure();
  // Picked accounts with an empty list store no rows, and the grant then reads back with
  // all_accounts false and no account ids.
  if (!change.all_accounts) {
    for (const std::string& account : change.account_ids) {
      if (Status s = run_sql(conn, "INSERT INTO grant_accounts (grant_id, account_id) VALUES (?1, ?2)", {id, account});
          !s.ok())
        return s.failure();
    }
  }
  auto name = client_name_by_id(conn, client_id);
  if (!name.ok()) return name.failure();
  // An example of the words in quotes and brackets: "transactions, with your categories" (7 days).
  // The log call stands before the commit so that it belongs to the same transaction as the grant.
  log_action(conn, ActionKind::Write, std::nullopt,
             "set what " + *name + " can see to \"" + grant_level_label(change.tier, change.share_categories) + "\" (" +
                 std::string(duration_words(change.duration)) + ")");
  if (Status s = tx->commit(); !s.ok()) return s.failure();

  // The grant is already stored at this point, so a failure from here on concerns only reading it
  // back. Reading again also gives the caller the status that follows from the new duration.
  auto clients = list_clients(conn, session_id);
  if (!clients.ok()) return clients.failure();
  // The loop variable is a reference into the list, so without the move the client would be
  // copied.
  for (AiClient& client : *clients)
    if (client.id == client_id) return std::move(client);
  return fail(kNoSuchAi, ErrorCode::not_found);
}

}  // namespace quill
