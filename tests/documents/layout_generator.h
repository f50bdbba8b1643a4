// Statements written along the axes a bank's layout varies by: how a date is
// written, the language of the labels, headings and months, the order of the
// columns, how a signed amount or a marker says which way money went, a fee
// taken on the same line, balances printed once per day, a page break inside
// a row, summary boxes, a label and its figure printed as one run, figures
// without a leading zero, a note beside the balance, a column of references,
// an overdraft printed bare, and cards. Every layout is one value of one
// axis over a plain statement, drawn with the tests' PDF writer from the same
// transactions, as printed and in four tampered copies: one amount changed,
// one balance changed (where balances are printed), one row removed, the
// closing figure changed and, where the summary prints them, one total
// changed.
//
// The transactions are the statement's own facts: a reading that keeps the
// statement must keep exactly them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "documents/pdf_builder.h"

namespace quill::testing {

// The facts of one generated statement.
struct GeneratedRow {
  int day;            // of March 2024
  std::string payee;  // ASCII
  int64_t cents;      // positive money in, negative money out
  int64_t fee = 0;    // a fee taken on the same line, money out (cents, positive)
};

inline std::vector<GeneratedRow> generated_rows() {
  return {{4, "GROCER MARKET", -4510},     {4, "CITY PARKING", -1200},   {9, "SALARY ACME LTD", 215000},
          {13, "ELECTRIC COMPANY", -8834}, {18, "CASH MACHINE", -10000}, {21, "BOOK SHOP", -2299},
          {21, "INTEREST", 137},           {27, "RENT TRANSFER", -95000}};
}
inline constexpr int64_t kGeneratedOpening = 124050;

// A card's transactions: purchases (money out) and one payment.
inline std::vector<GeneratedRow> generated_card_rows() {
  return {{3, "FURNITURE STORE", -45000}, {6, "PETROL STATION", -6120}, {11, "PAYMENT RECEIVED", 50000},
          {15, "RAIL TICKETS", -3450},    {22, "BOOK SHOP", -2299},     {27, "RESTAURANT", -8800}};
}

// Transactions of which some pay a fee on the same line.
inline std::vector<GeneratedRow> generated_fee_rows() {
  auto rows = generated_rows();
  rows[1].fee = 150;
  rows[4].fee = 300;
  return rows;
}

// What a layout changes of the plain statement.
struct Layout {
  std::string axis;
  std::string name;
  // Dates: a format of the row's day (March 2024), and the one the period
  // line prints (the same unless the rows' form has no year).
  std::function<std::string(int day)> date = nullptr;
  std::function<std::string(int day)> period_date = nullptr;
  // The transactions, where the axis needs others than the plain ones.
  std::function<std::vector<GeneratedRow>()> rows = nullptr;
  // Labels, headings and month names.
  std::string language = "en";
  enum class Columns {
    OutInBalance,
    InOutBalance,
    SignedBalance,
    DescriptionLast,
    DateLast
  } columns = Columns::OutInBalance;
  // How a signed amount is printed (Columns::SignedBalance).
  enum class Sign {
    LeadingMinus,
    TrailingMinus,
    Parentheses,
    PlusMinus,
    MarkerWords,
    MarkerInFigure
  } sign = Sign::LeadingMinus;
  bool fee_column = false;
  bool balance_once_per_day = false;
  // No balance beside the rows: a line of its own after each day's rows.
  bool day_end_lines = false;
  bool page_break_inside_row = false;
  enum class Summary { Labelled, None, Headings, OneRun } summary = Summary::Labelled;
  bool no_leading_zero = false;
  bool note_right_of_balance = false;
  bool reference_column = false;
  bool overdraft_bare = false;
  enum class Card { No, MarkedCR, TrailingMinus } card = Card::No;
  // No balance beside the rows: money in and money out listed bare in
  // sections of their own under titles in the statement's words, the
  // summary printing each section's total.
  bool sections = false;
};

// A change a tampered copy makes.
struct Change {
  int amount_row = -1;   // that row's printed amount is 1.00 more
  int balance_row = -1;  // that row's printed balance is 1.00 more
  int removed = -1;      // that row is not printed
  bool closing = false;  // the closing figure printed last is 1.00 more
  bool total = false;    // the summary's total of money in is 1.00 more
};

struct LanguageWords {
  std::string code, title, period_from, period_to, opening, closing, date, description, out, in, balance;
  std::vector<std::string> months;  // the month names, January first
  std::string card_words;           // two of a card's own phrases
  std::string previous, new_balance;
};

inline const LanguageWords& words_of_language(const std::string& code) {
  static const std::vector<LanguageWords> all = {
      {"en",
       "Statement of account",
       "Statement period",
       "to",
       "Opening balance",
       "Closing balance",
       "Date",
       "Description",
       "Paid out",
       "Paid in",
       "Balance",
       {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
       "Credit limit 5,000.00  Minimum payment due 25.00",
       "Previous balance",
       "New balance"},
      {"de",
       "Kontoauszug",
       "Zeitraum",
       "bis",
       "Alter Saldo",
       "Neuer Saldo",
       "Datum",
       "Buchungstext",
       "Soll",
       "Haben",
       "Saldo",
       {"Jan", "Feb", "M\xe4r", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"},
       "Kreditrahmen 5.000,00  Mindestbetrag 25,00",
       "Alter Saldo",
       "Neuer Saldo"},
      {"fr",
       "Relev\xe9 de compte",
       "P\xe9riode du",
       "au",
       "Solde pr\xe9"
       "c\xe9"
       "dent",
       "Nouveau solde",
       "Date",
       "Libell\xe9",
       "D\xe9"
       "bit",
       "Cr\xe9"
       "dit",
       "Solde",
       {"janv", "f\xe9vr", "mars", "avr", "mai", "juin", "juil", "ao\xfbt", "sept", "oct", "nov",
        "d\xe9"
        "c"},
       "Plafond 5 000,00  Paiement minimum 25,00",
       "Solde pr\xe9"
       "c\xe9"
       "dent",
       "Nouveau solde"},
      {"es",
       "Extracto",
       "Periodo del",
       "al",
       "Saldo anterior",
       "Saldo final",
       "Fecha",
       "Concepto",
       "Cargos",
       "Abonos",
       "Saldo",
       {"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sep", "oct", "nov", "dic"},
       "L\xedmite de cr\xe9"
       "dito 5.000,00  Pago m\xednimo 25,00",
       "Saldo anterior",
       "Saldo actual"},
      {"pt",
       "Extrato",
       "Per\xedodo de",
       "a",
       "Saldo anterior",
       "Saldo final",
       "Data",
       "Hist\xf3rico",
       "D\xe9"
       "bito",
       "Cr\xe9"
       "dito",
       "Saldo",
       {"jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"},
       "Limite de cr\xe9"
       "dito 5.000,00  Pagamento m\xednimo 25,00",
       "Saldo anterior",
       "Saldo atual"},
      {"it",
       "Estratto conto",
       "Periodo dal",
       "al",
       "Saldo iniziale",
       "Saldo finale",
       "Data",
       "Descrizione",
       "Uscite",
       "Entrate",
       "Saldo",
       {"gen", "feb", "mar", "apr", "mag", "giu", "lug", "ago", "set", "ott", "nov", "dic"},
       "",
       "",
       ""},
      {"nl",
       "Rekeningafschrift",
       "Periode",
       "t/m",
       "Beginsaldo",
       "Eindsaldo",
       "Datum",
       "Omschrijving",
       "Af",
       "Bij",
       "Saldo",
       {"jan", "feb", "mrt", "apr", "mei", "jun", "jul", "aug", "sep", "okt", "nov", "dec"},
       "",
       "",
       ""},
      {"ms",
       "Penyata Akaun",
       "Tempoh",
       "hingga",
       "Baki Awal",
       "Baki Akhir",
       "Tarikh",
       "Butiran",
       "Debit",
       "Kredit",
       "Baki",
       {"Jan", "Feb", "Mac", "Apr", "Mei", "Jun", "Jul", "Ogo", "Sep", "Okt", "Nov", "Dis"},
       "",
       "",
       ""},
      {"id",
       "Rekening Koran",
       "Periode",
       "s/d",
       "Saldo Awal",
       "Saldo Akhir",
       "Tanggal",
       "Keterangan",
       "Debet",
       "Kredit",
       "Saldo",
       {"Jan", "Feb", "Mar", "Apr", "Mei", "Jun", "Jul", "Agu", "Sep", "Okt", "Nov", "Des"},
       "Limit Kredit 5.000,00  Pembayaran Minimum 25,00",
       "Saldo Awal",
       "Saldo Akhir"},
      {"af",
       "Staat",
       "Tydperk",
       "tot",
       "Openingsaldo",
       "Sluitingsaldo",
       "Datum",
       "Beskrywing",
       "Debiet",
       "Krediet",
       "Saldo",
       {"Jan", "Feb", "Mrt", "Apr", "Mei", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Des"},
       "Kredietlimiet 5 000,00  Minimum betaling 25,00",
       "Vorige saldo",
       "Nuwe saldo"},
  };
  for (const auto& l : all)
    if (l.code == code) return l;
  return all.front();
}

// Whether the language writes its figures "1.234,56".
inline bool decimal_comma(const std::string& language) {
  return language == "de" || language == "es" || language == "pt" || language == "it" || language == "nl" ||
         language == "id" || language == "fr" || language == "af";
}

inline std::string generated_money(int64_t cents, const std::string& language, bool no_leading_zero = false) {
  const bool negative = cents < 0;
  const int64_t m = negative ? -cents : cents;
  const char thousands = language == "fr" || language == "af" ? ' ' : decimal_comma(language) ? '.' : ',';
  const char point = decimal_comma(language) ? ',' : '.';
  std::string units = std::to_string(m / 100), grouped;
  for (size_t i = 0; i < units.size(); ++i) {
    if (i && (units.size() - i) % 3 == 0) grouped.push_back(thousands);
    grouped.push_back(units[i]);
  }
  if (no_leading_zero && m < 100) grouped.clear();
  char tail[8];
  std::snprintf(tail, sizeof tail, "%c%02d", point, static_cast<int>(m % 100));
  return (negative ? "-" : "") + grouped + tail;
}

// The day written "dd/mm/yyyy", the plain form.
inline std::string plain_date(int day) {
  char out[16];
  std::snprintf(out, sizeof out, "%02d/03/2024", day);
  return out;
}

struct GeneratedStatement {
  PdfBuilder pdf;
  bool prints_balances = true;  // a row's balance can be changed
};

// The statement `layout` draws of `rows`, with `change` made.
inline GeneratedStatement generate_statement(const Layout& layout, const std::vector<GeneratedRow>& rows,
                                             const Change& change = {}) {
  const LanguageWords& w = words_of_language(layout.language);
  const std::string& lang = layout.language;
  auto money = [&](int64_t c) { return generated_money(c, lang, layout.no_leading_zero); };
  auto date = [&](int day) { return layout.date ? layout.date(day) : plain_date(day); };
  const bool card = layout.card != Layout::Card::No;
  // Balances in the order of the rows, a card's as what is owed.
  std::vector<int64_t> balances;
  int64_t balance = layout.overdraft_bare ? 30000 : kGeneratedOpening;
  const int64_t opening = balance;
  for (const auto& r : rows) {
    balance += card ? -r.cents : r.cents;
    balance -= card ? -r.fee : r.fee;
    balances.push_back(balance);
  }
  const int64_t closing = balance;

  GeneratedStatement out;
  out.prints_balances = !card;
  PdfBuilder& b = out.pdf;
  b.page().text(50, 800, w.title + (card ? " - Card" : ""));
  auto period_date = [&](int day) { return layout.period_date ? layout.period_date(day) : date(day); };
  b.text(50, 786, w.period_from + " " + period_date(1) + " " + w.period_to + " " + period_date(31));
  b.text(50, 772, "Account 4400 1200 7788 3391");
  float y = 752;
  const int64_t printed_closing = closing + (change.closing ? 100 : 0);
  const std::string open_label = card ? w.previous : w.opening, close_label = card ? w.new_balance : w.closing;
  switch (layout.summary) {
    case Layout::Summary::Labelled:
      b.text(50, y, open_label).right_text(300, y, money(opening));
      b.text(50, y - 14, close_label).right_text(300, y - 14, money(printed_closing));
      y -= 34;
      break;
    case Layout::Summary::Headings:
      b.text(50, y, open_label).text(200, y, close_label);
      b.right_text(140, y - 14, money(opening)).right_text(290, y - 14, money(printed_closing));
      y -= 34;
      break;
    case Layout::Summary::OneRun:
      b.text(50, y, open_label + ": " + money(opening));
      b.text(50, y - 14, close_label + ": " + money(printed_closing));
      y -= 34;
      break;
    case Layout::Summary::None:
      break;
  }
  if (layout.sections) {
    out.prints_balances = false;
    int64_t total_in = 0, total_out = 0;
    for (const auto& r : rows) (r.cents > 0 ? total_in : total_out) += r.cents > 0 ? r.cents : -r.cents;
    b.text(50, y, w.in).right_text(300, y, money(total_in + (change.total ? 100 : 0)));
    b.text(50, y - 14, w.out).right_text(300, y - 14, money(total_out));
    y -= 40;
    for (const bool in : {true, false}) {
      b.text(50, y, in ? w.in : w.out);
      y -= 16;
      b.text(50, y, w.date).text(110, y, w.description).right_text(450, y, "Amount");
      y -= 16;
      for (size_t i = 0; i < rows.size(); ++i) {
        const GeneratedRow& r = rows[i];
        if ((r.cents > 0) != in || static_cast<int>(i) == change.removed) continue;
        const int64_t amount =
            (r.cents < 0 ? -r.cents : r.cents) + (static_cast<int>(i) == change.amount_row ? 100 : 0);
        b.text(50, y, date(r.day)).text(110, y, r.payee).right_text(450, y, money(amount));
        y -= 14;
      }
      y -= 20;
    }
    return out;
  }
  if (card && !w.card_words.empty()) {
    b.text(50, y, w.card_words);
    y -= 20;
  }
  // Columns: where each thing is printed.
  float date_x = 50, desc_x = 110, ref_x = 250, out_r = 380, in_r = 450, bal_r = 530, fee_r = 415;
  bool description_last = layout.columns == Layout::Columns::DescriptionLast;
  bool date_last = layout.columns == Layout::Columns::DateLast;
  if (layout.columns == Layout::Columns::InOutBalance) std::swap(out_r, in_r);
  if (description_last) {
    out_r = 200;
    in_r = 270;
    bal_r = 340;
    desc_x = 360;
  }
  if (date_last) {
    desc_x = 50;
    out_r = 330;
    in_r = 400;
    bal_r = 470;
    date_x = 490;
  }
  if (layout.fee_column) {
    out_r = 350;
    fee_r = 410;
  }
  const bool signed_column = layout.columns == Layout::Columns::SignedBalance || card;
  // Headings.
  b.text(date_x, y, w.date).text(desc_x, y, w.description);
  if (signed_column) {
    b.right_text(in_r, y, "Amount");
  } else {
    b.right_text(out_r, y, w.out).right_text(in_r, y, w.in);
    if (layout.fee_column) b.right_text(fee_r, y, "Fee");
  }
  if (!card) b.right_text(bal_r, y, w.balance);
  y -= 16;
  // The balance brought forward, where no summary names the opening.
  auto balance_text = [&](int64_t cents) {
    if (layout.overdraft_bare) return money(cents < 0 ? -cents : cents);
    return money(cents);
  };
  if (layout.summary == Layout::Summary::None && !card) {
    b.text(date_x, y, date(1)).text(desc_x, y, "Balance brought forward").right_text(bal_r, y, balance_text(opening));
    y -= 14;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    if (static_cast<int>(i) == change.removed) continue;
    const GeneratedRow& r = rows[i];
    const bool last_of_day = i + 1 == rows.size() || rows[i + 1].day != r.day;
    const bool first_of_day = i == 0 || rows[i - 1].day != r.day;
    int64_t amount = r.cents < 0 ? -r.cents : r.cents;
    if (static_cast<int>(i) == change.amount_row) amount += 100;
    if (layout.page_break_inside_row && i == 3) {
      // The row before goes on at the top of the next page, under the
      // headings printed again.
      b.page();
      y = 800;
      b.text(date_x, y, w.date).text(desc_x, y, w.description);
      if (!signed_column) b.right_text(out_r, y, w.out).right_text(in_r, y, w.in);
      if (!card) b.right_text(bal_r, y, w.balance);
      y -= 16;
      b.text(desc_x, y, "PAYMENT DETAILS GO ON");
      y -= 14;
    }
    if (!(layout.balance_once_per_day && !first_of_day)) b.text(date_x, y, date(r.day));
    b.text(desc_x, y, r.payee);
    if (layout.reference_column) b.text(ref_x, y, "REF" + std::to_string(700120 + i * 37));
    if (signed_column) {
      std::string a = money(amount);
      const bool out_way = card ? r.cents > 0 : r.cents < 0;  // a card's payment is its way against the purchases
      std::string printed = a;
      if (card) {
        if (out_way) printed = layout.card == Layout::Card::MarkedCR ? a + " CR" : a + "-";
      } else {
        switch (layout.sign) {
          case Layout::Sign::LeadingMinus:
            printed = out_way ? "-" + a : a;
            break;
          case Layout::Sign::TrailingMinus:
            printed = out_way ? a + "-" : a;
            break;
          case Layout::Sign::Parentheses:
            printed = out_way ? "(" + a + ")" : a;
            break;
          case Layout::Sign::PlusMinus:
            printed = out_way ? "- " + a : "+ " + a;
            break;
          case Layout::Sign::MarkerInFigure:
            printed = out_way ? a + "DR" : a + "CR";
            break;
          case Layout::Sign::MarkerWords:
            printed = a;
            break;
        }
      }
      b.right_text(in_r, y, printed);
      if (!card && layout.sign == Layout::Sign::MarkerWords) b.text(in_r + 4, y, out_way ? "Dr" : "Cr");
    } else {
      b.right_text(r.cents < 0 ? out_r : in_r, y, money(amount));
      if (layout.fee_column && r.fee)
        b.right_text(fee_r, y, money(r.fee + (static_cast<int>(i) == change.amount_row && !amount ? 100 : 0)));
    }
    if (!card && !layout.day_end_lines && (!layout.balance_once_per_day || last_of_day)) {
      int64_t shown = balances[i] + (static_cast<int>(i) == change.balance_row ? 100 : 0);
      if (i + 1 == rows.size() && change.closing && layout.summary == Layout::Summary::None) shown += 100;
      b.right_text(bal_r, y, balance_text(shown));
      if (layout.note_right_of_balance && i % 3 == 1) b.text(bal_r + 8, y, "Note 12 kept");
    }
    y -= 14;
    if (layout.day_end_lines && last_of_day) {
      int64_t shown = balances[i] + (static_cast<int>(i) == change.balance_row ? 100 : 0);
      if (i + 1 == rows.size() && change.closing && layout.summary == Layout::Summary::None) shown += 100;
      b.text(desc_x, y, "End of day balance").right_text(bal_r, y, money(shown));
      y -= 14;
    }
  }
  if (card && layout.summary == Layout::Summary::None) {
    b.text(desc_x, y - 6, w.new_balance).right_text(in_r, y - 6, money(printed_closing));
  }
  return out;
}

// One row of what a sound reading keeps.
struct ExpectedRow {
  std::string date;  // YYYY-MM-DD
  int64_t amount;    // never below zero
  bool in;
  bool operator==(const ExpectedRow&) const = default;
};
struct ExpectedFacts {
  int64_t opening = 0;
  int64_t closing = 0;
  std::vector<ExpectedRow> rows;
};

// The facts of the statement `layout` draws of `rows`, untampered: a
// card's balance what is owed, below zero, its purchases money out.
inline ExpectedFacts expected_facts(const Layout& layout, const std::vector<GeneratedRow>& rows) {
  ExpectedFacts f;
  const bool card = layout.card != Layout::Card::No;
  int64_t balance = layout.overdraft_bare ? 30000 : kGeneratedOpening;
  if (card) balance = -balance;
  f.opening = balance;
  for (const auto& r : rows) {
    char d[16];
    std::snprintf(d, sizeof d, "2024-03-%02d", r.day);
    f.rows.push_back({d, r.cents < 0 ? -r.cents : r.cents, r.cents > 0});
    balance += r.cents;
    if (r.fee) {
      f.rows.push_back({d, r.fee, false});
      balance -= r.fee;
    }
  }
  f.closing = balance;
  return f;
}

}  // namespace quill::testing
