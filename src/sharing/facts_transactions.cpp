#include "sharing/facts_transactions.h"

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "documents/neighbours.h"
#include "documents/records.h"
#include "sharing/coverage.h"

namespace quill {
namespace {

struct ModeInfo {
  const char* tool;
  Tier least;
  const char* kind;
  const char* guide;
};

ModeInfo mode_info(TransactionsMode mode) {
  switch (mode) {
    case TransactionsMode::without_descriptions:
      return {"transactions_without_descriptions", Tier::amounts, "Transactions, no descriptions",
              "No descriptions are included at this permission level: what each transaction was for is not shared, "
              "only that it happened."};
    case TransactionsMode::with_aliases:
      return {"transactions_with_aliases", Tier::alias, "Transactions, names replaced",
              "Names are replaced. The user makes the names, like \"Contact 3\", and puts printed lines under them, "
              "so a repeat under one name is visible as a repeat, unless its statement was deleted and added again. "
              "The name itself says nothing about who or what it is — do not guess. A transaction shown with no name "
              "is one the user has not named; its real description is never sent in place of one. Two different "
              "names, or transactions with no name, may still be the same person or business, so never conclude "
              "from them that there are two different parties. Only the user can look a name up, on Quillomere's "
              "Sharing screen."};
    case TransactionsMode::with_real_names:
      break;
  }
  return {"transactions_with_real_names", Tier::real, "Transactions, real names",
          "Descriptions are exactly as the bank printed them, unedited. They are often abbreviated, carry reference "
          "numbers, and name the payment rail rather than the merchant — a card payment and a bill can look alike, "
          "and text a sender typed can resemble a word it is not. Read them as printed and say so when one is "
          "unclear, rather than inferring what a transaction was for. A transaction shown with no description had "
          "none on the page."};
}

struct Section {
  AccountMonths months;
  std::map<std::string, std::vector<const MoneyRow*>> rows;
};

std::string pad_left(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string trim_ascii_space(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\n\r\f\v") - first + 1);
}

std::string one_line(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

}  // namespace

FactAnswer facts_transactions(Connection& conn, const Grant& grant, TransactionsMode mode) {
  const ModeInfo info = mode_info(mode);
  if (auto refused = gate(grant.status, grant.tier, info.tool, info.least)) return *refused;

  auto rows = money_rows(conn);
  if (!rows.ok())
    return refused_answer(info.tool, "the statements could not be read",
                          "Quillomere could not read the statements: " + rows.error());
  auto start = window_start(grant);
  if (!start.ok()) return incomplete_window_refusal(info.tool);
  const std::optional<std::string> start_month = *start ? std::optional((*start)->substr(0, 7)) : std::nullopt;

  std::map<SectionKey, Section> sections;
  size_t kept = 0;
  const WalkCounts counts =
      walk_granted_rows(*rows, grant, start_month, [&](const MoneyRow& row, const std::string& month) {
        Section& section = sections[{row.account_label, row.currency}];
        if (row.doc_date) section.months.add_statement(*row.doc_date, row.document_id);
        ++section.months.months[month].transactions;
        section.rows[month].push_back(&row);
        ++kept;
        return true;
      });
  if (sections.empty())
    return refused_answer(info.tool, "nothing matched",
                          facts_nothing_to_send(*rows, counts.outside, counts.before, *start));

  std::optional<std::string> earliest;
  std::optional<std::string> latest;
  for (const auto& [key, section] : sections) {
    if (!earliest || section.rows.begin()->first < *earliest) earliest = section.rows.begin()->first;
    if (!latest || section.rows.rbegin()->first > *latest) latest = section.rows.rbegin()->first;
  }
  if (kept > kTransactionsLimit) {
    return refused_answer(info.tool, "more transactions than one reply can carry",
                          "Nothing was shared. That range holds " + std::to_string(kept) +
                              " transactions, which is more than Quillomere can send at once (the limit is " +
                              std::to_string(kTransactionsLimit) +
                              "). Ask for a narrower range of dates and try again — the range found here was " +
                              *earliest + " to " + *latest + ".");
  }
  const std::string current = current_month();

  std::map<std::string, std::string> names;
  if (mode == TransactionsMode::with_aliases) {
    std::vector<std::string> descriptions;
    for (const auto& [key, section] : sections)
      for (const auto& [month, list] : section.rows)
        for (const MoneyRow* row : list)
          if (row->description) descriptions.push_back(*row->description);
    auto found = neighbours::shared_as_names(conn, descriptions);
    if (!found.ok())
      return refused_answer(info.tool, "the names could not be read",
                            "Nothing was shared. Quillomere could not read its own name table: " + found.error());
    names = std::move(*found);
  }

  bool any_confirmed = false;
  for (const auto& [key, section] : sections)
    for (const auto& [month, list] : section.rows)
      for (const MoneyRow* row : list) any_confirmed = any_confirmed || row->confirmed;

  std::vector<std::string> lines{"Transactions, from statements Quillomere has read and verified.", info.guide,
                                 allowed_range_line(*start, current)};
  if (any_confirmed) lines.emplace_back(kConfirmationGuide);
  if (grant.share_categories) lines.emplace_back(kCategoryGuide);

  std::vector<std::string> accounts;
  std::string labels;
  uint64_t month_count = 0;
  for (auto& [key, section] : sections) {
    accounts.push_back(key.first);
    labels += (labels.empty() ? "" : ", ") + key.first;
    month_count += section.rows.size();
    lines.emplace_back();
    lines.push_back(key.first + " (" + key.second + ") — statements from " + section.months.first_statement + " to " +
                    section.months.last_statement);
    for (auto& [month, list] : section.rows) {
      std::stable_sort(list.begin(), list.end(), [](const MoneyRow* a, const MoneyRow* b) {
        const std::string& da = a->occurred_on ? *a->occurred_on : std::string();
        const std::string& db = b->occurred_on ? *b->occurred_on : std::string();
        if (da != db) return da < db;
        return a->position < b->position;
      });
      const auto note = coverage_note(section.months, month);
      lines.push_back("  " + month + (note ? "  [" + *note + "]" : ""));
      for (const MoneyRow* row : list) {
        std::string line =
            "    " + (row->occurred_on ? *row->occurred_on : std::string("(undated)  ")) + "  " + row->direction +
            std::string(row->direction.size() < 3 ? 3 - row->direction.size() : 0, ' ') + "  " +
            pad_left(money_text(row->amount_cents), 12) + "   balance " + money_text(row->balance_after_cents);
        if (row->description) {
          if (mode == TransactionsMode::with_aliases) {
            auto name = names.find(trim_ascii_space(*row->description));
            if (name == names.end()) name = names.find(*row->description);
            if (name != names.end()) line += "   " + name->second;
          } else if (mode == TransactionsMode::with_real_names) {
            line += "   " + one_line(*row->description);
          }
        }
        if (row->confirmed) line += "   [confirmed by the user]";
        if (grant.share_categories && row->category) line += "   [" + *row->category + "]";
        lines.push_back(std::move(line));
      }
    }
    auto notes = statement_balance_note(conn, section.months);
    if (!notes.ok())
      return refused_answer(info.tool, "the statements could not be read",
                            "Nothing was shared. Quillomere could not read the statements: " + notes.error());
    lines.insert(lines.end(), notes->begin(), notes->end());
    if (auto missing = missing_months_line(section.months, *start, current)) lines.push_back(*missing);
  }
  if (rows->excluded_documents > 0) {
    lines.emplace_back();
    lines.push_back(std::to_string(rows->excluded_documents) +
                    " bank statement(s) were left out: not yet read, waiting for the user to check them, or in no "
                    "account. Their transactions are in none of the above.");
  }

  return shared_answer(join_lines(lines),
                       std::string(info.kind) + " · " + labels + " · " + month_range_text(earliest, latest) + " · " +
                           std::to_string(kept) + " transactions",
                       info.tool, accounts, month_count, "transactions", kept, earliest, latest);
}

FactAnswer facts_transactions_without_descriptions(Connection& conn, const Grant& grant) {
  return facts_transactions(conn, grant, TransactionsMode::without_descriptions);
}
FactAnswer facts_transactions_with_aliases(Connection& conn, const Grant& grant) {
  return facts_transactions(conn, grant, TransactionsMode::with_aliases);
}
FactAnswer facts_transactions_with_real_names(Connection& conn, const Grant& grant) {
  return facts_transactions(conn, grant, TransactionsMode::with_real_names);
}

}  // namespace quill
