// The transactions answers, one producer for the three tools; see facts_transactions.h. One file per fact
// producer, each behind the gate.
#include "sharing/facts_transactions.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "aliases/shared_as.h"
#include "documents/records.h"
#include "sharing/coverage.h"

namespace quill {
namespace {

// Lists single transactions for three tools that differ in required tier, guide text and what
// stands in place of a description. The mode picks those settings, the gate checks them, and one
// walk groups pointers to the granted rows by account, currency and month. The range and the size
// limit are settled before names are looked up or text is built. Printing then sorts each month's
// list and writes a line per row, collecting the category names that really went out. Those names
// decide the wording of the summary and the count in the answer's scope.
constexpr const char* kWithCategoriesKind = "Transactions, with your categories";

// What varies between the modes: the tool name used in answers, the lowest tier the gate accepts,
// the label of the summary and the guide shown to the reader.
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
    // Leaves the switch for the return below it, so the function ends in a return on every path.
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

// Both maps are filled at the same point of the walk and so have the same month keys: months feeds
// the coverage notes, rows the printed lines. The lists hold pointers, not copies, so the result
// of money_rows must stay alive and unchanged until printing is done.
struct Section {
  AccountMonths months;
  std::map<std::string, std::vector<const MoneyRow*>> rows;
};

// Only ever adds spaces. The size test also keeps the unsigned subtraction from wrapping when the
// text is wider than the column.
std::string pad_left(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// Text made only of blanks gives an empty string; without that early return the npos position
// would go into substr. For " AB " the ends are 1 and 2, so 2 - 1 + 1 = 2 characters are kept.
std::string trim_ascii_space(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\n\r\f\v") - first + 1));
}

// Keeps a description on its own row of the answer, where a line break inside it could look like
// the start of another entry. Each character is replaced singly, so a CR LF pair becomes two
// spaces.
std::string one_line(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

}  // namespace

FactAnswer facts_transactions(Connection& conn, const Grant& grant, TransactionsMode mode) {
  // Comes before the gate, which needs this mode's tool name and lowest tier.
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
  // Rows come statement by statement, month by month: the section of each
  // statement and the month last added to are kept at hand rather than looked
  // up again for every row.
  std::vector<Section*> section_of(rows->statements.size(), nullptr);
  // Section, month, totals and list are replaced together when either the section or the month
  // changes; updating just some of them would file rows under the wrong month.
  Section* last_section = nullptr;
  std::string_view last_month;
  MonthTotals* last_totals = nullptr;
  std::vector<const MoneyRow*>* last_list = nullptr;
  const auto first_rows = first_row_dates(*rows);
  const WalkCounts counts =
      walk_granted_rows(*rows, grant, start_month, [&](const MoneyRow& row, std::string_view month) {
        Section*& section = section_of[row.statement];
        if (section == nullptr) {
          const MoneyStatement& statement = rows->statement(row);
          section = &sections[{statement.account_label, statement.currency}];
          // Done when the statement's first row arrives, so a statement with no row in the walk
          // adds nothing to the coverage data here.
          section->months.note_statement(statement, first_rows[row.statement]);
        }
        if (section != last_section || month != last_month) {
          last_section = section;
          last_month = month;
          // Creates the month in both maps at once or finds the existing one, so a month split
          // over two statements ends up in a single list.
          last_totals = &section->months.months[std::string(month)];
          last_list = &section->rows[std::string(month)];
        }
        // Of the month's totals only the transaction count is kept here. No amounts are added, so
        // there is no overflow to report and the callback always returns true.
        ++last_totals->transactions;
        // Stores the address of the row handed over, so the walk has to pass the stored rows
        // themselves and not temporaries.
        last_list->push_back(&row);
        ++kept;
        return true;
      });
  if (sections.empty())
    return refused_answer(info.tool, "nothing matched",
                          facts_nothing_to_send(*rows, counts.outside, counts.before, *start));

  std::optional<std::string> earliest;
  std::optional<std::string> latest;
  for (const auto& [key, section] : sections) {
    // Reading begin() needs no check for empty: a section is created by a row, and the same call
    // adds that row to a month.
    if (!earliest || section.rows.begin()->first < *earliest) earliest = section.rows.begin()->first;
    if (!latest || section.rows.rbegin()->first > *latest) latest = section.rows.rbegin()->first;
  }
  // A range over the limit is refused as a whole rather than cut, so a partial list cannot pass
  // for a complete one. Exactly the limit still goes through. Sections is not empty at this point,
  // so both ends of the range are set and may be dereferenced for the message.
  if (kept > kTransactionsLimit) {
    return refused_answer(info.tool, "more transactions than one reply can carry",
                          "Nothing was shared. That range holds " + std::to_string(kept) +
                              " transactions, which is more than Quillomere can send at once (the limit is " +
                              std::to_string(kTransactionsLimit) +
                              "). Ask for a narrower range of dates and try again — the range found here was " +
                              *earliest + " to " + *latest + ".");
  }
  const std::string current = current_month();

  SharedAsMap names;
  // Only this mode reads the name table. All descriptions are gathered first so that one call
  // serves every row; in the other modes the map stays empty.
  if (mode == TransactionsMode::with_aliases) {
    std::vector<std::string> descriptions;
    for (const auto& [key, section] : sections)
      for (const auto& [month, list] : section.rows)
        for (const MoneyRow* row : list)
          if (const auto description = rows->description(*row)) descriptions.emplace_back(*description);
    auto found = shared_as_names(conn, descriptions);
    // Without the table no row could be matched to its name, so the answer is refused instead of
    // listing everything as unnamed.
    if (!found.ok())
      return refused_answer(info.tool, "the names could not be read",
                            "Nothing was shared. Quillomere could not read its own name table: " + found.error());
    names = std::move(*found);
  }

  bool any_confirmed = false;
  // Looks at the rows that will be listed, so the guide appears only if at least one line carries
  // the confirmed mark.
  for (const auto& [key, section] : sections)
    for (const auto& [month, list] : section.rows)
      for (const MoneyRow* row : list) any_confirmed = any_confirmed || rows->statement(*row).confirmed;

  std::vector<std::string> lines{"Transactions, from statements Quillomere has read and verified.", info.guide,
                                 allowed_range_line(*start, current)};
  if (any_confirmed) lines.emplace_back(kConfirmationGuide);
  if (grant.share_categories) lines.emplace_back(kCategoryGuide);

  std::vector<std::string> accounts;
  std::string labels;
  uint64_t month_count = 0;
  // The category names that went with the rows: what the history says was sent.
  std::set<std::string_view> categories_sent;
  // Not const, because the month lists are sorted in place below.
  for (auto& [key, section] : sections) {
    accounts.push_back(key.first);
    labels += (labels.empty() ? "" : ", ") + key.first;
    // Adds up months per section, so the same calendar month in two accounts counts twice.
    month_count += section.rows.size();
    lines.emplace_back();
    lines.push_back(section_heading(key, section.months));
    for (auto& [month, list] : section.rows) {
      // Orders by date, then by position within equal dates. Undated rows compare as empty text
      // and come first. Rows equal in both keep the order of the walk, for example two from
      // different statements on the same day at position 3.
      std::stable_sort(list.begin(), list.end(), [&rows](const MoneyRow* a, const MoneyRow* b) {
        const std::string_view da = rows->occurred_on(*a).value_or(std::string_view());
        const std::string_view db = rows->occurred_on(*b).value_or(std::string_view());
        if (da != db) return da < db;
        return a->position < b->position;
      });
      const auto note = coverage_note(section.months, month);
      lines.push_back("  " + month + (note ? "  [" + *note + "]" : ""));
      for (const MoneyRow* row : list) {
        const std::string_view direction = rows->direction(*row);
        std::string line = "    ";
        if (const auto occurred_on = rows->occurred_on(*row))
          line += *occurred_on;
        else
          line += "(undated)  ";
        line += "  ";
        line += direction;
        // Fills the direction up to three characters: "in" gets one space and "out" none, which
        // keeps the amounts in one column.
        line.append(direction.size() < 3 ? 3 - direction.size() : 0, ' ');
        line +=
            "  " + pad_left(money_text(row->amount_cents), 12) + "   balance " + money_text(row->balance_after_cents);
        // In the mode without descriptions neither branch below applies, so the text is not put on
        // the line.
        if (const auto description = rows->description(*row)) {
          if (mode == TransactionsMode::with_aliases) {
            // Tries the trimmed text first and then the description as it stands. If neither has a
            // name, the line goes out without one; the printed text is never used as a fallback
            // here.
            auto name = names.find(trim_ascii_space(*description));
            if (name == names.end()) name = names.find(std::string(*description));
            if (name != names.end()) line += "   " + name->second;
          } else if (mode == TransactionsMode::with_real_names) {
            line += "   " + one_line(std::string(*description));
          }
        }
        if (rows->statement(*row).confirmed) line += "   [confirmed by the user]";
        // Needs both the grant's switch and a category on the row. With the switch off, nothing
        // enters the set either, so the summary keeps the mode's usual label.
        if (const auto category = rows->category(*row); grant.share_categories && category) {
          line += "   [" + std::string(*category) + "]";
          categories_sent.insert(*category);
        }
        lines.push_back(std::move(line));
      }
    }
    // A failure here refuses the whole answer, including sections already written to lines.
    auto notes = statement_balance_note(conn, section.months);
    if (!notes.ok())
      return refused_answer(info.tool, "the statements could not be read",
                            "Nothing was shared. Quillomere could not read the statements: " + notes.error());
    lines.insert(lines.end(), notes->begin(), notes->end());
    if (auto missing = missing_months_line(section.months, *start, current)) lines.push_back(*missing);
  }
  // Tells the reader that the list may be incomplete; it is added once, after all accounts,
  // because the count is not split by account.
  if (rows->excluded_documents > 0) {
    lines.emplace_back();
    lines.push_back(std::to_string(rows->excluded_documents) +
                    " bank statement(s) were left out: not yet read, waiting for the user to check them, or in no "
                    "account. Their transactions are in none of the above.");
  }

  // Amounts that went with category names are the sharing screen's rung
  // "with your categories", and the history names that rung.
  const std::string kind =
      mode == TransactionsMode::without_descriptions && !categories_sent.empty() ? kWithCategoriesKind : info.kind;
  FactAnswer answer = shared_answer(join_lines(lines),
                                    kind + " · " + labels + " · " + month_range_text(earliest, latest) + " · " +
                                        count_text(kept, "transaction", "transactions"),
                                    info.tool, accounts, month_count, "transactions", kept, earliest, latest);
  // Set whenever the switch is on, even at 0, so the scope can tell "allowed, but no row had a
  // category" from "not allowed", where this function adds no entry.
  if (grant.share_categories) answer.scope["categories"] = categories_sent.size();
  return answer;
}

// This and the two functions below fix the mode, so the tier that is checked always belongs to the
// kind of text that is sent.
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
