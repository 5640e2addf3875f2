// The domain utilities every upper layer calculates with: hours.minutes
// values, rounding, months ("rmc" = yyyymm) and dates, working days under the
// Polish holidays, record identifiers "lpp", Polish text in code page 852,
// tax-id checks, the tax micro-account and the VAT-rate rows of a document.
//
// Texts are 852 bytes. The date functions read rt::vars().roczek at every call
// and turn texts into dates by the run's date format (rt::settings()).
#pragma once

#include <array>
#include <concepts>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rt/date.h"
#include "platform/rt/value.h"

// --- numbers and hours.minutes (1.45 is 1 h 45 min) ------------------------------

// Integer part toward zero; a value within 1e-7 below a whole number in
// magnitude counts as that number (2.99999995 gives 3).
double C_INT(double n);
// Half away from zero; a negative nDec rounds to tens, hundreds...
double ROUND2(double n, int nDec = 2);
// The nearest multiple of 10^-nDec that is not below n.
double ROUND_WGORE(double n, int nDec = 2);
// The digits of c, in order.
std::string ONLY_NUM(std::string_view c);
// A whole number 0 or more as short text ("7", "12345").
std::string SL(double n);

double G1_PLUS_G2(std::span<const double> values);
// Any number of hours.minutes values, none included: G1_PLUS_G2(1.45, 0.30) is 2.15.
template <class... G>
  requires(std::convertible_to<G, double> && ...)
double G1_PLUS_G2(G... g) {
  const std::array<double, sizeof...(G)> values{static_cast<double>(g)...};
  return G1_PLUS_G2(std::span<const double>(values.data(), values.size()));
}
double G1_MINUS_G2(double g1, double g2);
double G_NORM(double g);  // 1.75 gives 2.15
double G_TO_N(double g);  // hours.minutes to decimal hours: 1.30 gives 1.5
double N_TO_G(double n);  // decimal hours to hours.minutes: 1.5 gives 1.30

// --- months and dates ---------------------------------------------------------
//
// Month numbers belong to the year roczek. A roczek that is not a year of four
// digits is a runtime error (argument error) where a function needs it; when
// the handler asks for the default the result is the empty date.

// cRmc plus n months (negative allowed).
std::string PLUS_RMC(std::string_view cRmc, int n = 1);
rt::Date R_LAST_DAY(std::string_view cRmc);
// x: a date, a text yyyymmdd, yyyymm or a two-character month, or a month number.
rt::Date LAST_DAY(const rt::Value& x);
// x: a date, a text yyyymm or a two-character month, or a month number -11..24.
rt::Date FIRST_DAY(const rt::Value& x);
int MAXDAY(const rt::Value& x);  // days of LAST_DAY's month, 0 when there is none
std::string D_TORMC(rt::Date d);  // six blanks for the empty date
// A date, or a text yyyymmdd or ddmmyyyy within the years 1950..roczek+3.
// Another type is a runtime error (data type).
rt::Date IS_DATA(const rt::Value& x);
// A date typed as 6 to 8 digits with any separators.
rt::Date NAPIS_TO_D(std::string_view c);

// --- working days and due dates -------------------------------------------------

bool OK_DAY(rt::Date d);
// The due date on day nDay of the month xRmc (a date, which gives the day as
// well; an rmc text; or a month number of roczek), moved off weekends and
// holidays forwards, or backwards when asked. A missing nDay with a month that
// is no date, or an xRmc of another type, is a runtime error.
rt::Date RMC_TERMIN(const rt::Value& xRmc, std::optional<int> nDay = std::nullopt, bool backwards = false);

// --- record identifiers over rt::vars().lpp_alfabet -----------------------------
//
// An identifier is 10 characters, counted like an odometer; "" once the space
// is used up. An identifier of another length, or an alphabet that was never
// built, is a runtime error (argument error).

// The alphabet both programs' MAIN builds into rt::vars().lpp_alfabet: the
// characters of codes 1 to 255, each once, in the current collation's order.
std::string collationAlphabet();

