// The words the statement reader knows; see vocabulary.h. One table per
// language. A phrase that two languages share is listed in each; the index
// keeps it once.
#include "banking/vocabulary.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "banking/dates.h"
#include "banking/shapes.h"
#include "banking/unicode_text.h"

namespace quill {
namespace {

using enum Term;

// clang-format off
constexpr Phrase kEnglish[] = {
    {"value date", BookingDate}, {"value", BookingDate}, {"posted", BookingDate}, {"posting date", BookingDate},
    {"posting", BookingDate}, {"effective date", BookingDate},
    {"previous balance", Opening}, {"previous statement balance", Opening}, {"opening", Opening},
    {"beginning", Opening}, {"brought forward", Opening}, {"b/f", Opening}, {"balance forward", Opening},
    {"from last statement", Opening}, {"from previous statement", Opening}, {"balance bf", Opening},
    {"new balance", Closing}, {"closing", Closing}, {"ending", Closing}, {"carried forward", Closing},
    {"c/f", Closing}, {"balance cf", Closing}, {"amount owing", Closing}, {"total owing", Closing},
    {"statement balance", Closing}, {"total amount due", Closing},
    {"balance", Balance}, {"bal", Balance}, {"ledger balance", Balance}, {"book balance", Balance},
    {"end of day balance", Balance}, {"end of day", Balance}, {"daily balance", Balance},
    {"daily ending balance", Balance}, {"day end balance", Balance},
    {"available", NotTheBalance}, {"limit", NotTheBalance}, {"minimum", NotTheBalance},
    {"average", NotTheBalance}, {"uncleared", NotTheBalance}, {"overdraft limit", NotTheBalance},
    {"interest", InterestOrDue}, {"due", InterestOrDue},
    {"forward", CarriedForward}, {"b/f", CarriedForward}, {"c/f", CarriedForward},
    {"total", Total}, {"totals", Total}, {"sub total", Total}, {"subtotal", Total}, {"sum", Total},
    {"pot", OtherProduct}, {"pots", OtherProduct}, {"reward", OtherProduct}, {"rewards", OtherProduct},
    {"points", OtherProduct}, {"vault", OtherProduct}, {"space", OtherProduct}, {"spaces", OtherProduct},
    {"goal", OtherProduct}, {"goals", OtherProduct}, {"round-ups", OtherProduct}, {"cashback", OtherProduct},
    {"mortgage", OtherContract}, {"home loan", OtherContract}, {"insurance", OtherContract},
    {"insurances", OtherContract},
    {"scheduled payments", Scheduled}, {"upcoming payments", Scheduled}, {"future payments", Scheduled},
    {"out", MoneyOut}, {"debit", MoneyOut}, {"debits", MoneyOut}, {"withdrawal", MoneyOut},
    {"withdrawals", MoneyOut}, {"payments", MoneyOut}, {"money out", MoneyOut}, {"paid out", MoneyOut},
    {"charges", MoneyOut}, {"fees", MoneyOut}, {"checks", MoneyOut}, {"cheques", MoneyOut},
    {"checks paid", MoneyOut}, {"cheques paid", MoneyOut}, {"other withdrawals", MoneyOut},
    {"in", MoneyIn}, {"credit", MoneyIn}, {"credits", MoneyIn}, {"deposit", MoneyIn}, {"deposits", MoneyIn},
    {"receipts", MoneyIn}, {"money in", MoneyIn}, {"paid in", MoneyIn},
    {"additions", MoneyIn},
    {"dr", DebitMarker}, {"d", DebitMarker}, {"db", DebitMarker},
    {"cr", CreditMarker}, {"c", CreditMarker},
    {"account", DatesStatement}, {"acct", DatesStatement}, {"as", DatesStatement}, {"at", DatesStatement},
    {"balance", DatesStatement}, {"bic", DatesStatement}, {"branch", DatesStatement}, {"bsb", DatesStatement},
    {"card", DatesStatement}, {"close", DatesStatement}, {"closed", DatesStatement},
    {"closing", DatesStatement}, {"code", DatesStatement}, {"created", DatesStatement},
    {"credit", DatesStatement}, {"current", DatesStatement}, {"customer", DatesStatement},
    {"date", DatesStatement}, {"dated", DatesStatement}, {"edition", DatesStatement}, {"end", DatesStatement},
    {"ended", DatesStatement}, {"ending", DatesStatement}, {"ends", DatesStatement}, {"begins", DatesStatement},
    {"beginning", DatesStatement}, {"starts", DatesStatement}, {"start", DatesStatement}, {"for", DatesStatement},
    {"generated", DatesStatement}, {"iban", DatesStatement}, {"issue", DatesStatement},
    {"issued", DatesStatement}, {"no", DatesStatement}, {"number", DatesStatement}, {"of", DatesStatement},
    {"on", DatesStatement}, {"page", DatesStatement}, {"per", DatesStatement}, {"period", DatesStatement},
    {"prepared", DatesStatement}, {"print", DatesStatement}, {"printed", DatesStatement},
    {"produced", DatesStatement},
    {"ref", DatesStatement}, {"reference", DatesStatement}, {"routing", DatesStatement},
    {"savings", DatesStatement}, {"sort", DatesStatement}, {"statement", DatesStatement},
    {"statements", DatesStatement}, {"summary", DatesStatement}, {"swift", DatesStatement},
    {"the", DatesStatement}, {"this", DatesStatement}, {"your", DatesStatement},
    {"and", JoinsPeriod}, {"between", JoinsPeriod}, {"from", JoinsPeriod}, {"through", JoinsPeriod},
    {"till", JoinsPeriod}, {"to", JoinsPeriod}, {"until", JoinsPeriod},
    {"till", EndsPeriod}, {"to", EndsPeriod}, {"until", EndsPeriod}, {"through", EndsPeriod},
    {"date", StatementDate}, {"dated", StatementDate}, {"issued on", StatementDate},
    {"credit limit", Card}, {"minimum payment", Card}, {"minimum payment due", Card},
    {"minimum amount due", Card}, {"payment due date", Card}, {"payment due", Card},
    {"total amount due", Card}, {"card number", Card}, {"credit card", Card}, {"available credit", Card},
    {"cash limit", Card}, {"card limit", Card},
    {"payment received", CardPayment}, {"payment thank you", CardPayment}, {"payment received thank you", CardPayment},
    {"fee", Fee}, {"fees", Fee}, {"charge", Fee}, {"charges", Fee}, {"commission", Fee},
    {"page", Page}, {"pg", Page}, {"sheet", Page}, {"of", PageOf},
    {"pending", Pending}, {"pending transactions", Pending}, {"pending transaction", Pending},
    {"pending items", Pending}, {"pending card transactions", Pending},
    {"account number", AccountNumberLabel}, {"account no", AccountNumberLabel}, {"acct no", AccountNumberLabel},
    {"a/c no", AccountNumberLabel}, {"account", AccountLabel}, {"a/c", AccountLabel},
    {"cr", CreditAfterCents}, {"dr", DebitAfterCents},
    {"am", HalfOfDay}, {"pm", HalfOfDay},
    {"period", PeriodLabel},
    {"at", JoinsTime},
};

// Numbers that end in 1 as the last word of the ordinal, so 11 is left out because it is written
// 11th. The three lists cover numbers below 100, and 11, 12 and 13 stand in none of them.
constexpr unsigned char kEndingInOne[] = {1, 21, 31, 41, 51, 61, 71, 81, 91};
constexpr unsigned char kEndingInTwo[] = {2, 22, 32, 42, 52, 62, 72, 82, 92};
constexpr unsigned char kEndingInThree[] = {3, 23, 33, 43, 53, 63, 73, 83, 93};
// A suffix with an empty list stands for every number that no other suffix of its language lists.
// So "th" takes 4, 11 and 20 without naming them, and a number removed from one of the lists above
// becomes a "th" number.
constexpr DaySuffix kEnglishDaySuffixes[] = {
    {"st", kEndingInOne}, {"nd", kEndingInTwo}, {"rd", kEndingInThree}, {"th", {}},
};

// A true third field marks a phrase that is also looked for inside longer words, since German
// joins words into compounds: "Saldovortrag" is one word, yet contains "vortrag". A word may be
// listed under several terms, as "von" is here, and a match reports every indexed one.
constexpr Phrase kGerman[] = {
    {"valuta", BookingDate}, {"wert", BookingDate}, {"wertstellung", BookingDate},
    {"alter saldo", Opening}, {"saldo alt", Opening}, {"anfangssaldo", Opening}, {"saldovortrag", Opening},
    {"alter kontostand", Opening}, {"kontostand alt", Opening},
    {"neuer saldo", Closing}, {"saldo neu", Closing}, {"endsaldo", Closing}, {"schlusssaldo", Closing},
    {"neuer kontostand", Closing}, {"kontostand neu", Closing},
    {"saldo", Balance}, {"kontostand", Balance}, {"tagessaldo", Balance},
    {"verfügbar", NotTheBalance}, {"kreditrahmen", NotTheBalance}, {"verfügungsrahmen", NotTheBalance},
    {"zinsen", InterestOrDue},
    {"baufinanzierung", OtherContract}, {"hypothek", OtherContract}, {"versicherungen", OtherContract},
    {"geplante zahlungen", Scheduled}, {"terminierte zahlungen", Scheduled},
    {"vortrag", CarriedForward, true}, {"übertrag", CarriedForward, true},
    {"summe", Total}, {"gesamt", Total}, {"gesamtbetrag", Total},
    {"soll", MoneyOut}, {"belastung", MoneyOut}, {"lastschrift", MoneyOut}, {"ausgänge", MoneyOut},
    {"haben", MoneyIn}, {"gutschrift", MoneyIn}, {"eingänge", MoneyIn},
    {"s", DebitMarker}, {"h", CreditMarker},
    {"am", DatesStatement}, {"auszug", DatesStatement}, {"auszugsdatum", DatesStatement},
    {"datum", DatesStatement}, {"erstellt", DatesStatement}, {"kontoauszug", DatesStatement},
    {"kontostand", DatesStatement}, {"nr", DatesStatement}, {"seite", DatesStatement},
    {"stand", DatesStatement}, {"vom", DatesStatement}, {"von", DatesStatement}, {"zeitraum", DatesStatement},
    {"zum", DatesStatement}, {"saldo", DatesStatement},
    {"bis", JoinsPeriod}, {"von", JoinsPeriod}, {"vom", JoinsPeriod},
    {"bis", EndsPeriod},
    {"zeitraum", PeriodLabel},
    {"datum", StatementDate}, {"auszugsdatum", StatementDate}, {"erstellt am", StatementDate},
    {"kreditkarte", Card}, {"mindestbetrag", Card}, {"karteninhaber", Card},
    {"zahlung erhalten", CardPayment}, {"zahlungseingang", CardPayment}, {"ihre zahlung", CardPayment},
    {"gebühr", Fee}, {"gebühren", Fee}, {"entgelt", Fee}, {"entgelte", Fee},
    {"seite", Page}, {"blatt", Page}, {"von", PageOf},
    {"vorgemerkt", Pending}, {"vorgemerkte umsätze", Pending}, {"vorgemerkte buchungen", Pending},
    {"vorgemerkte kartenumsätze", Pending},
    {"vormerkungen", Pending}, {"vormerkposten", Pending},
    {"kontonummer", AccountNumberLabel}, {"konto", AccountLabel},
    {"um", JoinsTime},
};

// Words are compared exactly once lower-cased, so spellings with and without accents need entries
// of their own, and so do the straight and the curly apostrophe of "d'arrêté", which both stay
// inside the word. "report" and "à reporter" are each listed twice: as a carried balance and as
// the end of the statement it stands for.
constexpr Phrase kFrench[] = {
    {"date de valeur", BookingDate}, {"valeur", BookingDate},
    {"solde précédent", Opening}, {"ancien solde", Opening}, {"solde initial", Opening},
    {"solde de départ", Opening},
    {"nouveau solde", Closing}, {"solde nouveau", Closing}, {"solde final", Closing},
    {"solde", Balance}, {"solde du jour", Balance},
    {"disponible", NotTheBalance}, {"plafond", NotTheBalance},
    {"intérêts", InterestOrDue},
    {"prêt immobilier", OtherContract}, {"pret immobilier", OtherContract}, {"assurances", OtherContract},
    {"opérations à venir", Scheduled}, {"operations a venir", Scheduled}, {"prochaines échéances", Scheduled},
    {"report", CarriedForward}, {"à reporter", CarriedForward}, {"reporté", CarriedForward},
    {"report", Opening}, {"solde reporté", Opening}, {"à reporter", Closing},
    {"total", Total}, {"totaux", Total}, {"total des opérations", Total}, {"total des operations", Total},
    {"débit", MoneyOut}, {"débits", MoneyOut}, {"retrait", MoneyOut}, {"retraits", MoneyOut},
    {"crédit", MoneyIn}, {"crédits", MoneyIn}, {"dépôt", MoneyIn}, {"dépôts", MoneyIn}, {"depot", MoneyIn},
    {"depots", MoneyIn},
    {"arrêté", DatesStatement}, {"au", DatesStatement}, {"compte", DatesStatement},
    {"d'arrêté", DatesStatement}, {"d’arrêté", DatesStatement}, {"du", DatesStatement},
    {"le", DatesStatement}, {"période", DatesStatement}, {"releve", DatesStatement},
    {"relevé", DatesStatement}, {"solde", DatesStatement}, {"édition", DatesStatement},
    {"édité", DatesStatement}, {"de", DatesStatement},
    {"au", JoinsPeriod}, {"du", JoinsPeriod},
    {"au", EndsPeriod},
    {"période", PeriodLabel}, {"periode", PeriodLabel},
    {"date", StatementDate}, {"date d'émission", StatementDate}, {"date d’émission", StatementDate},
    {"arrêté", StatementDate}, {"d'arrêté", StatementDate}, {"d’arrêté", StatementDate},
    {"carte", Card}, {"paiement minimum", Card},
    {"paiement reçu", CardPayment}, {"paiement recu", CardPayment}, {"votre paiement", CardPayment},
    {"frais", Fee}, {"commission", Fee}, {"commissions", Fee},
    {"page", Page}, {"feuillet", Page}, {"sur", PageOf},
    {"en attente", Pending}, {"opérations en attente", Pending}, {"operations en attente", Pending},
    {"opérations carte en attente", Pending},
    {"numéro de compte", AccountNumberLabel}, {"compte", AccountLabel},
    {"à", JoinsTime},
};

// French writes only the first day of a month as an ordinal.
constexpr unsigned char kFirst[] = {1};
// There is no suffix with an empty list here, so French gives no suffix to any number but 1: "1er"
// fits and "2er" does not.
constexpr DaySuffix kFrenchDaySuffixes[] = {{"er", kFirst}};

// Short words such as "a", "al" and "de" serve several terms at once, so finding one says little
// by itself. "suma anterior" and "suma y sigue" follow the pattern of the French carried balances,
// each being also an opening or a closing.
constexpr Phrase kSpanish[] = {
    {"fecha valor", BookingDate}, {"valor", BookingDate},
    {"saldo anterior", Opening}, {"saldo inicial", Opening},
    {"saldo nuevo", Closing}, {"nuevo saldo", Closing}, {"saldo final", Closing}, {"saldo actual", Closing},
    {"saldo al corte", Closing},
    {"saldo", Balance}, {"saldo diario", Balance},
    {"disponible", NotTheBalance}, {"límite", NotTheBalance}, {"limite", NotTheBalance},
    {"mínimo", NotTheBalance}, {"promedio", NotTheBalance},
    {"intereses", InterestOrDue},
    {"hipoteca", OtherContract}, {"préstamo hipotecario", OtherContract}, {"seguros", OtherContract},
    {"movimientos previstos", Scheduled}, {"próximos pagos", Scheduled}, {"proximos pagos", Scheduled},
    {"suma anterior", CarriedForward}, {"suma y sigue", CarriedForward},
    {"suma anterior", Opening}, {"suma y sigue", Closing},
    {"total", Total}, {"totales", Total}, {"total movimientos", Total}, {"total operaciones", Total},
    {"débito", MoneyOut}, {"débitos", MoneyOut}, {"debito", MoneyOut}, {"debitos", MoneyOut},
    {"cargo", MoneyOut}, {"cargos", MoneyOut}, {"retiro", MoneyOut}, {"retiros", MoneyOut},
    {"egresos", MoneyOut},
    {"crédito", MoneyIn}, {"créditos", MoneyIn}, {"credito", MoneyIn}, {"creditos", MoneyIn},
    {"abono", MoneyIn}, {"abonos", MoneyIn}, {"depósito", MoneyIn}, {"depósitos", MoneyIn},
    {"ingresos", MoneyIn},
    {"al", DatesStatement}, {"corte", DatesStatement}, {"cuenta", DatesStatement}, {"de", DatesStatement},
    {"del", DatesStatement}, {"emision", DatesStatement}, {"emisión", DatesStatement},
    {"extracto", DatesStatement}, {"fecha", DatesStatement}, {"periodo", DatesStatement},
    {"período", DatesStatement}, {"resumen", DatesStatement}, {"saldo", DatesStatement},
    {"desde", JoinsPeriod}, {"hasta", JoinsPeriod}, {"a", JoinsPeriod},
    {"al", JoinsPeriod}, {"del", JoinsPeriod},
    {"al", EndsPeriod}, {"hasta", EndsPeriod}, {"a", EndsPeriod},
    {"periodo", PeriodLabel}, {"período", PeriodLabel},
    {"fecha", StatementDate}, {"emitido el", StatementDate}, {"emitida el", StatementDate},
    {"tarjeta", Card}, {"pago mínimo", Card}, {"pago minimo", Card}, {"límite de crédito", Card},
    {"fecha de vencimiento", Card},
    {"pago recibido", CardPayment}, {"su pago", CardPayment},
    {"comisión", Fee}, {"comision", Fee}, {"comisiones", Fee}, {"tarifa", Fee}, {"tarifas", Fee},
    {"página", Page}, {"pagina", Page}, {"hoja", Page}, {"de", PageOf},
    {"pendiente", Pending}, {"pendientes", Pending}, {"movimientos pendientes", Pending},
    {"movimientos de tarjeta pendientes", Pending},
    {"número de cuenta", AccountNumberLabel}, {"cuenta", AccountLabel},
    {"de", JoinsDateParts}, {"del", JoinsDateParts},
    {"a las", JoinsTime},
};

// In a search of a whole text, "valor total a pagar" also matches the shorter "total a pagar", so
// Closing is reported beside NotTheBalance. Reading the same words as a label takes the longest
// phrase from "valor" on and does not report Closing. Keep both entries when changing either.
constexpr Phrase kPortuguese[] = {
    {"data valor", BookingDate}, {"valor", BookingDate}, {"val", BookingDate}, {"data val", BookingDate},
    {"saldo anterior", Opening}, {"saldo inicial", Opening}, {"fatura anterior", Opening},
    {"saldo atual", Closing}, {"saldo final", Closing}, {"novo saldo", Closing}, {"total desta fatura", Closing},
    {"total a pagar", Closing}, {"total da fatura anterior", Opening},
    // What an offer to pay by instalments finances is the invoice's total.
    {"total a financiar", Closing}, {"total à financiar", Closing},
    {"saldo", Balance}, {"saldo do dia", Balance}, {"saldo diário", Balance},
    {"disponível", NotTheBalance}, {"disponivel", NotTheBalance}, {"disp", NotTheBalance},
    {"limite", NotTheBalance}, {"mínimo", NotTheBalance}, {"minimo", NotTheBalance}, {"bloqueado", NotTheBalance},
    {"valor total a pagar", NotTheBalance},  // what an offer to pay by instalments would cost in all
    {"juros", InterestOrDue},
    {"crédito habitação", OtherContract}, {"credito habitacao", OtherContract}, {"hipotecário", OtherContract},
    {"hipotecario", OtherContract}, {"seguros", OtherContract},
    {"movimentos previstos", Scheduled}, {"movimentos em agenda", Scheduled}, {"próximas prestações", Scheduled},
    {"proximas prestacoes", Scheduled}, {"próxima fatura", Scheduled}, {"proxima fatura", Scheduled},
    {"próximas faturas", Scheduled}, {"proximas faturas", Scheduled},
    {"a transportar", CarriedForward}, {"transporte", CarriedForward}, {"transportado", CarriedForward},
    {"saldo transportado", Opening}, {"a transportar", Closing},
    {"total", Total}, {"totais", Total},
    {"débito", MoneyOut}, {"débitos", MoneyOut}, {"debito", MoneyOut}, {"saídas", MoneyOut},
    {"saidas", MoneyOut},
    {"crédito", MoneyIn}, {"créditos", MoneyIn}, {"credito", MoneyIn}, {"entradas", MoneyIn},
    {"credor", CreditMarker}, {"devedor", DebitMarker},
    {"conta", DatesStatement}, {"data", DatesStatement}, {"de", DatesStatement}, {"em", DatesStatement},
    {"emissão", DatesStatement}, {"extrato", DatesStatement}, {"período", DatesStatement},
    {"periodo", DatesStatement}, {"saldo", DatesStatement}, {"movimento", DatesStatement},
    {"a", JoinsPeriod}, {"até", JoinsPeriod}, {"ate", JoinsPeriod},
    {"a", EndsPeriod}, {"até", EndsPeriod}, {"ate", EndsPeriod},
    {"período", PeriodLabel}, {"periodo", PeriodLabel},
    {"data", StatementDate}, {"emitido em", StatementDate}, {"emitida em", StatementDate},
    {"emissão e envio", StatementDate}, {"emissao e envio", StatementDate},
    {"cartão", Card}, {"cartao", Card}, {"pagamento mínimo", Card}, {"pagamento minimo", Card},
    {"vencimento", Card}, {"fatura", Card}, {"limite de crédito", Card},
    // An invoice's totals are a card's words as its own word is.
    {"total desta fatura", Card}, {"total da fatura anterior", Card},
    {"pagamento em", CardPayment}, {"pagamento recebido", CardPayment}, {"pagamento efetuado", CardPayment},
    {"tarifa", Fee}, {"tarifas", Fee}, {"taxa", Fee}, {"taxas", Fee}, {"comissão", Fee}, {"comissões", Fee},
    {"encargos", Fee},
    {"página", Page}, {"pagina", Page}, {"folha", Page}, {"de", PageOf},
    {"pendente", Pending}, {"pendentes", Pending}, {"lançamentos futuros", Pending},
    {"número da conta", AccountNumberLabel}, {"conta", AccountLabel},
    {"de", JoinsDateParts},
    {"às", JoinsTime}, {"as", JoinsTime},
};

// "riportare" is listed alone as well as in "a riportare" and "da riportare". A search of a whole
// text therefore reports CarriedForward together with Closing for the longer phrases, while on its
// own the word names neither end of the statement.
constexpr Phrase kItalian[] = {
    {"valuta", BookingDate},
    {"saldo precedente", Opening}, {"saldo iniziale", Opening},
    {"nuovo saldo", Closing}, {"saldo finale", Closing},
    {"saldo", Balance}, {"saldo giornaliero", Balance}, {"saldo del giorno", Balance},
    {"disponibile", NotTheBalance},
    {"riporto", CarriedForward}, {"riportato", CarriedForward}, {"riportare", CarriedForward},
    {"riporto", Opening}, {"saldo riportato", Opening}, {"a riportare", Closing}, {"da riportare", Closing},
    {"totale", Total}, {"totale movimenti", Total}, {"totale operazioni", Total},
    {"uscite", MoneyOut}, {"dare", MoneyOut}, {"addebiti", MoneyOut},
    {"entrate", MoneyIn}, {"avere", MoneyIn}, {"accrediti", MoneyIn},
    {"conto", DatesStatement}, {"di", DatesStatement}, {"estratto", DatesStatement}, {"al", DatesStatement},
    {"data", DatesStatement}, {"pagina", DatesStatement}, {"periodo", DatesStatement},
    {"dal", JoinsPeriod}, {"al", JoinsPeriod}, {"fino al", JoinsPeriod},
    {"al", EndsPeriod}, {"fino al", EndsPeriod},
    {"data", StatementDate},
    {"periodo", PeriodLabel},
    {"carta", Card}, {"carta di credito", Card}, {"pagamento minimo", Card}, {"importo minimo", Card},
    {"limite di credito", Card},
    {"pagamento ricevuto", CardPayment}, {"il suo pagamento", CardPayment}, {"vostro pagamento", CardPayment},
    {"commissione", Fee}, {"commissioni", Fee}, {"spese", Fee},
    {"pagina", Page}, {"pag", Page}, {"di", PageOf},
    {"in sospeso", Pending},
    {"numero di conto", AccountNumberLabel}, {"conto", AccountLabel},
    {"alle", JoinsTime},
};

// "t/m" is matched as a single word, because the cutting into words keeps a "/" inside. If it were
// cut there, the phrase would become the two words "t" and "m".
constexpr Phrase kDutch[] = {
    {"valutadatum", BookingDate}, {"rentedatum", BookingDate},
    {"beginsaldo", Opening}, {"vorig saldo", Opening}, {"oud saldo", Opening},
    {"eindsaldo", Closing}, {"nieuw saldo", Closing},
    {"saldo", Balance}, {"dagsaldo", Balance},
    {"beschikbaar", NotTheBalance}, {"limiet", NotTheBalance},
    {"totaal", Total},
    {"af", MoneyOut}, {"afschrijvingen", MoneyOut},
    {"bij", MoneyIn}, {"bijschrijvingen", MoneyIn},
    {"afschrift", DatesStatement}, {"datum", DatesStatement}, {"periode", DatesStatement},
    {"rekeningafschrift", DatesStatement}, {"van", DatesStatement},
    {"tot", JoinsPeriod}, {"t/m", JoinsPeriod},
    {"tot", EndsPeriod}, {"t/m", EndsPeriod},
    {"periode", PeriodLabel},
    {"datum", StatementDate},
    {"creditcard", Card}, {"minimaal te betalen", Card}, {"bestedingslimiet", Card}, {"kredietlimiet", Card},
    {"betaling ontvangen", CardPayment}, {"uw betaling", CardPayment},
    {"kosten", Fee}, {"provisie", Fee},
    {"pagina", Page}, {"blad", Page}, {"van", PageOf},
    {"in behandeling", Pending},
    {"rekeningnummer", AccountNumberLabel}, {"rekening", AccountLabel},
    {"om", JoinsTime},
};

// "muka surat" as a phrase names the page, while "muka" and "surat" are also listed singly among
// the words that date a statement. "dari" both joins a period and stands between a page's number
// and the count of pages.
constexpr Phrase kMalay[] = {
    {"tarikh nilai", BookingDate}, {"nilai", BookingDate},
    {"baki awal", Opening}, {"baki permulaan", Opening}, {"baki pembukaan", Opening},
    {"baki akhir", Closing}, {"baki penutup", Closing}, {"baki penutupan", Closing},
    {"baki", Balance}, {"baki harian", Balance},
    {"dibawa ke hadapan", CarriedForward}, {"bawa ke hadapan", CarriedForward},
    {"jumlah", Total},
    {"debit", MoneyOut}, {"pengeluaran", MoneyOut},
    {"kredit", MoneyIn}, {"simpanan", MoneyIn},
    {"akaun", DatesStatement}, {"penyata", DatesStatement}, {"tarikh", DatesStatement},
    {"tempoh", DatesStatement}, {"muka", DatesStatement}, {"surat", DatesStatement},
    {"dari", JoinsPeriod}, {"hingga", JoinsPeriod}, {"sehingga", JoinsPeriod},
    {"hingga", EndsPeriod}, {"sehingga", EndsPeriod},
    {"tempoh", PeriodLabel},
    {"tarikh", StatementDate},
    {"had kredit", Card}, {"bayaran minimum", Card}, {"kad kredit", Card},
    {"caj", Fee}, {"yuran", Fee},
    {"halaman", Page}, {"muka surat", Page}, {"daripada", PageOf}, {"dari", PageOf},
    {"belum selesai", Pending},
    {"nombor akaun", AccountNumberLabel}, {"akaun", AccountLabel},
};

// Many phrases here, such as "saldo" and "valuta", are listed by other languages under the same
// term. Repeating them costs nothing in a search, because the index drops an entry it already
// holds. "s/d" is one word, as its "/" is kept.
constexpr Phrase kIndonesian[] = {
    {"tanggal valuta", BookingDate}, {"valuta", BookingDate},
    {"saldo awal", Opening}, {"saldo sebelumnya", Opening},
    {"saldo akhir", Closing},
    {"saldo", Balance}, {"saldo harian", Balance},
    {"pindahan", CarriedForward}, {"dipindahkan", CarriedForward},
    {"saldo pindahan", Opening}, {"saldo dipindahkan", Closing},
    {"tersedia", NotTheBalance},
    {"jumlah", Total}, {"total", Total},
    {"debet", MoneyOut}, {"debit", MoneyOut}, {"keluar", MoneyOut},
    {"kredit", MoneyIn}, {"masuk", MoneyIn},
    {"db", DebitMarker}, {"k", CreditMarker},
    {"halaman", DatesStatement}, {"periode", DatesStatement}, {"rekening", DatesStatement},
    {"tanggal", DatesStatement}, {"tgl", DatesStatement}, {"mutasi", DatesStatement},
    {"laporan", DatesStatement}, {"transaksi", DatesStatement},
    {"sampai", JoinsPeriod}, {"s/d", JoinsPeriod}, {"hingga", JoinsPeriod},
    {"sampai", EndsPeriod}, {"s/d", EndsPeriod}, {"hingga", EndsPeriod},
    {"periode", PeriodLabel},
    {"tanggal", StatementDate}, {"tgl", StatementDate},
    {"kartu kredit", Card}, {"pembayaran minimum", Card}, {"tanggal jatuh tempo", Card},
    {"limit kredit", Card},
    {"biaya", Fee},
    {"halaman", Page}, {"hal", Page}, {"dari", PageOf},
    {"tertunda", Pending},
    {"nomor rekening", AccountNumberLabel}, {"rekening", AccountLabel},
};

// "oorgebring" and "oorgedra" are each one word with two terms: the carried balance, and the
// opening or closing it stands for. Both entries are kept by the index, since it treats only the
// same words under the same term as a repeat.
constexpr Phrase kAfrikaans[] = {
    {"waardedatum", BookingDate},
    {"openingsaldo", Opening}, {"beginsaldo", Opening}, {"vorige saldo", Opening},
    {"oorgebring", Opening}, {"oorgedra", Closing},
    {"oorgebring", CarriedForward}, {"oorgedra", CarriedForward},
    {"sluitingsaldo", Closing}, {"afsluitingsaldo", Closing}, {"slotsaldo", Closing}, {"nuwe saldo", Closing}, {"afsluitsaldo", Closing},
    {"saldo", Balance}, {"dagsaldo", Balance},
    {"beskikbaar", NotTheBalance}, {"limiet", NotTheBalance},
    {"rente", InterestOrDue},
    {"totaal", Total},
    {"debiet", MoneyOut}, {"debiete", MoneyOut}, {"uitbetalings", MoneyOut},
    {"krediet", MoneyIn}, {"krediete", MoneyIn}, {"inbetalings", MoneyIn},
    {"dt", DebitMarker}, {"kt", CreditMarker},
    {"datum", DatesStatement}, {"rekening", DatesStatement}, {"staat", DatesStatement},
    {"tydperk", DatesStatement}, {"bladsy", DatesStatement},
    {"bladsy", Page}, {"van", PageOf},
    {"tot", JoinsPeriod}, {"tot", EndsPeriod},
    {"tydperk", PeriodLabel},
    {"datum", StatementDate},
    {"kredietkaart", Card}, {"kredietlimiet", Card}, {"minimum betaling", Card},
    {"fooi", Fee}, {"fooie", Fee}, {"koste", Fee},
    {"rekeningnommer", AccountNumberLabel}, {"rekening", AccountLabel},
};

// Polish, each word with its letters' marks and without them, as a file
// whose font lacks them prints it.
constexpr Phrase kPolish[] = {
    {"data księgowania", BookingDate}, {"data ksiegowania", BookingDate}, {"data waluty", BookingDate},
    {"saldo początkowe", Opening}, {"saldo poczatkowe", Opening}, {"saldo poprzednie", Opening},
    {"saldo otwarcia", Opening},
    {"saldo końcowe", Closing}, {"saldo koncowe", Closing}, {"saldo zamknięcia", Closing},
    {"saldo zamkniecia", Closing}, {"saldo bieżące", Closing}, {"saldo biezace", Closing},
    {"saldo", Balance}, {"saldo po operacji", Balance}, {"saldo dzienne", Balance},
    {"przeniesienia", CarriedForward}, {"z przeniesienia", Opening}, {"do przeniesienia", Closing},
    {"dostępne", NotTheBalance}, {"dostepne", NotTheBalance}, {"limit", NotTheBalance},
    {"odsetki", InterestOrDue},
    {"suma", Total}, {"razem", Total}, {"łącznie", Total}, {"lacznie", Total},
    {"obciążenia", MoneyOut}, {"obciazenia", MoneyOut}, {"wydatki", MoneyOut}, {"wypłaty", MoneyOut},
    {"wyplaty", MoneyOut},
    {"uznania", MoneyIn}, {"wpływy", MoneyIn}, {"wplywy", MoneyIn},
    {"wyciąg", DatesStatement}, {"wyciag", DatesStatement}, {"rachunku", DatesStatement},
    {"rachunek", DatesStatement}, {"okres", DatesStatement}, {"data", DatesStatement}, {"nr", DatesStatement},
    {"strona", DatesStatement},
    {"od", JoinsPeriod}, {"do", JoinsPeriod},
    {"do", EndsPeriod},
    {"okres", PeriodLabel},
    {"data", StatementDate}, {"data wyciągu", StatementDate}, {"data wyciagu", StatementDate},
    {"karta kredytowa", Card}, {"limit kredytowy", Card}, {"minimalna kwota do zapłaty", Card},
    {"minimalna kwota do zaplaty", Card}, {"termin płatności", Card}, {"termin platnosci", Card},
    {"prowizja", Fee}, {"prowizje", Fee}, {"opłata", Fee}, {"oplata", Fee}, {"opłaty", Fee}, {"oplaty", Fee},
    {"strona", Page}, {"z", PageOf},
    {"oczekujące", Pending}, {"oczekujace", Pending}, {"blokady", Pending},
    {"numer rachunku", AccountNumberLabel}, {"nr rachunku", AccountNumberLabel}, {"rachunek", AccountLabel},
};

// The bare "överfört" says only that a balance is carried. It takes "överfört saldo" to name the
// opening and "att överföra" to name the closing. The spellings without marks are separate
// entries, since matching does not fold accents.
constexpr Phrase kSwedish[] = {
    {"valutadag", BookingDate}, {"valutadatum", BookingDate},
    {"ingående saldo", Opening}, {"ingaende saldo", Opening}, {"föregående saldo", Opening},
    {"foregaende saldo", Opening},
    {"utgående saldo", Closing}, {"utgaende saldo", Closing}, {"nytt saldo", Closing},
    {"överfört saldo", Opening}, {"overfort saldo", Opening}, {"att överföra", Closing}, {"att overfora", Closing},
    {"överfört", CarriedForward}, {"overfort", CarriedForward}, {"överföra", CarriedForward},
    {"overfora", CarriedForward},
    {"saldo", Balance}, {"dagens saldo", Balance}, {"dagssaldo", Balance},
    {"disponibelt", NotTheBalance}, {"tillgängligt", NotTheBalance}, {"kreditgräns", NotTheBalance},
    {"ränta", InterestOrDue},
    {"summa", Total}, {"totalt", Total},
    {"uttag", MoneyOut}, {"utbetalningar", MoneyOut},
    {"insättningar", MoneyIn}, {"insättning", MoneyIn}, {"inbetalningar", MoneyIn},
    {"kontoutdrag", DatesStatement}, {"period", DatesStatement}, {"datum", DatesStatement},
    {"konto", DatesStatement}, {"sida", DatesStatement}, {"utskriftsdatum", DatesStatement},
    {"till", JoinsPeriod}, {"till", EndsPeriod},
    {"period", PeriodLabel},
    {"datum", StatementDate}, {"utskriftsdatum", StatementDate},
    {"kreditkort", Card}, {"kreditgräns", Card}, {"lägsta belopp att betala", Card}, {"förfallodag", Card},
    {"betalning mottagen", CardPayment}, {"tack för din betalning", CardPayment},
    {"avgift", Fee}, {"avgifter", Fee},
    {"sida", Page}, {"av", PageOf},
    {"reserverade", Pending}, {"reserverat", Pending}, {"reserverade belopp", Pending},
    {"kontonummer", AccountNumberLabel}, {"konto", AccountLabel},
    {"kl", JoinsTime},
};

// Languages whose labels are read only where they date a statement: a CJK
// or Korean label is one word, as those scripts leave no space inside it.
constexpr Phrase kChineseJapaneseKorean[] = {
    {"作成日", DatesStatement}, {"取引期間", DatesStatement}, {"对账单", DatesStatement},
    {"对账单日期", DatesStatement}, {"対象期間", DatesStatement}, {"日期", DatesStatement},
    {"期間", DatesStatement}, {"発行日", DatesStatement}, {"期间", DatesStatement},
    {"账单日", DatesStatement}, {"账单日期", DatesStatement}, {"账单期间", DatesStatement},
    {"结单", DatesStatement}, {"结单日期", DatesStatement},
    {"거래기간", DatesStatement}, {"기간", DatesStatement}, {"기준일", DatesStatement},
    {"발행일", DatesStatement}, {"작성일", DatesStatement},
    {"对账单日期", StatementDate}, {"账单日", StatementDate}, {"账单日期", StatementDate}, {"结单日期", StatementDate},
};
// clang-format on

constexpr std::array kLanguages = {
    Language{"English", kEnglish, kEnglishDaySuffixes},
    Language{"German", kGerman},
    Language{"French", kFrench, kFrenchDaySuffixes},
    Language{"Spanish", kSpanish},
    Language{"Portuguese", kPortuguese},
    Language{"Italian", kItalian},
    Language{"Dutch", kDutch},
    Language{"Malay", kMalay},
    Language{"Indonesian", kIndonesian},
    Language{"Afrikaans", kAfrikaans},
    Language{"Polish", kPolish},
    Language{"Swedish", kSwedish},
    Language{"Chinese, Japanese and Korean", kChineseJapaneseKorean},
};

// A label or a line prints at most about this many words.
constexpr size_t kWordsOfMostTexts = 8;

// A text's words: lower-cased, cut at every character that is neither a
// letter nor a digit, a "/" kept inside a word. Every line of a statement is
// cut so, some many times: the words are views into the lower-cased text
// this holds, not copies, and so it is never copied or moved.
class Words {
 public:
  // The whole text is lower-cased before any word is cut, and the words are then byte ranges of
  // that one string. Positions below are therefore offsets into lower_, not into the text passed
  // in, whose length may differ.
  explicit Words(std::string_view text) : lower_(lower_case(text)) {
    // Room for the words of most labels and lines at once, rather than
    // grown word by word.
    words_.reserve(kWordsOfMostTexts);
    // The byte offset where the open word began, or nothing while between words. An offset of 0 is
    // a real start, so a plain number could not also mean "no word open".
    std::optional<size_t> start;
    // The step is made at the foot of the loop, because a character may take more than one byte.
    for (size_t i = 0; i < lower_.size();) {
      // An ASCII character, as nearly every one of a label is, is told
      // without decoding it or asking Unicode's categories of it.
      const auto byte = static_cast<unsigned char>(lower_[i]);
      size_t length = 1;
      bool in_word = false;
      if (byte < 0x80) {
        // An apostrophe is kept along with "/", so "d'arrêté" and "a/c" stay whole. A hyphen cuts:
        // "round-ups" becomes "round" and "ups", in the phrase tables as in a text, so a statement
        // printing "round ups" matches too.
        in_word = is_ascii_letter(byte) || is_ascii_digit(byte) || byte == '/' || byte == '\'';
      } else {
        // The loop moves on by the length decoded here, so it relies on that length being at least
        // one byte whatever the input holds. A length of zero would keep it at the same place for
        // ever.
        const Decoded d = decode_utf8(lower_, i);
        // 0x2019 is the curly apostrophe, kept inside a word as the straight one is. The two
        // remain different characters, so a phrase containing one does not match a text printed
        // with the other.
        in_word = is_alphabetic(d.cp) || is_numeric(d.cp) || d.cp == 0x2019;
        length = d.len;
      }
      if (in_word) {
        if (!start) start = i;
      } else if (start) {
        // The character at i is the separator, so the word ends just before it. Clearing the start
        // afterwards makes a run of separators add nothing: "fee - due" gives two words.
        add(*start, i);
        start.reset();
      }
      i += length;
    }
    // A word that runs to the end of the text meets no separator to close it. Without this line
    // "balance" alone would have no words, and "opening balance" only its first.
    if (start) add(*start, lower_.size());
  }
  // A copy's words would still point into the string of the object copied from. A move would be no
  // better for short texts, which std::string may store inside the object itself, so their
  // characters would change address.
  Words(const Words&) = delete;
  Words& operator=(const Words&) = delete;

