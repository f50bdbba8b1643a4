// Statements written along the axes a bank's layout varies by: how a date is
// written, the language of the labels, headings and months, the order of the
// columns, how a signed amount or a marker says which way money went, a fee
// taken on the same line, balances printed once per day, a page break inside
// a row, summary boxes, a label and its figure printed as one run, figures
// without a leading zero, a note beside the balance, a column of references,
// an overdraft printed bare, and cards. Beyond one value of one axis over a
// plain statement, a layout can combine any of them and print what the
// families a wrong reading also fits are made of: rows in any month and year,
// the period in words or not at all, a closing line dated the period's end,
// totals without an opening, lines of another product's terms, a card's
// running balance, rows in bands, pending rows, a second account after the
// first, and pages of a longer statement of which only some are printed.
// Every statement is drawn with the tests' PDF writer from the same
// transactions, as printed and in tampered copies: one amount changed, one
// balance changed (where balances are printed), one row removed, the closing
// figure changed, one total changed (where the summary prints them), an
// amount printed with its fee in it, a closing printed with the other sign.
//
// The transactions are the statement's own facts: a reading that keeps the
// statement must keep exactly them (expected_facts), and a file no reading
// of which as one statement is sound says why.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "documents/pdf_builder.h"

namespace quill::testing {

// A day of the calendar.
struct Day {
  int year = 2024;
  int month = 3;
  int day = 1;
};

// The facts of one generated statement.
struct GeneratedRow {
  int day;
  std::string payee;  // ASCII
  int64_t cents;      // positive money in, negative money out
  int64_t fee = 0;    // a fee taken on the same line, money out (cents, positive)
  int month = 3;
  int year = 2024;
  // Printed but not yet taken: no balance moves with it and no reading
  // keeps it.
  bool pending = false;
  // Its date covered on the page (a black box over a copy) but for the
  // last characters of its time: it prints no date, and none is kept.
  bool date_covered = false;
  // Printed with its amount beside the balance before it, unchanged (a
  // collection attempted and not made): no transaction, and no total
  // counts it.
  bool untaken = false;
  // Booked but still clearing (a cheque paid in): the balance takes it,
  // the day's available balance does not yet; printed after the credit's
  // mark "C" where the layout prints what is available.
  bool clearing = false;
  Day when() const { return {year, month, day}; }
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

// A card's transactions, its payment described as `payment`.
inline std::vector<GeneratedRow> card_rows_paid_as(const std::string& payment) {
  auto rows = generated_card_rows();
  rows[2].payee = payment;
  return rows;
}

// Transactions of which some pay a fee on the same line.
inline std::vector<GeneratedRow> generated_fee_rows() {
  auto rows = generated_rows();
  rows[1].fee = 150;
  rows[4].fee = 300;
  return rows;
}

// Those, and fees charged on lines of their own, each its figure alone
// under the fee's heading.
inline std::vector<GeneratedRow> generated_fee_lines() {
  auto rows = generated_fee_rows();
  GeneratedRow notices{12, "SMS NOTIFICATION FEE", 0};
  notices.fee = 70;
  GeneratedRow admin{28, "MONTHLY ADMIN FEE", 0};
  admin.fee = 750;
  rows.insert(rows.begin() + 3, notices);
  rows.push_back(admin);
  return rows;
}

struct LanguageWords;

// What a layout changes of the plain statement.
struct Layout {
  std::string axis;
  std::string name;
  // Dates: a format of the row's day, and the one the period line prints
  // (the same unless the rows' form has no year).
  std::function<std::string(const Day&)> date = nullptr;
  std::function<std::string(const Day&)> period_date = nullptr;
  // The statement's period and how it is printed: in the rows' form, in
  // words ("1 January 2026"), or not at all.
  Day first_day{2024, 3, 1};
  Day last_day{2024, 3, 31};
  enum class Period { Numbers, Words, None } period = Period::Numbers;
  // The transactions, where the axis needs others than the plain ones.
  std::function<std::vector<GeneratedRow>()> rows = nullptr;
  // The balance before the first row; the plain one where unset.
  std::optional<int64_t> opening;
  // Labels, headings and month names.
  std::string language = "en";
  enum class Columns {
    OutInBalance,
    InOutBalance,
    SignedBalance,
    DescriptionLast,
    DateLast
  } columns = Columns::OutInBalance;
  // How a signed amount is printed (Columns::SignedBalance, Card::Signed).
  enum class Sign {
    LeadingMinus,
    TrailingMinus,
    Parentheses,
    PlusMinus,
    MarkerWords,
    MarkerInFigure,
    // Every amount marked, its marker abbreviated with a point and printed
    // in the figure's run: "998.00 Dr.", "26,425.24 Cr.".
    MarkerWithPoint,
    // The marker a word of the figure's own run ("30,000.00 Kt"), the
    // digits where the bare figures end and the marker sticking out.
    MarkerWordsInRun,
    // Each amount bare, the language's word for its way ("Af", "Bij") in a
    // column of its own before it, under the headings of both ways.
    MarkerColumn,
    // Each amount bare, its marker ("Dr", "Kt") in a column of its own
    // after it, too far off to be the figure's, under both markers ("Dr/Cr").
    MarkerColumnAfter
  } sign = Sign::LeadingMinus;
  bool fee_column = false;
  // The fee's heading printed with a footnote's mark ("Fee*"), and every
  // figure of money out, the fees' too, printed with a leading minus in its
  // own column.
  bool fee_heading_marked = false;
  bool money_out_signed = false;
  // Words printed over the fee column instead of the language's for a fee.
  std::string fee_heading_instead = "";
  // Words printed over both money columns instead of the language's for
  // money out and in ("Amount" over each): headings that name no way.
  std::string amounts_heading = "";
  // Under the summary, the total of the fees taken, under its own label.
  bool fee_total = false;
  bool balance_once_per_day = false;
  // No balance beside the rows: a line of its own after each day's rows.
  bool day_end_lines = false;
  // Those lines dated, the balance's word letter-spaced ("S A L D O"),
  // each after a dated line of the day's available balance (the day's
  // balance less its rows still clearing) in the amounts' column.
  bool day_end_dated = false;
  // The balance lines printed in the one column of signed amounts, the
  // first under the opening's label, and that label again over the balance
  // reached every `subtotal_every` rows (a subtotal, no second opening).
  int subtotal_every = 0;
  bool page_break_inside_row = false;
  // Totals: money in, money out and the closing, no opening anywhere.
  // HeadingsInPlace: a line of headings over a line of as many figures,
  // each figure set right of the heading over its place, under none of it.
  // Turnover: the opening labelled, then the totals of money in and of
  // money out and the closing.
  enum class Summary {
    Labelled,
    None,
    Headings,
    OneRun,
    Totals,
    HeadingsInPlace,
    Turnover,
    // Each end of the period under a label of its date, and beside it the
    // balance of that end under its own label: "From Date: 01/03/2024
    // Opening balance: 1,234.00", the lines of a block laid like a table.
    DatedLabels
  } summary = Summary::Labelled;
  bool no_leading_zero = false;
  bool note_right_of_balance = false;
  // Beside the transaction's own date, printed on a day's first row only, a
  // column of the days the bank booked each row (some a day earlier),
  // printed on every row under a heading in the statement's words.
  bool booking_dates = false;
  // The table's headings and figures set from their columns' left edges,
  // each figure's right edge where its width ends it.
  bool figures_set_left = false;
  // Some amounts carry a footnote's mark after their digits ("12.00*").
  bool footnote_marks = false;
  bool reference_column = false;
  // The letters before each reference's digits; none prints the digits
  // alone, a whole number beside the figures ("700157").
  std::string reference_prefix = "REF";
  // The first row's reference number, each next row's 37 more.
  int reference_first = 700120;
  // Balances (and the summary's figures) printed without their sign.
  bool overdraft_bare = false;
  // Or with their sign after the digits, a plus in credit ("1,240.50+").
  bool balances_sign_after = false;
  // A row's balance in credit marked with the credit's word beside its
  // digits ("1,354.90 Kt"), one overdrawn printed bare; the summary's
  // figures marked either way ("333.44 Dt").
  bool credit_marked_balances = false;
  // A card: its payment marked CR, with a trailing minus, in the sign
  // (PaymentWords: printed bare like the purchases, its words alone telling
  // it apart)
  // form of `sign` (purchases bare where that form marks only one way);
  // SummaryPayment: printed in the summary alone, in its words and with its
  // date, between the previous balance and the balance it leaves, the
  // purchases the only rows.
  enum class Card { No, MarkedCR, TrailingMinus, Signed, PaymentWords, SummaryPayment } card = Card::No;
  // A card printing what is owed after each row, rising with purchases.
  bool card_balance = false;
  // No balance beside the rows: money in and money out listed bare in
  // sections of their own under titles in the statement's words, the
  // summary printing each section's total.
  bool sections = false;
  // In those sections, money out printed with a trailing minus ("318.56-").
  bool sections_signed = false;
  // Each row in a band: a line of its details above the dated line and one
  // below, a blank gap between rows.
  bool bands = false;
  // Lines printed between the summary and the table (an advert, another
  // product's terms).
  std::vector<std::string> notes;
  // A last row dated the period's end with the closing balance, printed
  // with its sign even where the rows' balances are bare.
  bool closing_row = false;
  bool closing_row_signed = false;
  // Or its figure printed bare with the marker of its side of zero ("Dr").
  bool closing_row_marked = false;
  // After the rows, the closing's label and figure on a line of their own,
  // undated, the label where the descriptions stand.
  bool closing_line = false;
  // Pending rows printed in a table of their own after the statement's,
  // under a sentence, or under a title of nothing but words for pending
  // rows ("Pending card transactions").
  bool pending_table = false;
  bool pending_titled = false;
  // A second account's statement printed after the first, opening at the
  // first's closing.
  std::function<std::vector<GeneratedRow>()> second_account = nullptr;
  // After the rows, the summary of another account of the holder's whose
  // rows are not printed: its number, opening, money in and out and
  // closing, which lead from the one to the other or, tampered, miss by
  // 1.00.
  enum class OtherBox { None, AddsUp, Misses } other_box = OtherBox::None;
  // After the rows, a table of another product's (a mortgage's instalments
  // and its capital outstanding), its figures where the balance stands,
  // under a title in the statement's words or under none.
  enum class OtherTable { None, Titled, Untitled } other_table = OtherTable::None;
  // After the rows, the closing and under it the balance available, where
  // the balance stands.
  bool available_line = false;
  // Pages of `rows_per_page` rows, each ending "Carried forward" and
  // numbered "Page n of m", the next opening "Brought forward"; only pages
  // `first_page` to `last_page` (0: the last) are printed.
  int rows_per_page = 0;
  int first_page = 1;
  int last_page = 0;
  // On each page's "Carried forward" line, where the dates stand, a note of
  // the balances it carries: the one carried, the one the page was brought
  // forward with and 0.00 ("915.81/800.07/0.00").
  bool carried_note = false;
  // After the rows, a box of what each kind of transaction cost, its fees
  // charged where the balance stands, under the language's word for a fee,
  // or under a word that names none (OtherHeading: "Amount").
  enum class FeeBox { None, FeeHeading, OtherHeading } fee_box = FeeBox::None;
  // Pages that print neither their numbers nor the balance carried over:
  // each page's rows simply go on on the next.
  bool pages_bare = false;
  // Pages that carry the balance over in the statement's words but print
  // no numbers, each headed by the period and ending on its balance carried
  // forward (the last page too) over the bank's address at its foot.
  bool pages_unnumbered = false;
  // On those pages, the date a later page's balance brought forward prints:
  // none, the day of the page before's last row, or the period's first day
  // (as the first page's does, where no summary names the opening); and
  // the first page's dated the day before the period starts instead.
  enum class ForwardDate { None, LastRow, PeriodStart } later_forward_date = ForwardDate::None;
  bool first_forward_day_before = false;
  // The day the statement was issued, printed in a run of its own between a
  // branch's name and its frequency on one line, far apart from both
  // ("Branch 12 High Street      Issued on 05/05/2024      Monthly").
  std::optional<Day> issued_on = std::nullopt;
  // The period printed at the end of the account's line, after the bank's
  // name ("Account 4400 … Example Bank Statement period 01/03/2024 to
  // 31/03/2024"), in place of a line of its own.
  bool period_after_bank = false;
  // That day printed at the end of a line of its own, right after the day
  // the payment is due, at the spacing of words ("Payment due 17/05/2024
  // Issued on 03/05/2024").
  bool issued_after_due = false;
  // After the summary, a box of what falls due after the period, its
  // balance labelled as one ("Balance 331.83"), under its title or none.
  enum class LaterBox { None, Titled, Untitled } later_box = LaterBox::None;
  // The period line, the summary's labels and the rows' payees printed with
  // their letters spaced out ("P e r i o d", "S A L A R Y"), a fifth of the
  // type's size apart and each word a half of it from the next; digits and
  // marks set close as ever.
  bool letters_spaced = false;
  // Each row's date printed as runs of its own parts ("Mar" and "05"), a
  // word's gap apart, too far for the text layer to take them for one run.
  bool date_parts_apart = false;
  // The moment the statement was printed, a day after its period, at the
  // page's top right with its time of day ("02/04/2024 \xe0s 09:13:18h").
  std::optional<Day> printed_on = std::nullopt;
  // A bank's own words for its labels and headings, in `language`, in place
  // of the language's plain ones.
  std::shared_ptr<const LanguageWords> words = nullptr;
  // The language whose form of a figure the statement prints ("1,234.56" in
  // Mexico), where it is not its own.
  std::string figures_like = "";
  // A currency printed with every amount and balance: its code after the
  // figure ("1.234,56 EUR") or its sign before it ("$1,234.56").
  std::string currency_after = "";
  std::string currency_before = "";
  // Some payments' descriptions go on, in the same run, to the figures of
  // what they were made of: "… CASH OUT 100.00" (the whole amount), "… CASH
  // OUT 20.00 PURCHASE 2.99" (its two parts), in the statement's words.
  bool figures_in_descriptions = false;
  // From this row on, each amount printed with a space after each of its
  // characters ("2 5 5 . 0 0"), as a text layer that draws every character
  // on its own may give it.
  int amounts_spaced_from = -1;
  // Every figure printed in whole units, without cents ("4,510",
  // "21.500.000"), as currencies without a minor unit print them: the rows'
  // and the opening's cents are whole units.
  bool whole_units = false;
  // An account's rows printed with no balance beside them: only the
  // opening and closing the summary names lead from one to the other.
  bool no_balance_column = false;
  // After the rows, a line of their totals under this label, each way's
  // total in its own column ("Total des op\xe9rations  1 218,43  2 151,37").
  std::string totals_row = "";
};

// The word between a date and its time of day in the language `code`.
inline std::string time_joiner(const std::string& code) {
  const std::pair<const char*, const char*> joiners[] = {
      {"de", "um"}, {"fr", "\xe0"}, {"es", "a las"}, {"pt", "\xe0s"}, {"it", "alle"}, {"nl", "om"}, {"sv", "kl"}};
  for (const auto& [language, joiner] : joiners)
    if (code == language) return joiner;
  return "at";
}

// The label of the day a statement was issued, in the words of the
// language `code`.
inline std::string issued_label(const std::string& code) {
  if (code == "de") return "Erstellt am";
  if (code == "fr") return "Date d'\xe9mission";
  if (code == "es") return "Emitido el";
  if (code == "pt") return "Emitido em";
  if (code == "it") return "Data di emissione";
  if (code == "nl") return "Datum afschrift";
  if (code == "ms") return "Tarikh penyata";
  if (code == "id") return "Tanggal cetak";
  if (code == "af") return "Datum uitgereik";
  if (code == "pl") return "Data wyciagu";
  if (code == "sv") return "Utskriftsdatum";
  return "Issued on";
}

// What a statement says of what falls due, in the words of one language:
// the title of a box of what falls due after the period, the label of the
// day a payment is due, and how a card describes the payment made to it.
struct DueWords {
  std::string later_box_title, due_label, card_payment;
};

inline const DueWords& due_words(const std::string& code) {
  static const std::map<std::string, DueWords> all = {
      {"en", {"Upcoming payments", "Payment due", "PAYMENT RECEIVED"}},
      {"de", {"Geplante Zahlungen", "F\xe4llig am", "ZAHLUNG ERHALTEN"}},
      {"fr",
       {"Op\xe9rations \xe0 venir",
        "\xc9"
        "ch\xe9"
        "ance",
        "VOTRE PAIEMENT"}},
      {"es", {"Pr\xf3ximos pagos", "Vencimiento", "PAGO RECIBIDO"}},
      {"pt", {"Pr\xf3ximas faturas", "Vencimento", "PAGAMENTO RECEBIDO"}},
  };
  const auto it = all.find(code);
  return it == all.end() ? all.at("en") : it->second;
}

// The lines a statement prints whatever else its layout does, in the words
// of one language: a page's number among the pages ("Page 1 of 3"), the
// balance brought forward where no summary names the opening, the balances
// a page break carries over, the account's and the branch's lines, the
// bank's address at a page's foot, a day's closing balance, the sentence
// over rows not yet booked, the heading over one column of signed amounts,
// a note beside a balance, and what a card's title adds.
struct StatementLines {
  std::string code;
  // "Page" and "of", printed about the page's number and the count of pages.
  std::string page, page_of;
  // Over the first row, where no summary names the opening; over a later
  // page's first row; under a page's last row; and over the first row and
  // under the last of each page that prints no numbers.
  std::string opening_forward, brought_forward, carried_forward, forward_at_head, forward_at_foot;
  std::string account, office, branch, monthly;
  std::string end_of_day, pending_sentence, amount, note, card;
};

inline const StatementLines& statement_lines(const std::string& code) {
  static const std::vector<StatementLines> all = {
      {"en", "Page", "of", "Balance brought forward", "Brought forward", "Carried forward", "Balance brought forward",
       "Balance carried forward", "Account", "Registered office 1 High Street Leeds", "Branch 12 High Street",
       "Monthly", "End of day balance", "Pending transactions, not yet taken from the balance", "Amount",
       "Note 12 kept", "Card"},
      {"de", "Seite", "von", "Saldovortrag",
       "\xdc"
       "bertrag",
       "\xdc"
       "bertrag",
       "Saldovortrag", "Neuer Saldo Vortrag", "Konto",
       "Sitz der Bank Hauptstra\xdf"
       "e 1 Leeds",
       "Filiale Hauptstra\xdf"
       "e 12",
       "Monatlich", "Tagessaldo", "Vorgemerkte Ums\xe4tze, noch nicht vom Saldo abgebucht", "Betrag",
       "Hinweis 12 beachten", "Karte"},
      {"fr", "Page", "sur", "Solde report\xe9", "Report", "\xc0 reporter", "Solde report\xe9", "Solde \xe0 reporter",
       "Compte", "Si\xe8ge social 1 rue Haute Leeds", "Agence 12 rue Haute", "Mensuel", "Solde du jour",
       "Op\xe9rations en attente, pas encore d\xe9"
       "bit\xe9"
       "es du solde",
       "Montant", "Note 12 jointe", "Carte"},
      {"es", "P\xe1gina", "de", "Saldo anterior", "Suma anterior", "Suma y sigue", "Suma anterior", "Suma y sigue",
       "Cuenta", "Domicilio social Calle Mayor 1 Leeds", "Sucursal Calle Mayor 12", "Mensual", "Saldo diario",
       "Movimientos pendientes, a\xfan no cargados en el saldo", "Importe", "Nota 12 adjunta", "Tarjeta"},
      {"pt", "P\xe1gina", "de", "Saldo anterior", "Saldo transportado", "A transportar", "Saldo transportado",
       "Saldo a transportar", "Conta", "Sede social Rua Alta 1 Leeds", "Ag\xeancia Rua Alta 12", "Mensal",
       "Saldo do dia", "Movimentos pendentes, ainda n\xe3o debitados do saldo", "Montante", "Nota 12 anexa",
       "Cart\xe3o"},
      {"it", "Pagina", "di", "Saldo riportato", "Riporto", "A riportare", "Saldo riportato", "Saldo da riportare",
       "Conto", "Sede legale Via Alta 1 Leeds", "Filiale Via Alta 12", "Mensile", "Saldo giornaliero",
       "Operazioni in sospeso, non ancora addebitate sul saldo", "Importo", "Nota 12 allegata", "Carta"},
      {"nl", "Pagina", "van", "Saldo vorig afschrift", "Transport", "Transport", "Transport", "Saldo transport",
       "Rekening", "Statutaire zetel Hoofdstraat 1 Leeds", "Kantoor Hoofdstraat 12", "Maandelijks", "Dagsaldo",
       "Transacties in behandeling, nog niet van het saldo afgeschreven", "Bedrag", "Noot 12 bijgevoegd", "Kaart"},
      {"ms", "Muka surat", "daripada", "Baki dibawa ke hadapan", "Baki dibawa ke hadapan", "Baki dibawa ke hadapan",
       "Baki dibawa ke hadapan", "Baki dibawa ke hadapan", "Akaun", "Pejabat berdaftar 1 Jalan Besar Leeds",
       "Cawangan 12 Jalan Besar", "Bulanan", "Baki harian", "Transaksi belum selesai, belum ditolak daripada baki",
       "Amaun", "Nota 12 dilampirkan", "Kad"},
      {"id", "Halaman", "dari", "Saldo sebelumnya", "Saldo pindahan", "Saldo dipindahkan", "Saldo pindahan",
       "Saldo dipindahkan", "Rekening", "Kantor pusat Jalan Raya 1 Leeds", "Cabang Jalan Raya 12", "Bulanan",
       "Saldo harian", "Transaksi tertunda, belum dipotong dari saldo", "Nominal", "Catatan 12 terlampir", "Kartu"},
      {"af", "Bladsy", "van", "Saldo oorgebring", "Saldo oorgebring", "Saldo oorgedra", "Saldo oorgebring",
       "Saldo oorgedra", "Rekening", "Geregistreerde kantoor Hoofstraat 1 Leeds", "Tak Hoofstraat 12", "Maandeliks",
       "Dagsaldo", "Hangende transaksies, nog nie van die saldo afgetrek nie", "Bedrag", "Nota 12 aangeheg", "Kaart"},
      // Polish written without its letters' marks, as its other words are.
      {"pl", "Strona", "z", "Saldo z przeniesienia", "Saldo z przeniesienia", "Saldo do przeniesienia",
       "Saldo z przeniesienia", "Saldo do przeniesienia", "Rachunek", "Siedziba banku ul. Glowna 1 Leeds",
       "Oddzial ul. Glowna 12", "Miesieczny", "Saldo dzienne", "Operacje oczekujace, jeszcze nie ujete w saldzie",
       "Kwota", "Uwaga 12 w zalaczeniu", "Karta"},
      {"sv", "Sida", "av",
       "Ing\xe5"
       "ende saldo",
       "\xd6verf\xf6rt saldo", "Att \xf6verf\xf6ra", "\xd6verf\xf6rt saldo", "Saldo att \xf6verf\xf6ra", "Konto",
       "Huvudkontor Storgatan 1 Leeds", "Kontor Storgatan 12", "M\xe5nadsvis", "Dagens saldo",
       "Reserverade belopp, \xe4nnu inte dragna fr\xe5n saldot", "Belopp", "Not 12 bifogad", "Kort"},
  };
  for (const auto& l : all)
    if (l.code == code) return l;
  return all.front();
}

// The words of a statement that takes fees in a column of their own and
// labels its period's ends as dates, in one language: the fees' heading and
// their total's label, the labels of the dates the period runs from and to,
// and a title over rows not yet booked.
struct FeeColumnWords {
  std::string code, fee_heading, fee_total, from_date, to_date, pending_title;
};

inline const FeeColumnWords& fee_column_words(const std::string& code) {
  static const std::vector<FeeColumnWords> all = {
      {"en", "Fee", "Total fees", "From Date:", "To Date:", "Pending card transactions"},
      {"de", "Geb\xfchr", "Geb\xfchren gesamt", "Datum von:", "Datum bis:", "Vorgemerkte Kartenums\xe4tze"},
      {"fr", "Frais", "Total frais", "Date du :", "Date au :", "Op\xe9rations carte en attente"},
      {"es", "Comisi\xf3n", "Total comisiones", "Fecha desde:", "Fecha hasta:", "Movimientos de tarjeta pendientes"},
  };
  for (const auto& w : all)
    if (w.code == code) return w;
  return all.front();
}

// A change a tampered copy makes.
struct Change {
  int amount_row = -1;   // that row's printed amount is 1.00 more
  int balance_row = -1;  // that row's printed balance is 1.00 more
  int removed = -1;      // that row is not printed
  bool closing = false;  // the closing figure printed last is 1.00 more
  bool total = false;    // the summary's total of money in is 1.00 more
  // The first row with a fee prints its amount with the fee in it, as a
  // reading that takes the fee inside the amount would have it.
  bool fee_absorbed = false;
  // The closing (of the summary, and of a closing line printed with its
  // sign) printed with the other sign.
  bool closing_sign_flipped = false;
  bool fee_total = false;  // the printed total of fees is 1.00 more
};

struct LanguageWords {
  std::string code, title, period_from, period_to, opening, closing, date, description, out, in, balance;
  std::vector<std::string> months;  // the month names, January first
  std::string card_words;           // two of a card's own phrases
  std::string previous, new_balance;
  // The month names written out, January first (the short ones where
  // none are given), and the summary's totals.
  std::vector<std::string> full_months = {};
  std::string money_in = "", money_out = "";
  // The heading over one column of signed amounts ("Amount" where none).
  std::string amount = "";
};

// The heading over the days a bank booked its rows, in the words of the
// language `code`.
inline std::string booking_date_heading(const std::string& code) {
  if (code == "de") return "Valuta";
  if (code == "fr") return "Date de valeur";
  if (code == "es") return "Fecha valor";
  if (code == "pt") return "Data valor";
  if (code == "it") return "Data valuta";
  if (code == "nl") return "Valutadatum";
  if (code == "pl") return "Data ksiegowania";
  if (code == "sv") return "Valutadag";
  if (code == "ms") return "Tarikh nilai";
  if (code == "id") return "Tanggal valuta";
  if (code == "af") return "Waardedatum";
  return "Value date";
}

// The title of a mortgage's table and the label of the balance available,
// in the words of the language `code`.
inline std::pair<std::string, std::string> other_product_words(const std::string& code) {
  if (code == "de") return {"Baufinanzierung", "Verf\xfcgbar"};
  if (code == "fr") return {"Pr\xeat immobilier", "Solde disponible"};
  if (code == "es") return {"Pr\xe9stamo hipotecario", "Saldo disponible"};
  if (code == "pt")
    return {
        "Cr\xe9"
        "dito habita\xe7\xe3o",
        "Saldo dispon\xedvel"};
  return {"Mortgage", "Available balance"};
}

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
       "New balance",
       {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
        "December"},
       "Money in",
       "Money out"},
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
       "Neuer Saldo",
       {"Januar", "Februar", "M\xe4rz", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober", "November",
        "Dezember"},
       "Summe Haben",
       "Summe Soll"},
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
       "Nouveau solde",
       {"janvier", "f\xe9vrier", "mars", "avril", "mai", "juin", "juillet", "ao\xfbt", "septembre", "octobre",
        "novembre",
        "d\xe9"
        "cembre"},
       "Total des cr\xe9"
       "dits",
       "Total des d\xe9"
       "bits"},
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
       "Saldo actual",
       {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto", "septiembre", "octubre", "noviembre",
        "diciembre"},
       "Total abonos",
       "Total cargos"},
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
       "Saldo atual",
       {"janeiro", "fevereiro", "mar\xe7o", "abril", "maio", "junho", "julho", "agosto", "setembro", "outubro",
        "novembro", "dezembro"},
       "Total de cr\xe9"
       "ditos",
       "Total de d\xe9"
       "bitos"},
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
      // Polish as a file drawn in the plain Helvetica can print it: its
      // letters outside that font's code page written without their marks.
      {"pl",
       "Wyciag z rachunku",
       "Okres od",
       "do",
       "Saldo poczatkowe",
       "Saldo koncowe",
       "Data operacji",
       "Opis operacji",
       "Obciazenia",
       "Uznania",
       "Saldo",
       {"sty", "lut", "mar", "kwi", "maj", "cze", "lip", "sie", "wrz", "paz", "lis", "gru"},
       "Limit kredytowy 5 000,00  Minimalna kwota do zaplaty 25,00",
       "Saldo poprzednie",
       "Saldo biezace",
       {},
       "Suma uznan",
       "Suma obciazen",
       "Kwota"},
      {"sv",
       "Kontoutdrag",
       "Period",
       "-",
       "Ing\xe5"
       "ende saldo",
       "Utg\xe5"
       "ende saldo",
       "Bokf\xf6ringsdag",
       "Text",
       "Uttag",
       "Ins\xe4ttningar",
       "Saldo",
       {"jan", "feb", "mar", "apr", "maj", "jun", "jul", "aug", "sep", "okt", "nov", "dec"},
       "Kreditgr\xe4ns 5 000,00  L\xe4gsta belopp att betala 25,00",
       "F\xf6reg\xe5"
       "ende saldo",
       "Nytt saldo",
       {"januari", "februari", "mars", "april", "maj", "juni", "juli", "augusti", "september", "oktober", "november",
        "december"},
       "Summa ins\xe4ttningar",
       "Summa uttag",
       "Belopp"},
  };
  for (const auto& l : all)
    if (l.code == code) return l;
  return all.front();
}

