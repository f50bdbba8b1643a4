// Figure labels; see labels.h.
#include "banking/labels.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "banking/unicode_text.h"

namespace quill {

FigureLabel figure_label(std::string_view text) {
  // The words alone, lower-cased, each between single spaces, so that a name
  // is found only as whole words ("ending" is not in "spending").
  std::string words = " ";
  const std::string lower = lower_case(text);
  bool letters = false;
  for (size_t i = 0; i < lower.size();) {
    const Decoded d = decode_utf8(lower, i);
    if (is_alphabetic(d.cp) || is_numeric(d.cp) || d.cp == '/') {
      words.append(lower, i, d.len);
      letters = letters || is_alphabetic(d.cp);
    } else if (words.back() != ' ') {
      words.push_back(' ');
    }
    i += d.len;
  }
  if (words.back() != ' ') words.push_back(' ');
  auto says = [&](std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(),
                       [&](const char* n) { return words.find(" " + std::string(n) + " ") != std::string::npos; });
  };
  // The words of the languages whose month names the reader knows, where a
  // statement's own opening and closing have settled names.
  const bool opening = says({"previous balance", "previous statement balance",
                             "opening",          "beginning",
                             "brought forward",  "b/f",
                             "balance forward",  "alter saldo",
                             "saldo alt",        "anfangssaldo",
                             "saldovortrag",     "saldo anterior",
                             "saldo inicial",    "saldo precedente",
                             "saldo iniziale",   "solde précédent",
                             "ancien solde",     "solde initial",
                             "baki awal",        "baki permulaan",
                             "beginsaldo",       "vorig saldo",
                             "oud saldo"});
  const bool closing =
      says({"new balance",  "closing",      "ending",        "carried forward", "c/f",         "neuer saldo",
            "saldo neu",    "endsaldo",     "schlusssaldo",  "saldo nuevo",     "nuevo saldo", "saldo final",
            "nuovo saldo",  "saldo finale", "nouveau solde", "solde nouveau",   "solde final", "baki akhir",
            "baki penutup", "eindsaldo",    "nieuw saldo",   "saldo atual"});
  // A balance that is not the account's (what is available, a limit, an
  // average) is something else, even where it is named at the period's end
  // ("closing available balance").
  if (says({"available", "limit", "minimum", "average", "disponible", "verfügbar"})) return FigureLabel::Other;
  if (opening != closing) return opening ? FigureLabel::Opening : FigureLabel::Closing;
  if (!opening && says({"interest", "due"})) return FigureLabel::Other;
  if (opening || says({"balance", "saldo", "solde", "baki", "kontostand"})) return FigureLabel::Balance;
  return letters ? FigureLabel::Other : FigureLabel::None;
}

bool names_another_product(std::string_view text) {
  const std::string words = " " + lower_case(text) + " ";
  for (const char* w : {" pot ", " pots ", " reward ", " rewards ", " points ", " vault ", " space ", " spaces ",
                        " goal ", " goals ", " round-ups ", " cashback "})
    if (words.find(w) != std::string::npos) return true;
  return false;
}

bool carries_forward(std::string_view text) {
  const std::string lower = lower_case(text);
  for (const char* w : {"forward", "b/f", "c/f", "vortrag", "übertrag"})
    if (lower.find(w) != std::string::npos) return true;
  return false;
}

void read_lines_outside_tables(const std::vector<TextLine>& lines, const std::vector<StatementTable>& tables,
                               StatementTables& out) {
  std::vector<bool> in_table(lines.size(), false);
  for (const auto& t : tables)
    for (size_t li : t.lines) in_table[li] = true;
  // The figures of a box headed by another product's name (a rewards pot, a
  // savings space) are that product's balances, not the account's: the lines
  // with money right under such a heading are left out of the figures.
  bool in_other_box = false;
  for (size_t li = 0; li < lines.size(); ++li) {
    if (in_table[li] || (li > 0 && lines[li].page != lines[li - 1].page)) in_other_box = false;
    if (in_table[li]) continue;
    const bool has_money =
        std::any_of(lines[li].tokens.begin(), lines[li].tokens.end(), [](const Token& t) { return is_money(t.shape); });
    if (!has_money) {
      std::string heading;
      for (const auto& tok : lines[li].tokens) heading.append(tok.text).push_back(' ');
      in_other_box = names_another_product(heading);
    }
    std::string text, label;
    for (const auto& tok : lines[li].tokens) {
      if (!text.empty()) text.push_back(' ');
      text.append(tok.text);
      if (is_money(tok.shape) && in_other_box) {
        label.clear();
      } else if (is_money(tok.shape)) {
        out.printed_values.push_back(money_cents(tok.shape));
        out.printed_labels.push_back(figure_label(label));
        out.printed_forward.push_back(carries_forward(label));
        label.clear();
      } else {
        label.append(tok.text).push_back(' ');
      }
    }
    out.other_lines.push_back(std::move(text));
  }
}

}  // namespace quill
