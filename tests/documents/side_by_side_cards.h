// Made-up card statements that print their rows in two sets of columns side
// by side on a page, each set its own date, description and amount: the
// holder's card's rows run down the left set and on at the head of the
// right one, where the card's total closes them; an additional card's rows
// follow with its own total; then, where asked, a section of foreign
// purchases whose total, a charge on them printed without a date, and the
// section's total with the charge; then the total of all charges. The
// summary above names the previous invoice's balance (nothing), the new one
// and two of a card's own figures. Days are printed without their year,
// which the period gives.
//
// Tampered copies change one row's amount, one card's total, or leave a row
// out; the charge's copy changes the charge alone. A refund on the
// additional card, printed below zero, is money back; its card's total
// prints what its rows come to, or, as no reading grounds, their figures
// added whole or that sum below zero.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "layout_generator.h"
#include "pdf_builder.h"
#include "statement_judge.h"

namespace quill::testing {

struct SideBySideWords {
  std::string code, heading, card_total, foreign_heading, foreign_total, charge, foreign_with_charge, all_total;
};

inline const SideBySideWords& side_by_side_words(const std::string& code) {
  static const std::vector<SideBySideWords> all = {
      {"pt",
       "Lan\xe7"
       "amentos: compras e saques",
       "Lan\xe7"
       "amentos no cart\xe3o (final %s)",
       "Lan\xe7"
       "amentos internacionais",
       "Total transa\xe7\xf5"
       "es inter. em R$",
       "Repasse de IOF em R$",
       "Total lan\xe7"
       "amentos inter. em R$",
       "Total dos lan\xe7"
       "amentos atuais"},
      {"en", "Purchases and cash", "Card %s total", "Foreign purchases", "Total foreign purchases",
       "Foreign transaction tax", "Total foreign with tax", "Total of this statement's charges"},
      {"es", "Compras y retiros", "Total tarjeta terminada en %s", "Compras en el exterior", "Total compras exterior",
       "Impuesto sobre compras", "Total exterior con impuesto", "Total de cargos"},
      {"fr", "Achats et retraits", "Total carte %s", "Achats \xe0 l'\xe9tranger", "Total achats \xe9trangers",
       "Taxe sur achats", "Total \xe9trangers avec taxe", "Total des op\xe9rations"},
  };
  for (const auto& w : all)
    if (w.code == code) return w;
  return all.front();
}

struct SideBySideCard {
  std::string language = "pt";
  // A section of foreign purchases with a charge printed without a date.
  bool foreign = false;
  // The additional card's bakery row money back, printed below zero.
  bool refund = false;
  // How the additional card's total is printed: what its rows come to,
  // bare; their figures added whole, bare, the refund among the charges;
  // or what they come to below zero.
  enum class Total { Net, Whole, NetBelowZero } additional_total = Total::Net;
};

// A change a tampered copy makes.
struct SideBySideChange {
  int amount_row = -1;      // that row's printed amount is 1.00 more
  int removed = -1;         // that row is not printed
  bool card_total = false;  // the holder's card's total is 1.00 more
  bool charge = false;      // the undated charge is 1.00 more
};

struct SideBySideRow {
  int day, month;
  std::string payee;
  int64_t cents;  // a charge, above zero
};

// The holder's card's rows (the first ten), the additional card's (four),
// and where foreign purchases are printed, their one row.
inline std::vector<SideBySideRow> side_by_side_rows() {
  return {{2, 1, "FURNITURE STORE", 45000}, {3, 1, "PETROL STATION", 6120}, {4, 1, "RAIL TICKETS", 3450},
          {6, 1, "BOOK SHOP", 2299},        {9, 1, "RESTAURANT", 8800},     {11, 1, "GROCER MARKET", 4510},
          {14, 1, "CITY PARKING", 1200},    {17, 1, "PHARMACY", 1875},      {21, 1, "CINEMA", 2400},
          {25, 1, "GARDEN CENTRE", 6330},   {5, 1, "SHOE SHOP", 7990},      {12, 1, "BAKERY", 960},
          {19, 1, "TOY STORE", 3125},       {26, 1, "HARDWARE", 5410}};
}
inline constexpr size_t kHolderRows = 10;
inline constexpr size_t kLeftRows = 7;  // of the holder's, in the left set
inline const SideBySideRow kForeignRow = {15, 1, "ONLINE COURSE", 4283};
inline constexpr int64_t kForeignCharge = 186;

// The rows of `card`: its refund below zero, where it has one.
inline std::vector<SideBySideRow> side_by_side_rows(const SideBySideCard& card) {
  auto rows = side_by_side_rows();
  if (card.refund) rows[11].cents = -rows[11].cents;
  return rows;
}

inline int64_t side_by_side_total(const SideBySideCard& card) {
  int64_t total = 0;
  for (const auto& r : side_by_side_rows(card)) total += r.cents;
  if (card.foreign) total += kForeignRow.cents + kForeignCharge;
  return total;
}

inline PdfBuilder side_by_side_statement(const SideBySideCard& card, const SideBySideChange& change = {}) {
  const LanguageWords& w = words_of_language(card.language);
  const SideBySideWords& s = side_by_side_words(card.language);
  auto money = [&](int64_t c) { return generated_money(c, card.language); };
  auto day = [](int d, int m) {
    char out[8];
    std::snprintf(out, sizeof out, "%02d/%02d", d, m);
    return std::string(out);
  };
  auto named = [](std::string pattern, const std::string& last_digits) {
    return pattern.replace(pattern.find("%s"), 2, last_digits);
  };
  const int64_t total = side_by_side_total(card);
  PdfBuilder b;
  b.page();
  b.text(40, 800, w.title, 12);
  b.text(40, 780, w.period_from + " 01/01/2024 " + w.period_to + " 31/01/2024");
  b.text(330, 760, w.previous);
  b.right_text(555, 760, money(0));
  b.text(330, 746, w.new_balance);
  b.right_text(555, 746, money(total));
  b.text(40, 730, w.card_words);
  // The two sets: dates at 40 and 310, descriptions 35 further, amounts
  // ending at 270 and 555.
  struct Set {
    float date, description, amount;
  };
  const Set left{40, 75, 270}, right{310, 345, 555};
  std::vector<SideBySideRow> rows = side_by_side_rows(card);
  std::vector<size_t> index(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) index[i] = i;
  float y_left = 700, y_right = 700;
  auto line = [&](const Set& set, float& y, const std::string& words, int64_t cents) {
    b.text(set.date, y, words);
    b.right_text(set.amount, y, money(cents));
    y -= 14;
  };
  auto row = [&](const Set& set, float& y, size_t i) {
    if (static_cast<int>(i) == change.removed) return;
    const SideBySideRow& r = rows[i];
    b.text(set.date, y, day(r.day, r.month));
    b.text(set.description, y, r.payee);
    b.right_text(set.amount, y, money(r.cents + (static_cast<int>(i) == change.amount_row ? 100 : 0)));
    y -= 14;
  };
  auto headings = [&](const Set& set, float& y, const std::string& holder) {
    b.text(set.date, y, holder);
    y -= 14;
    b.text(set.date, y, w.date);
    b.text(set.description, y, w.description);
    y -= 14;
  };
  b.text(left.date, y_left, s.heading);
  b.text(right.date, y_right, s.heading);
  y_left -= 14;
  y_right -= 14;
  headings(left, y_left, "A SILVA (final 1234)");
  int64_t holder = 0;
  for (size_t i = 0; i < kHolderRows; ++i) holder += rows[i].cents;
  for (size_t i = 0; i < kLeftRows; ++i) row(left, y_left, i);
  for (size_t i = kLeftRows; i < kHolderRows; ++i) row(right, y_right, i);
  line(right, y_right, named(s.card_total, "1234"), holder + (change.card_total ? 100 : 0));
  y_right -= 8;
  headings(right, y_right, "B SILVA (final 5678)");
  int64_t additional = 0, whole = 0;
  for (size_t i = kHolderRows; i < rows.size(); ++i) {
    additional += rows[i].cents;
    whole += rows[i].cents < 0 ? -rows[i].cents : rows[i].cents;
    row(right, y_right, i);
  }
  const int64_t printed = card.additional_total == SideBySideCard::Total::Whole          ? whole
                          : card.additional_total == SideBySideCard::Total::NetBelowZero ? -additional
                                                                                         : additional;
  line(right, y_right, named(s.card_total, "5678"), printed);
  if (card.foreign) {
    y_right -= 8;
    b.text(right.date, y_right, s.foreign_heading);
    y_right -= 14;
    headings(right, y_right, "B SILVA (final 5678)");
    b.text(right.date, y_right, day(kForeignRow.day, kForeignRow.month));
    b.text(right.description, y_right, kForeignRow.payee);
    b.right_text(right.amount, y_right, money(kForeignRow.cents));
    y_right -= 14;
    line(right, y_right, s.foreign_total, kForeignRow.cents);
    line(right, y_right, s.charge, kForeignCharge + (change.charge ? 100 : 0));
    line(right, y_right, s.foreign_with_charge, kForeignRow.cents + kForeignCharge);
  }
  y_right -= 8;
  line(right, y_right, s.all_total, total);
  return b;
}

// What a person reads of it: every charge what is owed, from nothing to
// the invoice's total; the foreign charge without a date.
inline ExpectedFacts side_by_side_facts(const SideBySideCard& card) {
  ExpectedFacts f;
  f.opening = 0;
  f.closing = -side_by_side_total(card);
  f.doc_date = "2024-01-31";
  f.order_printed = false;
  auto iso = [](int d, int m) {
    char out[16];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", 2024, m, d);
    return std::string(out);
  };
  for (const auto& r : side_by_side_rows(card))
    f.rows.push_back({iso(r.day, r.month), r.cents < 0 ? -r.cents : r.cents, r.cents < 0, 0, r.payee});
  if (card.foreign) {
    f.rows.push_back({iso(kForeignRow.day, kForeignRow.month), kForeignRow.cents, false, 0, kForeignRow.payee});
    f.rows.push_back({"", kForeignCharge, false, 0, side_by_side_words(card.language).charge});
  }
  return f;
}

}  // namespace quill::testing
