// The counterparty tax-id statistics on small source tables: which rows count
// under which counter, one row per tax id however it is written, and the
// totals row by field position.
#include <gtest/gtest.h>

#include "platform/rt/error.h"
#include "steps/knip.h"
#include "steps/step_testing.h"
#include "steps/testing.h"

using namespace steps_testing;

namespace {

constexpr const char* kA = "1234563218";
constexpr const char* kB = "5260250274";

// The kit's ksef_nip: the counters in an order of its own, so that the totals
// must go by position; "rez" is counted by nothing.
const char* const kCounters[] = {"tow", "ubo", "mrl", "pal", "lea", "pzu", "inn",
                                 "mtp", "mru", "mtz", "mag", "sti", "sts", "rez"};

Fields ksefNip() {
  Fields s{{"NIP", 'C', 10, 0}};
  for (const char* c : kCounters) s.push_back({rt::upper(c), 'N', 6, 0});
  return s;
}

// One source row of ks_dok: tax id, tk, tm, typr, p35, kwota1, kwota2.
rt::Array dok(const char* nip, const char* tk, const char* tm, const char* typr = "", const char* p35 = "",
              double kwota1 = 0, double kwota2 = 0) {
  return {nip, tk, tm, typr, p35, kwota1, kwota2};
}

class Knip : public FirmTest {
 protected:
  void SetUp() override {
    FirmTest::SetUp();
    table("ksef_nip", ksefNip());
    ASSERT_EQ(kIndexDone, INDEXON(firm + "ksef_nip", {{"nip", "nip"}}));
    sources({}, {}, {}, {}, {}, {});
  }

  void sources(const Rows& ksDok, const Rows& ksMag, const Rows& mtua, const Rows& ksAuto, const Rows& stFn,
               const Rows& stEn, const std::vector<int>& deletedDok = {}) {
    table("ks_dok",
          {{"NIP", 'C', 20, 0}, {"TK", 'C', 1, 0}, {"TM", 'C', 1, 0}, {"TYPR", 'C', 1, 0}, {"P35", 'C', 1, 0},
           {"KWOTA1", 'N', 12, 2}, {"KWOTA2", 'N', 12, 2}},
          ksDok, deletedDok);
    table("ks_mag", {{"NIP", 'C', 20, 0}, {"DATA", 'D', 8, 0}, {"RODZAJ", 'C', 1, 0}}, ksMag);
    table("mtua", {{"NIP", 'C', 20, 0}, {"TYP", 'C', 1, 0}}, mtua);
    table("ks_auto", {{"LPP", 'C', 10, 0}, {"NIP_Z", 'C', 20, 0}, {"DATA_Z", 'D', 8, 0}}, ksAuto);
    table("st_fn", {{"NIP", 'C', 20, 0}, {"DATA", 'D', 8, 0}}, stFn);
    table("st_en", {{"NIP", 'C', 20, 0}, {"DATA_ZAK", 'D', 8, 0}}, stEn);
  }