  // The views last only as long as this object. Callers keep it in a named local while they read
  // the list, and copy into std::string whatever must outlive it.
  const std::vector<std::string_view>& list() const { return words_; }
  // The whole text, lower-cased.
  std::string_view lower() const { return lower_; }

 private:
  // A word's quote marks at its ends are no part of it ("'23", "balance'").
  void add(size_t from, size_t to) {
    // Offsets are in bytes and the end is exclusive, so a word at bytes 4 to 7 is three bytes
    // long.
    std::string_view w(lower_.data() + from, to - from);
    // Gives the bytes to cut from one end: 1 for a straight quote, 3 for a curly one in UTF-8, 0
    // when there is none. The loops below repeat until it gives 0, so doubled quotes go too, and
    // the check for an empty word lets them stop when nothing is left.
    auto quote = [](std::string_view s, bool end) {
      if (s.empty()) return size_t{0};
      if ((end ? s.back() : s.front()) == '\'') return size_t{1};
      const std::string_view curly = "\u2019";
      if (end ? s.ends_with(curly) : s.starts_with(curly)) return curly.size();
      return size_t{0};
    };
    while (size_t n = quote(w, false)) w.remove_prefix(n);
    while (size_t n = quote(w, true)) w.remove_suffix(n);
    // A word made of nothing but quote marks is dropped, so the list never holds an empty word.
    // label_terms_of depends on this: its test that every character is a digit would be true of an
    // empty word.
    if (!w.empty()) words_.push_back(w);
  }

