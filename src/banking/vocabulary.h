// The words the statement reader knows: what a statement's labels, column
// headings, markers and notes name, in the languages statements are printed
// in. Each language is a table of phrases, each phrase with the term it
// names (vocabulary.cpp); adding a language is adding a table, and no rule of
// the reader spells a word of its own. Month names are a table of their own
// (month_names.h), read by the dates.
//
// A phrase is found in a text as whole words: the text is lower-cased and cut
// into words at every character that is neither a letter nor a digit (a "/"
// stays inside a word, as in "b/f"), so "ending" is not in "spending". A few
// phrases of languages that join words into one ("Saldovortrag") are found
// inside words as well; their tables say so.
//
// What it decides: which terms a text names. What it never decides: what a
// figure under such words is (labels.h), or what a column holds (columns.h).
//
// Thread safety: the tables are constant; the index over them is built once,
// on first use, and only read after.
#pragma once

#include <bitset>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "banking/text_memo.h"

namespace quill {

enum class Term : unsigned char {
  Opening,         // the statement's opening balance: "previous balance", "alter Saldo", "saldo anterior"
  Closing,         // its closing balance: "new balance", "neuer Saldo", "saldo final"
  Balance,         // a balance of no told kind: "balance", "saldo", "solde", "baki"
  NotTheBalance,   // a figure beside the balance that is not it: "available", "limit", "minimum", "average"
  InterestOrDue,   // "interest", "due": not a balance unless an opening is named
  CarriedForward,  // a balance carried from page to page: "forward", "b/f", "Übertrag"
  Total,           // a sum of rows: "total", "Summe", "jumlah", "totaal"
  OtherProduct,    // another product's box: "pot", "rewards", "cashback"
  MoneyOut,        // a heading over money out: "paid out", "debit", "withdrawals", "Soll", "cargos"
  MoneyIn,         // a heading over money in: "paid in", "credit", "deposits", "Haben", "abonos"
  DebitMarker,     // a word after a figure saying it went out, or is overdrawn: "DR", "D", "Db", "Dt"
  CreditMarker,    // a word after a figure saying it came in: "CR", "C", "Cr", "Kt"
  DatesStatement,  // a word of a line that gives the statement's own date or period: "statement", "period"
  JoinsPeriod,     // a word between the two ends of a period: "to", "bis", "hasta", "até", "s/d"
  EndsPeriod,      // of those, one printed right before its end: "to", "bis", "au", "al", "até"
  Card,            // what only a card's statement prints: "credit limit", "minimum payment", "payment due"
  BookingDate,     // a heading over dates that are not the transaction's own: "value date", "posted", "Valuta"
  StatementDate,   // a word of a dating line that names its one date the statement's own: "date", "Datum", "fecha"
  Fee,             // a heading over the fees charged beside amounts: "fee", "charges", "Gebühr", "frais", "comisión"
  Page,            // the word before a page's number: "page", "Seite", "página", "halaman"
  PageOf,          // the word between a page's number and the count of pages: "of", "von", "de", "dari"
  Pending,         // a heading over rows not yet booked, outside the balance: "pending", "vorgemerkt", "en attente"
  OtherContract,   // another contract of the holder's printed beside the account: "mortgage", "crédito habitação"
  Scheduled,       // a title over rows still to come after the period: "scheduled payments", "movimentos previstos"
  Count,
};

using TermSet = std::bitset<static_cast<size_t>(Term::Count)>;

struct Phrase {
  std::string_view text;  // lower case, words apart by single spaces
  Term term;
  bool inside_words = false;  // also found inside a longer word
};

struct Language {
  std::string_view name;
  std::span<const Phrase> phrases;
};

// Every language the reader knows, in no particular order.
std::span<const Language> languages();

// The terms the text names, in any language the reader knows.
TermSet terms_in(std::string_view text);

// How many different phrases for `term` the text holds.
size_t phrases_for(std::string_view text, Term term);

inline bool names(std::string_view text, Term term) {
  return terms_in(text).test(static_cast<size_t>(term));
}

// The terms of a text that is nothing but a label: every word of it is a
// word of some phrase found, a number, a month name or a currency's code
// ("ENDING BALANCE :", "Balance as of 30 April 2025", "TOTAL DEBITS",
// "Closing balance in EUR"). Nothing when any other
// word stands in it ("Balance transfer to savings"), or it has no word.
std::optional<TermSet> label_terms(std::string_view text);

// While one of each lives, terms_in and label_terms answer each distinct
// text once (text_memo.h): every proposed reading of a statement asks them of
// the same lines again.
using TermsMemo = TextMemo<TermSet, struct TermsTag>;
using LabelTermsMemo = TextMemo<std::optional<TermSet>, struct LabelTermsTag>;
// And is_word_for, asked of every marker and word before a page's number.
using WordTermsMemo = TextMemo<TermSet, struct WordTermsTag>;

// Whether one word (as printed, any case) is a phrase of one word for
// `term`: a marker printed apart from its figure, a word of a dating line.
bool is_word_for(std::string_view word, Term term);

}  // namespace quill