  // The rows of ksef_nip in nip order, each as "nip: counter=n ..." of the counters above 0.
  std::vector<std::string> statistics() {
    std::vector<std::string> out;
    if (!OTWORZ(firm, "ksef_nip.dbf", "chk", "nip")) return {"cannot open"};
    db::WorkArea& a = db::area();
    for (a.goTop(); !a.eof(); a.skip()) {
      std::string line = a.get(1).text() + ":";
      for (int pos = 2; pos <= 15; ++pos)
        if (a.get(pos).num() != 0) line += " " + rt::lower(a.fieldName(pos)) + "=" + rt::textForm(a.get(pos));
      out.push_back(line);
    }
    ZAMKNIJ("chk");
    return out;
  }
};

TEST_F(Knip, CountsEachKindUnderItsCounterAndTotalsByPosition) {
  sources(
      {
          dok(kA, "Z", "S", "", "", 100, 100),   // equal amounts: a service
          dok(kA, "Z", "S", "", "", 100, 0),     // goods
          dok(kA, "Z", "S", "", "", 100, 23),    // goods and a service
          dok(kA, "Z", "S", "", "", 0, 0),       // goods
          dok("526-025-02-74", "Z", "Z", "M"),   // a car cost, never goods
          dok(kB, "S", "B"),
          dok(kB, "S", "L"),
          dok(kB, "S", "U"),
          dok(kB, "I", "S"),
          dok(kB, "P", "B"),                     // tk P, R, W: not counted
          dok(kB, "W", "B"),
          dok(kB, "S", "B", "", "N"),            // p35 N, M, D, Z, S, T, A: not counted
          dok(kB, "S", "B", "", "A"),
          dok(kB, "S", "Z", "X"),                // tm Z without typr M, and no other kind
          dok("1234563219", "S", "B"),           // wrong check digit
          dok("123456321", "S", "B"),            // nine digits
          dok("", "S", "B"),
          dok("7770001111", "S", "S"),           // no kind: no row for it
          dok("0000000000", "S", "B"),           // counted into the totals row, then overwritten
          dok("1111111111", "S", "B"),           // marked deleted
      },
      {{kA, day(2024, 1, 1), "T"}, {kA, day(2025, 5, 1), "X"}, {kA, day(2025, 5, 1), "K"},
       {kA, day(2023, 12, 31), "T"}, {kB, rt::Value(rt::Date{}), "T"}},
      {{kA, "1"}, {kA, "2"}, {"PL 5260250274", "1"}},
      {{"A1", kA, day(2024, 6, 1)}, {"A2", kA, day(2023, 6, 1)}, {"A3", "", day(2025, 1, 1)}},
      {{kA, day(2025, 2, 1)}, {kB, day(2023, 2, 1)}},
      {{kA, day(2023, 2, 1)}, {kB, day(2024, 2, 1)}}, {20});

  steps::PREPARE_KNIP(firm);

  EXPECT_EQ((std::vector<std::string>{
                "0000000000: tow=3 ubo=2 mrl=1 pal=1 lea=1 pzu=1 inn=1 mtp=1 mru=1 mtz=2 mag=1 sti=1 sts=1",
                std::string(kA) + ": tow=3 ubo=2 mtp=1 mru=1 mtz=1 mag=1 sti=1",
                std::string(kB) + ": mrl=1 pal=1 lea=1 pzu=1 inn=1 mtz=1 sts=1",
            }),
            statistics());
  EXPECT_TRUE(db::aliases().empty());
  keepForPythonDbf(path("ksef_nip"), "ledger_ksef_nip");
}

TEST_F(Knip, WithoutACountableRowOnlyTheZeroTotalsRowIsWritten) {
  sources({dok(kA, "P", "B"), dok("", "Z", "S", "", "", 1, 1)}, {{kA, day(2023, 1, 1), "T"}}, {{kA, "2"}}, {}, {},
          {{kB, day(2023, 1, 1)}});
  steps::PREPARE_KNIP(firm);
  EXPECT_EQ(std::vector<std::string>{"0000000000:"}, statistics());
  ASSERT_EQ(1u, rows("ksef_nip").size());
  for (int pos = 2; pos <= 15; ++pos) EXPECT_EQ(rt::Value(0.0), rows("ksef_nip")[0].values[pos - 1]);
}

// A failed append would have the next tax id written over the row the table
// stands on: the run stops instead, and no row carries a wrong tax id.
TEST_F(Knip, AnAppendThatFailsIsARuntimeError) {
  sources({dok(kA, "S", "B"), dok(kB, "S", "B")}, {}, {}, {}, {}, {});
  int appends = 0;
  steps_testing::setAppendForTests([&] { return ++appends < 3 ? REK_ADD() : false; });
  const rt::ErrorPtr err = rt::trapped([&] { steps::PREPARE_KNIP(firm); });
  steps_testing::setAppendForTests({});
  ASSERT_TRUE(err);
  EXPECT_EQ(rt::kErrAppendLock, err->genCode);
  db::closeAll();
  EXPECT_EQ((std::vector<std::string>{"0000000000:", std::string(kA) + ": pal=1"}), statistics());
}

}  // namespace