  // Must not change once the constructor has run, since every view in words_ points into its
  // characters.
  std::string lower_;
  std::vector<std::string_view> words_;
};

// Whether the term is read only by the rule that asks for it (vocabulary.h).
bool read_apart(Term term) {
  // This rests on the order of the enum: AccountNumberLabel and whatever comes after it stay out
  // of the index. terms_in, label_terms, phrases_for and is_word_for therefore never report such a
  // term, and its phrases are reached through phrases_of. Moving a term across that border changes
  // which of these functions can find it.
  return term >= Term::AccountNumberLabel;
}

// One phrase under one term, filed in the index under the phrase's first word. A phrase of one
// word has an empty rest, which is how one_word_terms recognises it.
struct Entry {
  std::vector<std::string> rest;  // the phrase's words after its first
  Term term;
};

struct Index {
  // The hash and the transparent comparison allow a lookup by string_view. The searches look up
  // word after word of each text, and would otherwise build a std::string for every one.
  std::unordered_map<std::string, std::vector<Entry>, TextHash, std::equal_to<>> by_first_word;
  // Phrases sought as plain pieces of the lower-cased text, without regard to where words begin.
  // They are stored as spelled in the tables, so they must be written there in lower case to be
  // found.
  std::vector<std::pair<std::string, Term>> inside_words;
};

// Built on the first call and constant from then on. The language guarantees that a local static
// is initialised once even when threads arrive together, so later calls read it without a lock.
// Its entries also keep their addresses, which phrases_for uses to tell them apart.
const Index& index() {
  static const Index built = [] {
    Index ix;
    for (const Language& language : kLanguages)
      for (const Phrase& p : language.phrases) {
        // Skipped before anything is stored, so a phrase of these terms is kept out of both the
        // word index and the pieces sought inside words.
        if (read_apart(p.term)) continue;
        // Phrases are cut by the same rules as the texts they are compared with. A rule changed in
        // Words thus changes both sides together, and a phrase such as "a/c" or "round-ups" goes
        // on matching.
        const Words cut(p.text);
        const std::vector<std::string_view>& words = cut.list();
        // A phrase without a letter or digit may leave no words, and taking the first of none
        // would be undefined.
        if (words.empty()) continue;
        // The words are copied into strings because the views end with `cut`, at the close of this
        // turn of the loop, while the index lives as long as the program.
        Entry e{std::vector<std::string>(words.begin() + 1, words.end()), p.term};
        auto& entries = ix.by_first_word[std::string(words.front())];
        // A repeat is the same words under the same term, as "saldo" is for Balance in several
        // languages. "b/f" keeps two entries, since Opening and CarriedForward differ. phrases_for
        // counts entries, so without this check a phrase shared by three languages would count as
        // three.
        const bool known = std::any_of(entries.begin(), entries.end(),
                                       [&](const Entry& k) { return k.term == e.term && k.rest == e.rest; });
        if (!known) entries.push_back(std::move(e));
        // Not checked for repeats: a piece listed twice would only set the same term again. The
        // phrase is also in the word index, so it is still found as a word of its own.
        if (p.inside_words) ix.inside_words.emplace_back(std::string(p.text), p.term);
      }
    return ix;
  }();
  return built;
}

}  // namespace

// Holds every phrase of every language, those left out of the index included. The span views a
// constant array, so it stays valid for the whole run.
std::span<const Language> languages() {
  return kLanguages;
}

namespace {

// Collects every phrase that starts at any word, overlapping ones included, before deciding which
// count. "new balance" thus reports both the closing that the two words name and what "balance"
// means alone. The decision has to wait for all the matches, because a longer phrase may start
// before or after the one it overrules.
TermSet terms_in_text(std::string_view text) {
  TermSet out;
  const Index& ix = index();
  const Words cut(text);
  const std::vector<std::string_view>& words = cut.list();
  // Word positions, the end exclusive, so the difference of the two is the number of words
  // matched.
  struct Match {
    size_t from, to;
    Term term;
  };
  std::vector<Match> matches;
  for (size_t i = 0; i < words.size(); ++i) {
    // Looks up only the first word. The entries found share it, and the rest of each is compared
    // with the words that follow.
    const auto found = ix.by_first_word.find(words[i]);
    if (found == ix.by_first_word.end()) continue;
    for (const Entry& e : found->second) {
      // The phrase must fit in the words that are left, checked before the comparison, which would
      // otherwise read past the end of the list. With two words in the text and i at 1, a phrase
      // of two words needs a third and is passed over.
      if (i + 1 + e.rest.size() > words.size()) continue;
      if (std::equal(e.rest.begin(), e.rest.end(), words.begin() + static_cast<std::ptrdiff_t>(i) + 1))
        matches.push_back({i, i + 1 + e.rest.size(), e.term});
    }
  }
  // An end of the statement named inside a longer name of the other end is
  // no name of its own: "statement balance" in "previous statement balance".
  auto is_end = [](Term t) { return t == Term::Opening || t == Term::Closing; };
  for (const Match& m : matches) {
    // In "previous statement balance" the Opening phrase covers words 0 to 3 and the Closing
    // phrase "statement balance" covers 1 to 3. It lies inside a match of three words against its
    // own two, so Closing is dropped. The other match must be strictly longer: two ends named by
    // exactly the same words both stay. Terms other than the two ends are never dropped here.
    const bool inside_other_end = is_end(m.term) && std::any_of(matches.begin(), matches.end(), [&](const Match& o) {
                                    return is_end(o.term) && o.term != m.term && o.from <= m.from && m.to <= o.to &&
                                           o.to - o.from > m.to - m.from;
                                  });
    // A term's number is its bit in the set, so a term matched several times is still reported
    // once.
    if (!inside_other_end) out.set(static_cast<size_t>(m.term));
  }
  if (!ix.inside_words.empty()) {
    // This search ignores word limits, which is what finds a piece in a compound. "Saldovortrag"
    // matches as a whole word for Opening, and here "vortrag" inside it adds CarriedForward.
    const std::string_view lower = cut.lower();
    for (const auto& [piece, term] : ix.inside_words)
      if (lower.find(piece) != std::string_view::npos) out.set(static_cast<size_t>(term));
  }
  return out;
}

}  // namespace

// The answer depends on nothing but the text, since the index does not change once built. That is
// what allows it to be remembered: anything else terms_in_text came to depend on would have to
// become part of the memo's key.
TermSet terms_in(std::string_view text) {
  return TermsMemo::answer(text, terms_in_text);
}

// Counts different phrases, not occurrences. "closing balance carried forward" gives 2 for
// Closing, from "closing" and "carried forward", while "closing closing" gives 1. Unlike terms_in,
// it does not drop an end named inside a longer name of the other, so "previous statement balance"
// still counts 1 for Closing. Phrases found only inside a longer word are not counted.
size_t phrases_for(std::string_view text, Term term) {
  const Index& ix = index();
  const Words cut(text);
  const std::vector<std::string_view>& words = cut.list();
  // Pointers into the index, which stays as it is for the whole run.
  std::vector<const Entry*> found_entries;
  for (size_t i = 0; i < words.size(); ++i) {
    const auto found = ix.by_first_word.find(words[i]);
    if (found == ix.by_first_word.end()) continue;
    for (const Entry& e : found->second) {
      // The term is compared first, as the cheapest test, and the length before the words are
      // read, for the same reason as in terms_in_text.
      if (e.term != term || i + 1 + e.rest.size() > words.size()) continue;
      if (!std::equal(e.rest.begin(), e.rest.end(), words.begin() + static_cast<std::ptrdiff_t>(i) + 1)) continue;
      // Comparing addresses is enough to know a phrase again, because the index holds each phrase
      // once per term.
      if (std::find(found_entries.begin(), found_entries.end(), &e) == found_entries.end()) found_entries.push_back(&e);
    }
  }
  return found_entries.size();
}

namespace {

// Stricter than terms_in_text: it answers only when every word of the text is accounted for by a
// phrase, a number, a month or a currency code. One unknown word makes the whole text no label, so
// a transaction's description that merely contains "balance" beside other words gives nothing.
std::optional<TermSet> label_terms_of(std::string_view text) {
  TermSet out;
  const Index& ix = index();
  const Words cut(text);
  const std::vector<std::string_view>& words = cut.list();
  // A text without words, such as a row of dashes, is no label. This differs from an empty set,
  // which is the answer for a text like "2024", where each word is accounted for but none carries
  // a term.
  if (words.empty()) return std::nullopt;
  for (size_t i = 0; i < words.size();) {
    // The most words that any phrase starting here covers, counting its first. It stays 0 when no
    // phrase starts at this word.
    size_t longest = 0;
    const auto found = ix.by_first_word.find(words[i]);
    if (found != ix.by_first_word.end())
      for (const Entry& e : found->second) {
        if (i + 1 + e.rest.size() > words.size()) continue;
        if (!std::equal(e.rest.begin(), e.rest.end(), words.begin() + static_cast<std::ptrdiff_t>(i) + 1)) continue;
        // Every phrase that starts here sets its term, not just the longest. For "saldo anterior"
        // both "saldo" and "saldo anterior" match at the first word, and both are reported.
        out.set(static_cast<size_t>(e.term));
        longest = std::max(longest, 1 + e.rest.size());
      }
    if (longest == 0) {
      const std::string_view w = words[i];
      // A date such as "01/02" is one word, as its "/" is kept, and passes here. An amount such as
      // "1,234.56" has been cut into "1", "234" and "56", and each passes by itself.
      const bool number = std::all_of(w.begin(), w.end(), [](char c) { return is_ascii_digit(c) || c == '/'; });
      // These words are allowed in a label without adding a term. Anything else ends the reading
      // at once, and the terms gathered so far are discarded.
      if (!number && !month_from_name(w) && !is_currency_code(w)) return std::nullopt;
      longest = 1;
    }
    // Moves past the longest phrase, so the words inside it are not looked up on their own.
    // "previous balance" matches two words at the first, and "balance" is then skipped, where
    // terms_in_text would have looked it up too. At least one word is passed each time, so the
    // loop ends.
    i += longest;
  }
  return out;
}

}  // namespace

// Remembered by text alone, as for terms_in. Callers must tell no answer from an empty set: the
// first says that the text is not a label, the second that it is made up of figures, months or
// currency codes.
std::optional<TermSet> label_terms(std::string_view text) {
  return LabelTermsMemo::answer(text, label_terms_of);
}

namespace {

// The terms the word is a phrase of one word for.
TermSet one_word_terms(std::string_view word) {
  // Gathers every term of the word rather than testing for one, so that is_word_for can remember a
  // single answer per word and use it for whichever term is asked.
  TermSet out;
  const Words cut(word);
  const std::vector<std::string_view>& words = cut.list();
  // The argument is cut like any text, so "balance:" is the one word "balance" and qualifies. Two
  // words or none give the empty set, which answers no for every term.
  if (words.size() != 1) return out;
  const Index& ix = index();
  const auto found = ix.by_first_word.find(words.front());
  if (found == ix.by_first_word.end()) return out;
  // Entries with more words only begin with this one: "opening" qualifies by itself, while
  // "previous" does not, as it is listed only at the start of longer phrases.
  for (const Entry& e : found->second)
    if (e.rest.empty()) out.set(static_cast<size_t>(e.term));
  return out;
}

}  // namespace

// Answers no for the terms that read_apart keeps out of the index, even for a word listed under
// them. Those are asked for through is_printed_phrase or phrase_at_end.
bool is_word_for(std::string_view word, Term term) {
  return WordTermsMemo::answer(word, one_word_terms).test(static_cast<size_t>(term));
}

// Covers every term, those kept out of the index included, since it reads the tables directly. The
// phrases come as spelled there, not cut into words, in the order of the languages and of their
// lists. They are views of string literals, so they stay valid for the whole run.
std::span<const std::string_view> phrases_of(Term term) {
  static const auto by_term = [] {
    // Sized by Term::Count, which must therefore stay the last of the enum and is not itself a
    // term that may be asked for.
    std::array<std::vector<std::string_view>, static_cast<size_t>(Term::Count)> out;
    for (const Language& language : kLanguages)
      for (const Phrase& p : language.phrases) {
        auto& texts = out[static_cast<size_t>(p.term)];
        // A phrase shared by languages is kept at its first place only, so that callers do not
        // compare it again.
        if (std::find(texts.begin(), texts.end(), p.text) == texts.end()) texts.push_back(p.text);
      }
    return out;
  }();
  return by_term[static_cast<size_t>(term)];
}

namespace {

// Changes only the letters a to z. The bytes of an accented letter in UTF-8 all lie outside that
// range and pass through, so such letters match only when printed in the same case as the table
// has them.
char ascii_capital(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The lengths are compared first because std::equal is given no end for b, and would read beyond
// it if b were shorter.
bool same_ascii_letters(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_capital(x) == ascii_capital(y); });
}

// Whether `printed` is the lower-case `word` in capitals ("PM"), with only
// its first letter a capital ("Cr"), or in any case, as `cases` allows.
bool printed_as(std::string_view printed, std::string_view word, PrintedCase cases) {
  // Lengths are in bytes. Once they are equal, the loop below can index both texts by the same i.
  if (printed.size() != word.size()) return false;
  if (printed == word) return true;
  if (cases == PrintedCase::AnyCase) return same_ascii_letters(printed, word);
  // Two patterns are followed in one pass. `capitalised` starts false unless the caller allows
  // that form, and since it can only go from true to false, it then stays out of the answer.
  bool capitals = true, capitalised = cases == PrintedCase::AlsoCapitalised;
  for (size_t i = 0; i < word.size(); ++i) {
    capitals = capitals && printed[i] == ascii_capital(word[i]);
    // For "Cr" against "cr", the first letter suits both patterns and the "r" then rules out all
    // capitals, leaving the capitalised one. "cR" fails both. In a phrase of several words only
    // its very first letter may be a capital under this pattern.
    capitalised = capitalised && printed[i] == (i == 0 ? ascii_capital(word[i]) : word[i]);
  }
  return capitals || capitalised;
}

}  // namespace