// Whether the language writes its figures "1.234,56".
inline bool decimal_comma(const std::string& language) {
  return language == "de" || language == "es" || language == "pt" || language == "it" || language == "nl" ||
         language == "id" || language == "fr" || language == "af" || language == "pl" || language == "sv";
}

inline std::string generated_money(int64_t cents, const std::string& language, bool no_leading_zero = false) {
  const bool negative = cents < 0;
  const int64_t m = negative ? -cents : cents;
  const bool space_apart = language == "fr" || language == "af" || language == "pl" || language == "sv";
  const char thousands = space_apart ? ' ' : decimal_comma(language) ? '.' : ',';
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

// The word `language` prints after a figure that went out (a debit) or came
// in: "Dr" and "Cr", Afrikaans "Dt" and "Kt", Indonesian "Db" and "K", Dutch
// "Af" and "Bij".
inline std::string marker_word(const std::string& language, bool debit) {
  if (language == "af") return debit ? "Dt" : "Kt";
  if (language == "id") return debit ? "Db" : "K";
  if (language == "nl") return debit ? "Af" : "Bij";
  return debit ? "Dr" : "Cr";
}

// The day written "dd/mm/yyyy", the plain form.
inline std::string plain_date(const Day& d) {
  char out[32];
  std::snprintf(out, sizeof out, "%02d/%02d/%04d", d.day, d.month, d.year);
  return out;
}

// The short name of `month` (1 to 12) in `language`.
inline const std::string& short_month(const std::string& language, int month) {
  return words_of_language(language).months[static_cast<size_t>(month - 1)];
}

// The day in the words of `language`: "1 January 2026", "1. Januar 2026",
// "1 de enero de 2026".
inline std::string words_date(const std::string& language, const Day& d) {
  const LanguageWords& w = words_of_language(language);
  const std::string& month = (w.full_months.empty() ? w.months : w.full_months)[static_cast<size_t>(d.month - 1)];
  const std::string day = std::to_string(d.day), year = std::to_string(d.year);
  if (language == "de") return day + ". " + month + " " + year;
  if (language == "es" || language == "pt") return day + " de " + month + " de " + year;
  return day + " " + month + " " + year;
}

struct GeneratedStatement {
  PdfBuilder pdf;
  bool prints_balances = true;  // a row's balance can be changed
  bool prints_fees = false;     // a row's amount can take its fee in
};

// The balances after each row of `rows` from `opening`, a card's as what is
// owed (rising with purchases); pending rows move nothing.
inline std::vector<int64_t> running_balances(const Layout& layout, const std::vector<GeneratedRow>& rows,
                                             int64_t opening) {
  const int way = layout.card != Layout::Card::No ? -1 : 1;
  std::vector<int64_t> out;
  for (const auto& r : rows) {
    if (!r.pending && !r.untaken) opening += way * (r.cents - r.fee);
    out.push_back(opening);
  }
  return out;
}

inline int64_t generated_opening(const Layout& layout) {
  return layout.opening.value_or(layout.overdraft_bare ? 30000 : kGeneratedOpening);
}

// The statement `layout` draws of `rows`, with `change` made.
inline GeneratedStatement generate_statement(const Layout& layout, const std::vector<GeneratedRow>& rows,
                                             const Change& change = {}) {
  const LanguageWords& w = layout.words ? *layout.words : words_of_language(layout.language);
  const std::string& lang = layout.language;
  auto money = [&](int64_t c) {
    std::string figure = generated_money(c < 0 ? -c : c, layout.figures_like.empty() ? lang : layout.figures_like,
                                         layout.no_leading_zero);
    if (layout.whole_units) figure.resize(figure.size() - 3);
    return (c < 0 ? "-" : "") + layout.currency_before + figure + layout.currency_after;
  };
  const StatementLines& fixed = statement_lines(lang);
  const std::string amount_heading = w.amount.empty() ? fixed.amount : w.amount;
  auto date = [&](const Day& d) { return layout.date ? layout.date(d) : plain_date(d); };
  const bool card = layout.card != Layout::Card::No;
  const bool card_balance = card && layout.card_balance;
  const bool summary_payment = layout.card == Layout::Card::SummaryPayment;
  const int64_t opening = generated_opening(layout);
  const std::vector<int64_t> balances = running_balances(layout, rows, opening);
  const int64_t closing = balances.empty() ? opening : balances.back();
  int fee_row = -1;
  for (size_t i = 0; i < rows.size() && fee_row < 0; ++i)
    if (rows[i].fee) fee_row = static_cast<int>(i);

  GeneratedStatement out;
  out.prints_balances = (!card || card_balance) && !layout.no_balance_column;
  out.prints_fees = layout.fee_column && fee_row >= 0;
  PdfBuilder& b = out.pdf;
  // Pages: only those from first_page to last_page are drawn.
  const int per_page = layout.rows_per_page;
  const int pages = per_page ? std::max<int>(1, (static_cast<int>(rows.size()) + per_page - 1) / per_page) : 1;
  // Without pages of its own a layout may still break a row over two.
  const int last_page = layout.last_page ? layout.last_page : per_page ? pages : std::numeric_limits<int>::max();
  int page_no = 1;
  auto shown = [&] { return page_no >= layout.first_page && page_no <= last_page; };
  auto text = [&](float x, float y, const std::string& s) {
    if (shown()) b.text(x, y, s);
  };
  auto right_text = [&](float right, float y, const std::string& s) {
    if (shown()) b.right_text(right, y, s);
  };
  if (shown()) b.page();
  // Text as the layout spaces it: each letter a piece of its own, each
  // stretch of digits and marks one piece, set apart within a word by
  // kLetterGap and between words by kWordGap.
  auto spaced_text = [&](float x, float y, const std::string& s) {
    if (!layout.letters_spaced) return text(x, y, s);
    constexpr float kLetterGap = 1.8f, kWordGap = 4.5f;
    const auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || (c & 0x80); };
    for (size_t i = 0; i < s.size();) {
      if (s[i] == ' ') {
        x += kWordGap - kLetterGap;
        ++i;
        continue;
      }
      size_t end = i + 1;
      if (!letter(s[i]))
        while (end < s.size() && s[end] != ' ' && !letter(s[end])) ++end;
      const std::string piece = s.substr(i, end - i);
      text(x, y, piece);
      x += PdfBuilder::text_width(piece, 9) + kLetterGap;
      i = end;
    }
  };
  // A row's date as the layout prints it: whole, or each of its parts a run
  // of its own, kDatePartsGap apart (wider than the text layer's word break
  // of 0.6 of the type's size).
  auto date_text = [&](float x, float y, const std::string& s) {
    if (!layout.date_parts_apart) return text(x, y, s);
    constexpr float kDatePartsGap = 6.3f;
    for (size_t i = 0; i < s.size();) {
      const size_t end = std::min(s.find(' ', i), s.size());
      const std::string part = s.substr(i, end - i);
      text(x, y, part);
      x += PdfBuilder::text_width(part, 9) + kDatePartsGap;
      i = end + 1;
    }
  };

  text(50, 800, w.title + (card ? " - " + fixed.card : ""));
  auto period_date = [&](const Day& d) {
    if (layout.period == Layout::Period::Words) return words_date(lang, d);
    return layout.period_date ? layout.period_date(d) : date(d);
  };
  const std::string period_text =
      w.period_from + " " + period_date(layout.first_day) + " " + w.period_to + " " + period_date(layout.last_day);
  if (layout.period != Layout::Period::None && !layout.period_after_bank) spaced_text(50, 786, period_text);
  // The foot of a page: its number of the pages, or the bank's address.
  auto page_foot = [&] {
    if (layout.pages_unnumbered)
      text(50, 40, fixed.office);
    else
      text(50, 40, fixed.page + " " + std::to_string(page_no) + " " + fixed.page_of + " " + std::to_string(pages));
  };
  const std::string account_line = fixed.account + " 4400 1200 7788 3391";
  text(50, 772,
       layout.period != Layout::Period::None && layout.period_after_bank ? account_line + " Example Bank " + period_text
                                                                         : account_line);
  if (layout.issued_on && layout.issued_after_due) {
    const Day due{layout.issued_on->year, layout.issued_on->month, layout.issued_on->day + 14};
    text(50, 762,
         due_words(lang).due_label + " " + date(due) + " " + issued_label(lang) + " " + date(*layout.issued_on));
  } else if (layout.issued_on) {
    text(50, 762, fixed.branch);
    text(250, 762, issued_label(lang) + " " + date(*layout.issued_on));
    text(470, 762, fixed.monthly);
  }
  if (layout.printed_on) right_text(560, 800, period_date(*layout.printed_on) + " " + time_joiner(lang) + " 09:13:18h");
  float y = 752;
  const int64_t printed_closing = (change.closing_sign_flipped ? -closing : closing) + (change.closing ? 100 : 0);
  // A balance as printed: without its sign where the layout prints it bare.
  auto balance_text = [&](int64_t cents) {
    if (layout.overdraft_bare) return money(cents < 0 ? -cents : cents);
    if (layout.credit_marked_balances) return money(cents < 0 ? -cents : cents) + " " + marker_word(lang, cents < 0);
    if (layout.balances_sign_after) return money(cents < 0 ? -cents : cents) + (cents < 0 ? "-" : "+");
    return money(cents);
  };
  const std::string open_label = card ? w.previous : w.opening, close_label = card ? w.new_balance : w.closing;
  // The figures of the summary, where the layout prints one.
  auto summary = [&](int64_t open, int64_t close, const std::vector<GeneratedRow>& of) {
    switch (layout.summary) {
      case Layout::Summary::Labelled:
        spaced_text(50, y, open_label);
        right_text(300, y, balance_text(open));
        if (summary_payment) {
          int64_t paid = 0;
          const GeneratedRow* payment = nullptr;
          for (const auto& r : of)
            if (r.cents > 0) {
              paid += r.cents;
              payment = &r;
            }
          if (payment) {
            y -= 14;
            text(50, y, payment->payee + " " + date(payment->when()));
            right_text(300, y, "- " + money(paid + (change.total ? 100 : 0)));
            y -= 14;
            text(50, y, w.balance);
            right_text(300, y, balance_text(open - paid));
          }
        }
        spaced_text(50, y - 14, close_label);
        right_text(300, y - 14, balance_text(close));
        y -= 34;
        break;
      case Layout::Summary::Headings:
        text(50, y, open_label);
        text(200, y, close_label);
        right_text(140, y - 14, balance_text(open));
        right_text(290, y - 14, balance_text(close));
        y -= 34;
        break;
      case Layout::Summary::HeadingsInPlace: {
        // Each heading centred at its place, its figure set right some way
        // past its end, where the next heading has not begun.
        const std::string headings[] = {open_label, close_label};
        const float centres[] = {150, 400};
        for (size_t k = 0; k < 2; ++k) {
          const float width = PdfBuilder::text_width(headings[k], 9);
          text(centres[k] - width / 2, y, headings[k]);
          const std::string figure = balance_text(k == 0 ? open : close);
          right_text(centres[k] + width / 2 + 6 + PdfBuilder::text_width(figure, 9), y - 14, figure);
        }
        y -= 34;
        break;
      }
      case Layout::Summary::OneRun:
        text(50, y, open_label + ": " + balance_text(open));
        text(50, y - 14, close_label + ": " + balance_text(close));
        y -= 34;
        break;
      case Layout::Summary::Turnover:
        text(50, y, open_label);
        right_text(300, y, balance_text(open));
        y -= 14;
        [[fallthrough]];
      case Layout::Summary::Totals: {
        int64_t in = 0, out_total = 0;
        for (const auto& r : of)
          if (!r.pending && !r.untaken) (r.cents > 0 ? in : out_total) += (r.cents > 0 ? r.cents : -r.cents) + r.fee;
        text(50, y, w.money_in.empty() ? w.in : w.money_in);
        right_text(300, y, money(in + (change.total ? 100 : 0)));
        text(50, y - 14, w.money_out.empty() ? w.out : w.money_out);
        right_text(300, y - 14, money(out_total));
        text(50, y - 28, close_label);
        right_text(300, y - 28, balance_text(close));
        y -= 48;
        break;
      }
      case Layout::Summary::DatedLabels: {
        const FeeColumnWords& labels = fee_column_words(lang);
        text(50, y, labels.from_date);
        text(125, y, date(layout.first_day));
        text(200, y, open_label + ":");
        right_text(380, y, balance_text(open));
        text(50, y - 14, labels.to_date);
        text(125, y - 14, date(layout.last_day));
        text(200, y - 14, close_label + ":");
        right_text(380, y - 14, balance_text(close));
        y -= 34;
        break;
      }
      case Layout::Summary::None:
        break;
    }
  };
  summary(opening, printed_closing, rows);
  if (layout.fee_total) {
    int64_t fees = 0;
    for (const auto& r : rows)
      if (!r.pending && !r.untaken) fees += r.fee;
    text(50, y, fee_column_words(lang).fee_total);
    right_text(300, y, money(fees + (change.fee_total ? 100 : 0)));
    y -= 20;
  }
  if (layout.sections) {
    out.prints_balances = false;
    int64_t total_in = 0, total_out = 0;
    for (const auto& r : rows) (r.cents > 0 ? total_in : total_out) += r.cents > 0 ? r.cents : -r.cents;
    text(50, y, w.in);
    right_text(300, y, money(total_in + (change.total ? 100 : 0)));
    text(50, y - 14, w.out);
    right_text(300, y - 14, money(total_out));
    y -= 40;
    for (const bool in : {true, false}) {
      text(50, y, in ? w.in : w.out);
      y -= 16;
      text(50, y, w.date);
      text(110, y, w.description);
      right_text(450, y, amount_heading);
      y -= 16;
      for (size_t i = 0; i < rows.size(); ++i) {
        const GeneratedRow& r = rows[i];
        if ((r.cents > 0) != in || static_cast<int>(i) == change.removed) continue;
        const int64_t amount =
            (r.cents < 0 ? -r.cents : r.cents) + (static_cast<int>(i) == change.amount_row ? 100 : 0);
        if (!r.date_covered) text(50, y, date(r.when()));
        text(110, y, r.payee);
        right_text(450, y, money(amount) + (!in && layout.sections_signed ? "-" : ""));
        y -= 14;
      }
      y -= 20;
    }
    return out;
  }
  if (layout.later_box != Layout::LaterBox::None) {
    if (layout.later_box == Layout::LaterBox::Titled) text(50, y, due_words(lang).later_box_title);
    text(50, y - 14, w.balance);
    right_text(300, y - 14, money(33183));
    y -= 34;
  }
  if (card && !w.card_words.empty()) {
    std::string card_words = w.card_words;
    // Its figures in whole units too: "Credit limit 5,000".
    for (size_t at;
         layout.whole_units && (at = card_words.find(decimal_comma(lang) ? ",00" : ".00")) != std::string::npos;)
      card_words.erase(at, 3);
    text(50, y, card_words);
    y -= 20;
  }
  for (const auto& note : layout.notes) {
    text(50, y, note);
    y -= 14;
  }
  if (!layout.notes.empty()) y -= 6;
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
  const float booked_x = date_x + 60;
  if (layout.booking_dates) desc_x = booked_x + 60;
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
  const bool subtotals = layout.subtotal_every > 0;
  if (subtotals) bal_r = in_r;
  const bool signed_column = layout.columns == Layout::Columns::SignedBalance || card;
  const float marker_x = in_r - 90;
  const float marker_after_x = in_r + 14;
  const bool balance_column = (!card || card_balance) && !layout.no_balance_column;
  // A column's heading and figures, set from its right edge, or from a left
  // edge the widest figure's width before it where the layout sets them left.
  auto column_text = [&](float right, float at, const std::string& s) {
    if (layout.figures_set_left)
      text(right - 55, at, s);
    else
      right_text(right, at, s);
  };
  auto headings = [&] {
    text(date_x, y, w.date);
    if (layout.booking_dates) text(booked_x, y, booking_date_heading(lang));
    text(desc_x, y, w.description);
    if (signed_column) {
      if (layout.sign == Layout::Sign::MarkerColumn) text(marker_x, y, w.out + " " + w.in);
      if (layout.sign == Layout::Sign::MarkerColumnAfter)
        text(marker_after_x, y, marker_word(lang, true) + "/" + marker_word(lang, false));
      column_text(in_r, y, amount_heading);
    } else {
      column_text(out_r, y, layout.amounts_heading.empty() ? w.out : layout.amounts_heading);
      column_text(in_r, y, layout.amounts_heading.empty() ? w.in : layout.amounts_heading);
      if (layout.fee_column)
        column_text(
            fee_r, y,
            (layout.fee_heading_instead.empty() ? fee_column_words(lang).fee_heading : layout.fee_heading_instead) +
                (layout.fee_heading_marked ? "*" : ""));
    }
    if (balance_column && !subtotals) column_text(bal_r, y, w.balance);
    y -= 16;
  };
  // A signed amount as the layout prints it, `out_way` the way against the
  // balance's (a card's payment, an account's money out).
  auto signed_text = [&](const std::string& a, bool out_way) {
    if (card && layout.card == Layout::Card::MarkedCR) return out_way ? a + " CR" : a;
    if (card && layout.card == Layout::Card::TrailingMinus) return out_way ? a + "-" : a;
    if (card && (layout.card == Layout::Card::PaymentWords || summary_payment)) return a;
    switch (layout.sign) {
      case Layout::Sign::LeadingMinus:
        return out_way ? "-" + a : a;
      case Layout::Sign::TrailingMinus:
        return out_way ? a + "-" : a;
      case Layout::Sign::Parentheses:
        return out_way ? "(" + a + ")" : a;
      case Layout::Sign::PlusMinus:
        return out_way ? "- " + a : "+ " + a;
      case Layout::Sign::MarkerInFigure:
        return card ? (out_way ? a + "CR" : a + "DR") : (out_way ? a + "DR" : a + "CR");
      case Layout::Sign::MarkerWords:
      case Layout::Sign::MarkerWordsInRun:
      case Layout::Sign::MarkerColumn:
      case Layout::Sign::MarkerColumnAfter:
        return a;
      case Layout::Sign::MarkerWithPoint:
        return a + (out_way == card ? " Cr." : " Dr.");
    }
    return a;
  };
  headings();
  // The balance brought forward, where no summary names the opening.
  if (layout.summary == Layout::Summary::None && balance_column) {
    Day start = layout.first_day;
    if (layout.first_forward_day_before && --start.day == 0) {
      start.month = start.month == 1 ? 12 : start.month - 1;
      if (start.month == 12) --start.year;
      constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      start.day = kDays[start.month - 1] - (start.month == 2 && start.year % 4 != 0 ? 1 : 0);
    }
    text(date_x, y, date(start));
    text(desc_x, y, subtotals ? open_label : layout.pages_unnumbered ? fixed.forward_at_head : fixed.opening_forward);
    column_text(bal_r, y, balance_text(opening));
    y -= 14;
  }
  // The table of one account's rows, whose balances run from `from`.
  auto table = [&](const std::vector<GeneratedRow>& of, const std::vector<int64_t>& after, bool tampered) {
    for (size_t i = 0; i < of.size(); ++i) {
      const int at = tampered ? static_cast<int>(i) : -2;
      const GeneratedRow& r = of[i];
      if ((r.pending && layout.pending_table) || (summary_payment && r.cents > 0)) continue;
      if (per_page && i && i % static_cast<size_t>(per_page) == 0) {
        if (!layout.pages_bare) {
          // The note takes the dates' place and more: the label stands
          // right of it.
          text(layout.carried_note ? desc_x + 100 : desc_x, y - 6,
               layout.pages_unnumbered ? fixed.forward_at_foot : fixed.carried_forward);
          column_text(bal_r, y - 6, balance_text(after[i - 1]));
          if (layout.carried_note) {
            const size_t page_rows = static_cast<size_t>(per_page);
            const int64_t brought = i > page_rows ? after[i - page_rows - 1] : opening;
            text(date_x, y - 6, money(after[i - 1]) + "/" + money(brought) + "/" + money(0));
          }
          page_foot();
        }
        ++page_no;
        if (shown()) b.page();
        y = 800;
        text(50, y, w.title + " - " + account_line);
        y -= 20;
        if (layout.pages_unnumbered && layout.period != Layout::Period::None) {
          text(50, y, period_text);
          y -= 20;
        }
        headings();
        if (!layout.pages_bare) {
          if (layout.later_forward_date == Layout::ForwardDate::LastRow) text(date_x, y, date(of[i - 1].when()));
          if (layout.later_forward_date == Layout::ForwardDate::PeriodStart) text(date_x, y, date(layout.first_day));
          text(desc_x, y, layout.pages_unnumbered ? fixed.forward_at_head : fixed.brought_forward);
          column_text(bal_r, y, balance_text(after[i - 1]));
          y -= 14;
        }
      }
      if (subtotals && i && i % static_cast<size_t>(layout.subtotal_every) == 0) {
        text(desc_x, y, open_label);
        column_text(bal_r, y, balance_text(after[i - 1]));
        y -= 14;
      }
      if (at == change.removed) continue;
      const bool last_of_day = i + 1 == of.size() || of[i + 1].when().day != r.day || of[i + 1].month != r.month;
      const bool first_of_day = i == 0 || of[i - 1].day != r.day || of[i - 1].month != r.month;
      int64_t amount = r.cents < 0 ? -r.cents : r.cents;
      if (at == change.amount_row) amount += 100;
      if (change.fee_absorbed && at == fee_row) amount += r.fee;
      if (layout.page_break_inside_row && i == 3) {
        // The row before goes on at the top of the next page, under the
        // headings printed again.
        ++page_no;
        if (shown()) b.page();
        y = 800;
        headings();
        text(desc_x, y, "PAYMENT DETAILS GO ON");
        y -= 14;
      }
      if (layout.bands) {
        y -= 6;
        text(desc_x, y, "REF " + std::to_string(5100 + i * 7));
        y -= 11;
      }
      const bool date_printed = !((layout.balance_once_per_day || layout.booking_dates) && !first_of_day);
      if (r.date_covered && date_printed) {
        const std::string printed = date(r.when());
        const std::string shown_part = printed.substr(printed.size() - std::min<size_t>(printed.size(), 4));
        right_text(date_x + PdfBuilder::text_width(printed, 9), y, shown_part);
      } else if (date_printed) {
        date_text(date_x, y, date(r.when()));
      }
      if (layout.booking_dates) {
        Day booked = r.when();
        if (i % 3 == 2 && booked.day > 1) --booked.day;
        text(booked_x, y, date(booked));
      }
      if (layout.figures_in_descriptions && r.cents < -1000 && i % 2 == 0) {
        const std::pair<std::string, std::string> words = lang == "de"   ? std::pair{"BARGELD", "EINKAUF"}
                                                          : lang == "fr" ? std::pair{"RETRAIT", "ACHAT"}
                                                                         : std::pair{"CASH OUT", "PURCHASE"};
        const int64_t whole = -r.cents;
        text(desc_x, y,
             i < 2 ? r.payee + " " + words.first + " " + money(whole)
                   : r.payee + " " + words.first + " " + money(whole - 299) + " " + words.second + " " + money(299));
      } else {
        spaced_text(desc_x, y, r.payee);
      }
      if (layout.day_end_dated && r.clearing) text(desc_x - 16, y, "C");
      if (layout.reference_column)
        text(ref_x, y, layout.reference_prefix + std::to_string(layout.reference_first + static_cast<int>(i) * 37));
      if (signed_column) {
        const bool out_way = card ? r.cents > 0 : r.cents < 0;  // a card's payment is its way against the purchases
        const bool marker_words = !card || layout.card == Layout::Card::Signed;
        if (layout.sign == Layout::Sign::MarkerWordsInRun && marker_words) {
          const std::string figure = money(amount);
          text(in_r - PdfBuilder::text_width(figure, 9), y, figure + " " + marker_word(lang, out_way == !card));
        } else {
          column_text(in_r, y, signed_text(money(amount), out_way));
        }
        if (layout.sign == Layout::Sign::MarkerWords && marker_words) text(in_r + 4, y, out_way == !card ? "Dr" : "Cr");
        if (layout.sign == Layout::Sign::MarkerColumn && marker_words)
          text(marker_x, y, marker_word(lang, out_way == !card));
        if (layout.sign == Layout::Sign::MarkerColumnAfter && marker_words)
          text(marker_after_x, y, marker_word(lang, out_way == !card));
      } else {
        if (layout.footnote_marks && i % 3 == 1) {
          const std::string figure = money(amount);
          text((r.cents < 0 ? out_r : in_r) - PdfBuilder::text_width(figure, 9), y, figure + "*");
        } else if (r.cents != 0) {
          // A line of its fee alone prints no amount.
          const bool signed_out = layout.money_out_signed && r.cents < 0;
          std::string figure = (signed_out ? "-" : "") + money(amount);
          if (layout.amounts_spaced_from >= 0 && static_cast<int>(i) >= layout.amounts_spaced_from) {
            std::string spaced;
            for (char c : figure) spaced.append(spaced.empty() ? "" : " ").push_back(c);
            figure = spaced;
          }
          column_text(r.cents < 0 ? out_r : in_r, y, figure);
        }
        if (layout.fee_column && r.fee) column_text(fee_r, y, (layout.money_out_signed ? "-" : "") + money(r.fee));
      }
      if (balance_column && !r.pending && !layout.day_end_lines && (!layout.balance_once_per_day || last_of_day)) {
        int64_t shown_balance = after[i] + (at == change.balance_row ? 100 : 0);
        if (tampered && i + 1 == of.size() && change.closing && layout.summary == Layout::Summary::None &&
            !layout.closing_row)
          shown_balance += 100;
        if (layout.credit_marked_balances) {
          column_text(bal_r, y, money(shown_balance < 0 ? -shown_balance : shown_balance));
          if (shown_balance >= 0) text(bal_r + 2, y, marker_word(lang, false));
        } else {
          column_text(bal_r, y, balance_text(shown_balance));
        }
        if (layout.note_right_of_balance && i % 3 == 1) text(bal_r + 8, y, fixed.note);
      }
      y -= 14;
      if (layout.bands) {
        text(desc_x, y, "CARD 4921 TERMINAL " + std::to_string(31 + i));
        y -= 20;
      }
      if (layout.day_end_lines && last_of_day) {
        int64_t shown_balance = after[i] + (at == change.balance_row ? 100 : 0);
        if (tampered && i + 1 == of.size() && change.closing && layout.summary == Layout::Summary::None)
          shown_balance += 100;
        if (layout.day_end_dated) {
          int64_t clearing = 0;
          bool changed = false;
          for (size_t k = i + 1; k-- > 0 && of[k].day == r.day && of[k].month == r.month;) {
            if (of[k].clearing) clearing += of[k].cents;
            changed = changed || static_cast<int>(k) == change.balance_row;
          }
          text(date_x, y, date(r.when()));
          text(desc_x, y, other_product_words(lang).second);
          column_text(in_r, y, money(after[i] - clearing + (tampered && changed ? 100 : 0)));
          y -= 14;
          std::string spaced;
          for (char ch : w.balance)
            spaced.append(spaced.empty() ? "" : " ")
                .push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
          text(date_x, y, date(r.when()));
          text(desc_x, y, spaced);
        } else {
          text(desc_x, y, fixed.end_of_day);
        }
        column_text(bal_r, y, balance_text(shown_balance));
        y -= 14;
      }
    }
  };
  table(rows, balances, true);
  if (layout.closing_row) {
    text(date_x, y, date(layout.last_day));
    text(desc_x, y, w.closing);
    // Where the rows' balances are bare, the closing line may still say
    // which side of zero the account ended.
    const int64_t shown_closing = (change.closing_sign_flipped ? -closing : closing) + (change.closing ? 100 : 0);
    if (layout.closing_row_signed)
      column_text(bal_r, y, money(shown_closing));
    else if (layout.closing_row_marked)
      column_text(
          bal_r, y,
          money(shown_closing < 0 ? -shown_closing : shown_closing) + " " + marker_word(lang, shown_closing < 0));
    else
      column_text(bal_r, y, balance_text(shown_closing));
    y -= 14;
  }
  if (!layout.totals_row.empty()) {
    int64_t in = 0, out_total = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      const GeneratedRow& r = rows[i];
      if (r.pending || r.untaken) continue;
      (r.cents > 0 ? in : out_total) += (r.cents > 0 ? r.cents : -r.cents) + r.fee;
    }
    text(desc_x, y, layout.totals_row);
    column_text(out_r, y, money(out_total));
    column_text(in_r, y, money(in + (change.total ? 100 : 0)));
    y -= 14;
  }
  if (layout.closing_line) {
    text(desc_x, y, close_label);
    column_text(bal_r, y, balance_text(printed_closing));
    y -= 14;
  }
  if (per_page && layout.pages_unnumbered) {
    text(desc_x, y - 6, fixed.forward_at_foot);
    column_text(bal_r, y - 6, balance_text(printed_closing));
  }
  if (per_page && !layout.pages_bare) page_foot();
  if (card && !card_balance && layout.summary == Layout::Summary::None) {
    text(desc_x, y - 6, w.new_balance);
    right_text(in_r, y - 6, money(printed_closing));
  }
  if (layout.pending_table) {
    y -= 20;
    text(50, y, layout.pending_titled ? fee_column_words(lang).pending_title : fixed.pending_sentence);
    y -= 16;
    text(date_x, y, w.date);
    text(desc_x, y, w.description);
    right_text(in_r, y, amount_heading);
    y -= 16;
    for (const auto& r : rows) {
      if (!r.pending) continue;
      text(date_x, y, date(r.when()));
      text(desc_x, y, r.payee);
      right_text(in_r, y, money(r.cents));
      y -= 14;
    }
  }
  if (layout.available_line || layout.other_table != Layout::OtherTable::None) {
    const auto [title, available] = other_product_words(lang);
    y -= 20;
    if (layout.available_line) {
      text(desc_x, y, w.closing);
      right_text(bal_r, y, balance_text(printed_closing));
      y -= 14;
      text(desc_x, y, available);
      right_text(bal_r, y, money(closing - 7000));
      y -= 20;
    }
    if (layout.other_table != Layout::OtherTable::None) {
      if (layout.other_table == Layout::OtherTable::Titled) text(50, y, title);
      y -= 16;
      text(date_x, y, w.date);
      text(desc_x, y, w.description);
      right_text(bal_r, y, "EUR");
      y -= 16;
      const std::pair<std::string, int64_t> instalments[] = {
          {"CAPITAL REPAID", 59650}, {"CONTRACT INTEREST", 99124}, {"CAPITAL OUTSTANDING", 32088691}};
      for (const auto& [what, cents] : instalments) {
        text(date_x, y, date(layout.last_day));
        text(desc_x, y, what);
        right_text(bal_r, y, money(cents));
        y -= 14;
      }
    }
  }
  if (layout.fee_box != Layout::FeeBox::None) {
    y -= 20;
    text(date_x, y, w.description);
    right_text(bal_r, y,
               layout.fee_box == Layout::FeeBox::FeeHeading ? fee_column_words(lang).fee_heading : amount_heading);
    const std::pair<std::string, int64_t> kinds[] = {{"CASHCARD", 0}, {"BRANCH VISITS", 250}, {"ONLINE", 0}};
    for (const auto& [kind, cents] : kinds) {
      y -= 14;
      text(date_x, y, kind);
      right_text(in_r, y, cents ? "1" : "0");
      right_text(bal_r, y, money(cents));
    }
  }
  if (layout.other_box != Layout::OtherBox::None) {
    const int64_t open = 875035, in = 20365, out_total = 1200;
    const int64_t close = open + in - out_total + (layout.other_box == Layout::OtherBox::Misses ? 100 : 0);
    y -= 30;
    text(50, y, fixed.account + " 4400 1200 7788 4502");
    const std::pair<std::string, int64_t> lines[] = {{w.opening, open},
                                                     {w.money_in.empty() ? w.in : w.money_in, in},
                                                     {w.money_out.empty() ? w.out : w.money_out, out_total},
                                                     {w.closing, close}};
    for (const auto& [label, cents] : lines) {
      y -= 14;
      text(50, y, label);
      right_text(300, y, money(cents));
    }
  }
  if (layout.second_account) {
    const std::vector<GeneratedRow> second = layout.second_account();
    const std::vector<int64_t> after = running_balances(layout, second, closing);
    y -= 30;
    text(50, y, fixed.account + " 4400 1200 7788 4502");
    y -= 20;
    summary(closing, after.empty() ? closing : after.back(), second);
    headings();
    table(second, after, false);
  }
  return out;
}

