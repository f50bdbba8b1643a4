// Developer tool, not installed with the application: the window mode's bridge
// server without the window, for bench/bridge_bench.mjs. It makes a fresh
// database in the data folder ($XDG_DATA_HOME) holding one proven statement of
// 200 rows and one AI client ("Bench") allowed everything for good, then serves
// the socket of $XDG_RUNTIME_DIR until it is killed.
//
//   bridge_host
#include <cstdio>
#include <memory>
#include <string>

#include "app/app.h"
#include "db/database.h"
#include "db/open.h"
#include "platform/headless_platform.h"
#include "root/area_hooks.h"
#include "sharing/bridge_server.h"
#include "sharing/consent.h"
#include "sharing/grants.h"

namespace {

using quill::SqlValue;

// Inserts run parent first: the account, the document that names it, then the rows that name the
// document. The first failure ends the filling and goes back to main, which exits with 1 before
// serving.
quill::Status fill(quill::Connection& conn, const std::string& session_id) {
  const std::string at = "2026-01-01T00:00:00Z";
  auto made = conn.execute(
      "INSERT INTO accounts (id, label, currency, created_at, updated_at) VALUES ('acc', 'Current', 'EUR', ?1, ?1)",
      {at});
  if (!made.ok()) return made.failure();
  made = conn.execute(
      "INSERT INTO documents (id, path, doc_type, doc_date, account_id, verified, checks, created_at, updated_at) "
      "VALUES ('doc', 'statement.pdf', 'bank_statement', '2026-05-31', 'acc', 1, '{}', ?1, ?1)",
      {at});
  if (!made.ok()) return made.failure();
  int64_t balance = 1'000'000;
  for (int64_t i = 0; i < 200; ++i) {
    // The balance drops by the same amount the row stores, so each balance_after follows from the
    // one before: row 0 takes 1234 and leaves 998766, row 1 takes 1235 and leaves 997531, and row
    // 199 ends at 733300.
    balance -= 1'234 + i;
    // Days run from 10 to 27 and then start over, so they need no zero padding and stay within
    // May; row 18 is back on the 10th, so position, not date, gives the order of the rows.
    const std::string day = std::to_string(10 + i % 18);
    made = conn.execute(
        "INSERT INTO transactions (id, document_id, position, amount, direction, balance_after, occurred_on, "
        "description, created_at, updated_at) VALUES (?1, 'doc', ?2, ?3, 'out', ?4, ?5, ?6, ?7, ?7)",
        {"row-" + std::to_string(i), i, 1'234 + i, balance, SqlValue("2026-05-" + day),
         SqlValue("SHOP " + std::to_string(i % 17)), at});
    if (!made.ok()) return made.failure();
  }
  auto client = quill::note_connecting_client(conn, std::string("Bench"));
  if (!client.ok()) return client.failure();
  auto granted =
      quill::set_grant(conn, session_id, *client,
                       quill::GrantChange{quill::Tier::real, true, {}, std::nullopt, quill::Duration::until_off, true});
  if (!granted.ok()) return granted.failure();
  return quill::Status::Ok();
}

}  // namespace

int main() {
  quill::App app(std::make_unique<quill::HeadlessPlatform>(), {"bridge_host"});
  quill::manage_area_hooks(app);
  auto conn = quill::open_and_migrate(app, nullptr);
  if (!conn.ok()) {
    std::fprintf(stderr, "bridge_host: %s\n", conn.error().c_str());
    return 1;
  }
  // The grant is stored under this id and the SharingSession below carries the same one; keep the
  // two equal.
  const std::string session_id = "bench-run";
  if (quill::Status s = fill(*conn, session_id); !s.ok()) {
    std::fprintf(stderr, "bridge_host: %s\n", s.error().c_str());
    return 1;
  }
  // The connection is moved into the app here, so filling has to be finished and conn must not be
  // used afterwards.
  app.manage<quill::Database>(std::move(*conn));
  app.manage<quill::SharingSession>(quill::SharingSession{session_id});
  app.manage<quill::BridgeHealth>();
  app.manage<quill::Asking>();
  // Control stays here while the server runs; the line after it reports on stderr even for a
  // normal stop.
  quill::Status served = quill::bridge_serve(app, quill::BridgeOptions{});
  std::fprintf(stderr, "bridge_host: %s\n", served.ok() ? "stopped" : served.error().c_str());
  return served.ok() ? 0 : 1;
}