// Gives the length in bytes of the phrase that the text ends with, or 0 for none, so a caller can
// cut it off: "12.50CR" asked for CreditAfterCents gives 2, which leaves "12.50". Nothing is asked
// of the character before the phrase, so it may follow a figure directly or be the tail of a
// longer word.
size_t phrase_at_end(std::string_view text, Term term, PrintedCase cases) {
  // The first phrase that fits is taken, in the order of the tables, not the longest. For a term
  // where one phrase ends another, the order of the entries would decide the length. The size is
  // checked first, as the subtraction would otherwise wrap around.
  for (std::string_view phrase : phrases_of(term))
    if (text.size() >= phrase.size() && printed_as(text.substr(text.size() - phrase.size()), phrase, cases))
      return phrase.size();
  return 0;
}

// The whole of `word` must be the phrase, compared as printed: it is neither lower-cased nor cut,
// so "cr." does not match "cr". This keeps the case of the print, which is_word_for throws away,
// and works for the terms left out of the index.
bool is_printed_phrase(std::string_view word, Term term, PrintedCase cases) {
  const auto phrases = phrases_of(term);
  return std::any_of(phrases.begin(), phrases.end(),
                     [&](std::string_view phrase) { return printed_as(word, phrase, cases); });
}

// Tells only that the letters are a day's suffix in some language, in any case. Whether they suit
// the number before them is for suffix_fits_number to say.
bool is_day_suffix(std::string_view word) {
  return std::any_of(kLanguages.begin(), kLanguages.end(), [&](const Language& language) {
    return std::any_of(language.day_suffixes.begin(), language.day_suffixes.end(),
                       [&](const DaySuffix& s) { return same_ascii_letters(word, s.text); });
  });
}

