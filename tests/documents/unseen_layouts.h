// Statements laid out as current accounts and cards are commonly laid out in
// countries whose banks the reader was never developed against: Italy, the
// Netherlands, France, Spain, Poland, Sweden, Mexico, Canada (in French and
// in English), Japan (in English) and the neobanks that print a currency's
// code after every figure. Each is drawn by the layout generator in a bank's
// own words for its labels and headings, crossed with the axes a bank varies
// by (how a date is written, how a signed amount says which way it went,
// columns, summaries, value dates beside the rows' own; the families test
// crosses each with a row broken over two pages). A person reads every one
// of them: the reader must keep each right, and refuse each tampered copy.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "layout_generator.h"

namespace quill::testing {

struct UnseenLayout {
  std::string name;
  Layout layout;
};

// The words of `code` as a bank of its own prints them.
inline std::shared_ptr<const LanguageWords> bank_words(const std::string& code,
                                                       const std::function<void(LanguageWords&)>& change) {
  auto w = std::make_shared<LanguageWords>(words_of_language(code));
  change(*w);
  return w;
}

inline std::string dated_as(const char* form, int first, int second, int third) {
  char s[24];
  std::snprintf(s, sizeof s, form, first, second, third);
  return s;
}

// "2024-03-04", as Sweden, Poland and Canada print a day.
inline std::string iso_day(const Day& d) {
  return dated_as("%04d-%02d-%02d", d.year, d.month, d.day);
}
// "04-03-2024", as the Netherlands print one.
inline std::string dashed_day(const Day& d) {
  return dated_as("%02d-%02d-%04d", d.day, d.month, d.year);
}
// "2024/03/04", as Japan prints one.
inline std::string year_first_slashed(const Day& d) {
  return dated_as("%04d/%02d/%02d", d.year, d.month, d.day);
}
// "04.03.2024".
inline std::string dotted_day(const Day& d) {
  return dated_as("%02d.%02d.%04d", d.day, d.month, d.year);
}

inline std::vector<UnseenLayout> unseen_layouts() {
  std::vector<UnseenLayout> out;
  auto add = [&](std::string name, const std::function<void(Layout&)>& change) {
    UnseenLayout u{std::move(name), {}};
    change(u.layout);
    out.push_back(std::move(u));
  };
  // A layout of `base`'s with `change` made too.
  auto add_to = [&](std::string name, const std::function<void(Layout&)>& base,
                    const std::function<void(Layout&)>& change) {
    add(std::move(name), [&](Layout& l) {
      base(l);
      change(l);
    });
  };

  // Italy: Dare and Avere, the opening and closing as "Saldo iniziale" and
  // "Saldo finale".
  const auto italian = bank_words("it", [](LanguageWords& w) {
    w.date = "Data contabile";
    w.description = "Descrizione operazioni";
    w.out = "Dare";
    w.in = "Avere";
    w.money_in = "Totale avere";
    w.money_out = "Totale dare";
  });
  auto italy = [italian](Layout& l) {
    l.language = "it";
    l.words = italian;
  };
  add("it, Dare and Avere", italy);
  add_to("it, Dare and Avere, value dates beside", italy, [&](Layout& l) { l.booking_dates = true; });
  add_to("it, Dare and Avere, no balance beside the rows", italy, [&](Layout& l) { l.no_balance_column = true; });
  add_to("it, Dare and Avere, no balance beside the rows, the totals under them", italy, [&](Layout& l) {
    l.no_balance_column = true;
    l.totals_row = "Totale movimenti";
  });
  add_to("it, Dare and Avere, the totals of each way", italy,
         [&](Layout& l) { l.summary = Layout::Summary::Turnover; });

  // The Netherlands: one column of amounts, each marked as a debit or a
  // credit after it, or by "Af" or "Bij" in a column before it.
  const auto dutch = bank_words("nl", [](LanguageWords& w) { w.amount = "Bedrag (EUR)"; });
  auto netherlands = [dutch](Layout& l) {
    l.language = "nl";
    l.words = dutch;
    l.columns = Layout::Columns::SignedBalance;
    l.sign = Layout::Sign::MarkerWords;
    l.date = dashed_day;
  };
  add("nl, Af and Bij after each amount", netherlands);
  add_to("nl, Af and Bij in a column before the amounts", netherlands,
         [&](Layout& l) { l.sign = Layout::Sign::MarkerColumn; });

  // France: Débit and Crédit, the totals of the operations in the summary.
  auto france = [](Layout& l) {
    l.language = "fr";
    l.summary = Layout::Summary::Turnover;
  };
  add("fr, Debit and Credit, the totals of the operations", france);
  add("fr, Debit and Credit, no balance beside the rows, the totals under them", [](Layout& l) {
    l.language = "fr";
    l.no_balance_column = true;
    l.totals_row = "Total des op\xe9rations";
  });
  add("fr, Debit and Credit, the totals under the rows beside the balance", [](Layout& l) {
    l.language = "fr";
    l.totals_row = "Total des op\xe9rations";
  });
  add_to("fr, Debit and Credit, dates with dots", france, [&](Layout& l) { l.date = dotted_day; });

  // Spain: one signed amount and the balance, a value date beside each row.
  const auto spanish = bank_words("es", [](LanguageWords& w) {
    w.date = "Fecha operaci\xf3n";
    w.amount = "Importe";
  });
  auto spain = [spanish](Layout& l) {
    l.language = "es";
    l.words = spanish;
    l.columns = Layout::Columns::SignedBalance;
  };
  add("es, one signed amount", spain);
  add_to("es, one signed amount, value dates beside", spain, [&](Layout& l) { l.booking_dates = true; });
  add_to("es, one signed amount, money out with a trailing minus", spain,
         [&](Layout& l) { l.sign = Layout::Sign::TrailingMinus; });

  // Poland: signed amounts in złoty, the code after every figure.
  const auto polish = bank_words("pl", [](LanguageWords& w) { w.balance = "Saldo po operacji"; });
  auto poland = [polish](Layout& l) {
    l.language = "pl";
    l.words = polish;
    l.columns = Layout::Columns::SignedBalance;
    l.date = iso_day;
    l.currency_after = " PLN";
  };
  add("pl, signed amounts in PLN", poland);
  add("pl, Obciazenia and Uznania, dates with dots", [polish](Layout& l) {
    l.language = "pl";
    l.words = polish;
    l.date = dotted_day;
  });

  // Sweden: signed amounts, days written year first, the summary's totals.
  auto sweden = [](Layout& l) {
    l.language = "sv";
    l.columns = Layout::Columns::SignedBalance;
    l.date = iso_day;
  };
  add("sv, signed amounts", sweden);
  add_to("sv, signed amounts in SEK", sweden, [&](Layout& l) { l.currency_after = " SEK"; });
  add_to("sv, signed amounts, the totals of each way", sweden,
         [&](Layout& l) { l.summary = Layout::Summary::Turnover; });

  // Mexico: Spanish words, figures "1,234.56" after a dollar sign.
  const auto mexican = bank_words("es", [](LanguageWords& w) {
    w.description = "Descripci\xf3n";
    w.out = "Retiros";
    w.in = "Dep\xf3sitos";
    w.opening = "Saldo inicial";
    w.money_in = "Total dep\xf3sitos";
    w.money_out = "Total retiros";
  });
  auto mexico = [mexican](Layout& l) {
    l.language = "es";
    l.words = mexican;
    l.figures_like = "en";
    l.currency_before = "$";
    l.columns = Layout::Columns::InOutBalance;
  };
  add("es-MX, Depositos and Retiros in dollars", mexico);
  add_to("es-MX, Depositos and Retiros in dollars, the totals of each way", mexico,
         [&](Layout& l) { l.summary = Layout::Summary::Turnover; });

  // Canada, in French: Retraits and Dépôts, days written year first.
  const auto canadian_french = bank_words("fr", [](LanguageWords& w) {
    w.description = "Description";
    w.out = "Retraits";
    w.in = "D\xe9p\xf4ts";
  });
  auto quebec = [canadian_french](Layout& l) {
    l.language = "fr";
    l.words = canadian_french;
    l.date = iso_day;
  };
  add("fr-CA, Retraits and Depots", quebec);
  add_to("fr-CA, Retraits and Depots, days without their year", quebec, [&](Layout& l) {
    l.date = [](const Day& d) { return dated_as("%02d/%02d", d.day, d.month, 0); };
    l.period_date = iso_day;
  });

  // Canada, in English: Withdrawals and Deposits, the rows' days without
  // their year, which the period in words gives.
  const auto canadian = bank_words("en", [](LanguageWords& w) {
    w.out = "Withdrawals ($)";
    w.in = "Deposits ($)";
  });
  auto canada = [canadian](Layout& l) {
    l.words = canadian;
    l.period = Layout::Period::Words;
    l.date = [](const Day& d) { return short_month("en", d.month) + " " + dated_as("%02d", d.day, 0, 0); };
  };
  add("en-CA, Withdrawals and Deposits, days without their year", canada);
  add("en-CA, Withdrawals and Deposits, month first", [canadian](Layout& l) {
    l.words = canadian;
    l.period = Layout::Period::Words;
    l.date = [](const Day& d) { return dated_as("%02d/%02d/%04d", d.month, d.day, d.year); };
  });

  // Japan, in English: days written year first with slashes.
  const auto japanese = bank_words("en", [](LanguageWords& w) {
    w.description = "Transaction details";
    w.out = "Withdrawals";
    w.in = "Deposits";
  });
  add("en-JP, Withdrawals and Deposits, days year first", [japanese](Layout& l) {
    l.words = japanese;
    l.date = year_first_slashed;
  });

  // A neobank's one column of signed amounts, the currency's code after
  // every figure, in English with decimal commas and in German.
  auto neobank = [](Layout& l) {
    l.columns = Layout::Columns::SignedBalance;
    l.currency_after = " EUR";
  };
  add_to("neobank en, signed amounts in EUR, decimal commas", neobank, [&](Layout& l) {
    l.figures_like = "de";
    l.date = dotted_day;
  });
  add_to("neobank de, signed amounts in EUR", neobank, [&](Layout& l) {
    l.language = "de";
    l.date = dotted_day;
  });
  add("neobank en, signed amounts after the euro's sign", [&](Layout& l) {
    l.columns = Layout::Columns::SignedBalance;
    l.currency_before = "\x80";
  });
  add_to("neobank fr, signed amounts in EUR", neobank, [&](Layout& l) { l.language = "fr"; });

  // In English, "Dr" or "Cr" in a column of its own before each amount.
  const auto marked_english = bank_words("en", [](LanguageWords& w) {
    w.out = "Dr";
    w.in = "Cr";
  });
  add_to("neobank en, Dr and Cr in a column before the amounts", neobank, [&](Layout& l) {
    l.words = marked_english;
    l.sign = Layout::Sign::MarkerColumn;
  });

  // Cards: a credit limit and the minimum payment above the rows, the
  // payment marked CR.
  add("card en, Minimum payment and Payment due", [](Layout& l) {
    l.card = Layout::Card::MarkedCR;
    l.rows = generated_card_rows;
  });
  add("card en, Payment due and the day it was issued on one line", [](Layout& l) {
    l.card = Layout::Card::MarkedCR;
    l.rows = generated_card_rows;
    l.issued_on = Day{2024, 4, 3};
    l.issued_after_due = true;
  });
  const auto mexican_card = bank_words("es", [&](LanguageWords& w) {
    w = *mexican;
    w.card_words =
        "L\xedmite de cr\xe9"
        "dito $5,000.00  Pago m\xednimo $25.00";
  });
  add_to("card es-MX, Pago minimo, in dollars", mexico, [&](Layout& l) {
    l.words = mexican_card;
    l.card = Layout::Card::MarkedCR;
    l.rows = [] { return card_rows_paid_as("PAGO RECIBIDO"); };
  });
  const auto italian_card = bank_words("it", [&](LanguageWords& w) {
    w = *italian;
    w.card_words = "Limite di credito 5.000,00  Pagamento minimo 25,00";
    w.previous = "Saldo precedente";
    w.new_balance = "Nuovo saldo";
  });
  add_to("card it, Pagamento minimo", italy, [&](Layout& l) {
    l.words = italian_card;
    l.card = Layout::Card::MarkedCR;
    l.rows = [] { return card_rows_paid_as("PAGAMENTO RICEVUTO"); };
  });
  const auto dutch_card = bank_words("nl", [](LanguageWords& w) {
    w.card_words = "Bestedingslimiet 5.000,00  Minimaal te betalen 25,00";
    w.previous = "Vorig saldo";
    w.new_balance = "Nieuw saldo";
  });
  add("card nl, Minimaal te betalen", [&](Layout& l) {
    l.language = "nl";
    l.words = dutch_card;
    l.date = dashed_day;
    l.card = Layout::Card::MarkedCR;
    l.rows = generated_card_rows;
  });
  // A card's payment printed bare like its purchases, told apart by its
  // words alone.
  add_to("card it, the payment told by its words", italy, [&](Layout& l) {
    l.words = italian_card;
    l.card = Layout::Card::PaymentWords;
    l.rows = [] { return card_rows_paid_as("PAGAMENTO RICEVUTO"); };
  });
  add("card nl, the payment told by its words", [&](Layout& l) {
    l.language = "nl";
    l.words = dutch_card;
    l.date = dashed_day;
    l.card = Layout::Card::PaymentWords;
    l.rows = [] { return card_rows_paid_as("BETALING ONTVANGEN"); };
  });
  add("card pl, Minimalna kwota do zaplaty", [&](Layout& l) {
    l.language = "pl";
    l.date = dotted_day;
    l.card = Layout::Card::MarkedCR;
    l.rows = generated_card_rows;
  });
  add("card sv, Lagsta belopp att betala", [](Layout& l) {
    l.language = "sv";
    l.date = iso_day;
    l.card = Layout::Card::MarkedCR;
    l.rows = generated_card_rows;
  });
  return out;
}

}  // namespace quill::testing