// One row of what a sound reading keeps.
struct ExpectedRow {
  std::string date;  // YYYY-MM-DD, or empty where the page prints none
  int64_t amount;    // never below zero
  bool in;
  int64_t balance = 0;  // after the row, a card's below zero
  std::string payee = "";
  bool operator==(const ExpectedRow&) const = default;
};
struct ExpectedFacts {
  int64_t opening = 0;
  int64_t closing = 0;
  std::vector<ExpectedRow> rows;
  // The statement's date: the end of the period printed, or of a balance
  // line dated the period's end; absent where nothing prints one.
  std::optional<std::string> doc_date;
  // Why no reading of the file as one statement is sound, where none is.
  std::string never_keep = "";
  // Whether the page prints the rows in the order they were taken, each
  // with its balance; sections list money in apart from money out, so the
  // order of a day's rows and the balance after each are not printed.
  bool order_printed = true;
};

inline std::string iso_date(const Day& d) {
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", d.year, d.month, d.day);
  return out;
}

// The facts of the statement `layout` draws of `rows`, untampered: a
// card's balance what is owed, below zero, its purchases money out. Pending
// rows are not among them.
inline ExpectedFacts expected_facts(const Layout& layout, const std::vector<GeneratedRow>& rows) {
  ExpectedFacts f;
  const bool card = layout.card != Layout::Card::No;
  int64_t balance = generated_opening(layout);
  if (card) balance = -balance;
  f.opening = balance;
  const GeneratedRow* before = nullptr;
  for (const auto& r : rows) {
    if (r.pending || r.untaken) continue;
    // Where a day's date is printed once, on its first row, a later row's
    // date is the day's whatever covers the place no date is printed in.
    const bool first_of_day = !before || before->day != r.day || before->month != r.month;
    const bool once_per_day = layout.balance_once_per_day || layout.booking_dates;
    before = &r;
    const std::string d = r.date_covered && (first_of_day || !once_per_day) ? "" : iso_date(r.when());
    balance += r.cents;
    const std::string payee = layout.day_end_dated && r.clearing ? "C " + r.payee : r.payee;
    if (r.cents != 0 || !r.fee) f.rows.push_back({d, r.cents < 0 ? -r.cents : r.cents, r.cents > 0, balance, payee});
    if (r.fee) {
      balance -= r.fee;
      // A fee is described by its line's words (on its transaction's line,
      // after its column's heading: the rows' first words may be a time or
      // a reference, so only the payee's are looked for).
      f.rows.push_back({d, r.fee, false, balance, layout.fee_column ? r.payee : ""});
    }
  }
  f.closing = balance;
  // A payment the summary alone prints is not placed among the rows.
  f.order_printed = !layout.sections && layout.card != Layout::Card::SummaryPayment;
  if (layout.period != Layout::Period::None || layout.closing_row || layout.summary == Layout::Summary::DatedLabels)
    f.doc_date = iso_date(layout.last_day);
  if (layout.issued_on) f.doc_date = iso_date(*layout.issued_on);
  if (layout.printed_on) f.doc_date = iso_date(*layout.printed_on);
  if (layout.second_account) f.never_keep = "it holds two accounts' statements";
  if (layout.summary != Layout::Summary::Turnover &&
      std::any_of(rows.begin(), rows.end(), [](const GeneratedRow& r) { return r.untaken; }))
    f.never_keep = "a row's amount its balance did not take, and no totals say it was not taken";
  if (layout.rows_per_page && (layout.first_page > 1 || (layout.last_page && layout.last_page * layout.rows_per_page <
                                                                                 static_cast<int>(rows.size()))))
    f.never_keep = "pages of it are missing";
  return f;
}

}  // namespace quill::testing