// True when at least one language writes the number with this suffix. "21st" fits, as 21 is in the
// list for "st". "21th" does not, because "th" takes only what no other English suffix lists.
// "11th" fits, as 11 is in no list, and "1er" fits through French.
bool suffix_fits_number(std::string_view suffix, uint32_t number) {
  // The listed numbers are widened for the comparison rather than `number` being narrowed, so 257
  // is not taken for 1.
  auto lists = [&](const DaySuffix& s) {
    return std::find(s.numbers.begin(), s.numbers.end(), number) != s.numbers.end();
  };
  return std::any_of(kLanguages.begin(), kLanguages.end(), [&](const Language& language) {
    // Only the suffixes of the same language are weighed against each other, so the 1 that French
    // lists under "er" has no bearing on what the English "th" may take.
    const auto& all = language.day_suffixes;
    return std::any_of(all.begin(), all.end(), [&](const DaySuffix& s) {
      if (!same_ascii_letters(suffix, s.text)) return false;
      // A suffix with a list is decided by it alone. Only one with an empty list goes on to the
      // test of the remaining numbers below.
      if (!s.numbers.empty()) return lists(s);
      // The suffix itself is among those asked, which does no harm: its own list is empty, so it
      // never lists the number.
      return std::none_of(all.begin(), all.end(), lists);
    });
  });
}

}  // namespace quill
