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
#include <cstdint>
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
  CardPayment,     // a card's row of the payment made to it, in its words alone: "payment received", "pagamento em"

  // Words read only by the rule that asks for them (phrases_of), never as a
  // label's meaning: they say where a fact stands or how a figure or a time
  // is written, so terms_in, label_terms and is_word_for never name them.
  AccountNumberLabel,  // the label an account's number follows: "account number", "a/c no", "nombor akaun"
  AccountLabel,        // a word an account's number follows where it is printed twice: "account", "akaun"
  CreditAfterCents,    // a figure's sign after its cents, glued or apart, saying it came in: "CR"
  DebitAfterCents,     // the same saying it went out, or is overdrawn: "DR"
  HalfOfDay,           // the word after a time of the day on the twelve-hour clock: "am", "pm"
  JoinsDateParts,      // the word between a date's day, month and year: "de", "del"
  PeriodLabel,         // the word a period's two ends are printed after: "period", "Zeitraum", "période"
  JoinsTime,           // the word between a date and its time of day: "at", "um", "às"
  Count,
};

using TermSet = std::bitset<static_cast<size_t>(Term::Count)>;

struct Phrase {
  std::string_view text;  // lower case, words apart by single spaces
  Term term;
  bool inside_words = false;  // also found inside a longer word
};

// A suffix a language writes after a number to make it an ordinal, as a
// day of the month is printed ("1st", "22nd", French "1er"), with the numbers
// that take it; a suffix listing none is taken by every number no other
// suffix of its language lists ("4th", "11th").
struct DaySuffix {
  std::string_view text;  // lower case
  std::span<const unsigned char> numbers;
};

struct Language {
  std::string_view name;
  std::span<const Phrase> phrases;
  std::span<const DaySuffix> day_suffixes = {};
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

// Every phrase for `term`, in any language the reader knows, once each, in
// the order of the tables.
std::span<const std::string_view> phrases_of(Term term);

// How a phrase may be printed: in lower case or in capitals ("pm", "PM"), for
// some words capitalised too ("Cr"), or in any case of its letters ("dE").
enum class PrintedCase : unsigned char { LowerOrCapitals, AlsoCapitalised, AnyCase };

// Whether the word is a one-word phrase for `term` printed in one of `cases`.
bool is_printed_phrase(std::string_view word, Term term, PrintedCase cases);

// The length of the one-word phrase for `term` the text ends with, printed
// in one of `cases` ("CR" of "500.00CR", "pm" of "9:30 pm"); 0 where none.
size_t phrase_at_end(std::string_view text, Term term, PrintedCase cases);

// Whether a word (any case) is a day's ordinal suffix in some language
// ("st", "TH", "er").
bool is_day_suffix(std::string_view word);

// Whether `number` takes `suffix` (any case) in a language that writes it:
// "st" after 1, 21 and 31, "th" after 4 and 11, "er" only after 1.
bool suffix_fits_number(std::string_view suffix, uint32_t number);

}  // namespace quill