std::string NEXT_LPP(std::string_view cLpp);
// nJump nullopt or 0: the next hundred; negative: the next thousand;
// positive: NEXT_LPP nJump times.
std::string SKOK_LPP(std::string_view cLpp, std::optional<int> nJump = std::nullopt);
// Counters in the open tables klic (record 1), plic (record 1) and plic
// (current record): the next identifier is stored, committed and returned.
// The caller holds the record. A counter whose space is used up keeps its
// value and raises a runtime error.
std::string QOR_LPP(std::optional<int> nJump = std::nullopt);
std::string PLC_LPP(std::optional<int> nJump = std::nullopt);
std::string PUB_LPP(std::optional<int> nJump = std::nullopt);

// --- Polish text ------------------------------------------------------------------

std::string USUN_SPACJE(std::string_view text);
std::string USUN_POWIELONE(std::string_view text, std::string_view chars);
// Item n (1-based, untrimmed) of a "|"-separated list; "" past the end,
// nullopt for n below 1.
std::optional<std::string> TOKEN(std::string_view list, int n);
// Every item, trimmed.
std::vector<std::string> TOKEN(std::string_view list);
// The 70 letters (Polish ones included), with the ten digits after them on request.
std::string LITERY(bool withDigits = false);
std::string PL_LTO_(std::string_view text, bool upperCase = false);
// Lower case with an upper-case first letter, and without firstOnly every
// letter after a blank, "." or "-" as well.
std::string PL_1(std::string_view text, bool firstOnly = false);
std::string KODUJ(std::string_view text);  // every byte b as 255 - b

// --- company short names ------------------------------------------------------------

// Upper case without a limit (33 then), Polish title case with one; never cut.
std::string PREP_SKR(std::string_view name, std::optional<double> limit = std::nullopt);
// Replaces the word that starts with fragment by abbreviation; false when the
// fragment is absent (text untouched), else whether text is now below the limit.
bool ZASTEPUJE_FR(std::string& text, std::string_view fragment, std::string_view abbreviation,
                  std::optional<double> limit = std::nullopt);

// --- RTF and UTF-8 -----------------------------------------------------------------

// Without lettersOnly RTF control characters and line breaks are escaped too.
std::string PL_RTF(std::string_view text, bool lettersOnly = false);
// UTF-8 (as XML carries it) to 852, character references and entities resolved once.
std::string UTF8_TO_OEM(std::string_view utf8);

// --- tax id, personal id, micro-account -------------------------------------------

// A text without digits is valid unless required.
bool NIP_OK(std::string_view nip, bool required = false);
bool PESEL_OK(std::string_view pesel, bool required = false);
// type "N" (NIP) or "P" (PESEL); "" when the id does not pass.
std::string GEN_MIKROBANK(std::string_view type, std::string_view id);

// --- VAT-rate rows of a document (table ptu, and vz for USUN_VZ) --------------------

// One row as WEZ_STAWKI reads it.
struct VatRow {
  std::string document;  // the document's identifier as sought
  std::string lpp;       // the row's own identifier
  std::string p1;        // rate code
  double kn = 0, kb = 0, kv = 0;  // net, gross, VAT
  std::string p2;
};
struct VatSums {
  double kn = 0, kb = 0, kv = 0;
};
// Totals: 0 net, 1 gross, 2 VAT, 3 net of the other known codes, 4 net of "ZW",
// 5 net of the codes NP, OO, O3, O8, U3 and U8.
using VatTotals = std::array<double, 6>;
// Per rate code, in the order of the rate-code list.
inline constexpr int kRateCodes = 12;
using VatSumsByCode = std::array<VatSums, kRateCodes>;

// document: its identifier, or a number (then 10 digits with leading zeros).
std::vector<VatRow> WEZ_STAWKI(const rt::Value& document, std::string_view kind,
                               std::optional<std::string> flag = std::nullopt);
VatTotals SUMUJ_STAWKI(const std::vector<VatRow>& rows, VatSumsByCode* sums = nullptr);
int KTORY_PTU(std::string_view st);  // 1-based position in the rate-code list, 0 when absent
void USUN_VZ();
// Seek in the selected area's controlling tag; false without seeking for NIL.
bool NRV_SIK(const rt::Value& key, std::optional<bool> soft = std::nullopt, bool last = false);
