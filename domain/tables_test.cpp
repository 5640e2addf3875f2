// The domain functions that work on QOR's open tables: the identifier
// counters (klic, plic) and the VAT-rate rows (ptu, vz).
#include <gtest/gtest.h>

#include "domain/domain.h"
#include "domain/run_testing.h"
#include "platform/rt/error.h"
#include "platform/table/table.h"
#include "testsupport/testsupport.h"

namespace {

using rt::Value;
using testing_support::TempDir;

// Gives each test its own directory of tables on top of the run settings. Tables made by table()
// stay open under their names, and the one made last is the current area.
class TableTest : public domain_testing::RunTest {
 protected:
  void TearDown() override {
    // Tables are closed before the base class resets the collation and settings they were opened
    // under.
    db::closeAll();
    RunTest::TearDown();
  }

  // Creates name.dbf with the structure and rows, opens it exclusively under alias.
  db::WorkArea& table(const std::string& name, const db::Structure& s, const std::vector<rt::Array>& rows) {
    const std::string path = dir_.file(name + ".dbf");
    db::createTable(path, s);
    // Opening makes the new table the current area, which the next line relies on.
    EXPECT_TRUE(db::use(path, name, false));
    db::WorkArea& a = db::area();
    for (const auto& r : rows) {
      EXPECT_TRUE(a.append());
      // Fields are filled by position, counted from 1, so each row must follow the order of the
      // structure. A shorter row leaves the remaining fields as append made them.
      for (std::size_t i = 0; i < r.size(); ++i) a.put(static_cast<int>(i) + 1, r[i]);
    }
    a.commit();
    // Tests start on the first row instead of the one appended last.
    a.goTop();
    return a;
  }

  // Opens an unrelated table and so makes it current. Tests call it last in their setup to see
  // whether a function gives the caller's area back.
  db::WorkArea& other() { return table("inna", {{"X", 'C', 1, 0}}, {{Value("x")}}); }

  static std::string text(db::WorkArea& a, std::string_view field) { return a.get(field).text(); }

  // Destroyed after TearDown has run, so the tables in it are closed by then.
  TempDir dir_;
};

// --- counters ---------------------------------------------------------------------------

class Counters : public TableTest {
 protected:
  // A counter table has a single ten-character field, with one record per given value.
  db::WorkArea& counter(const std::string& name, std::vector<std::string> values) {
    std::vector<rt::Array> rows;
    for (auto& v : values) rows.push_back({Value(v)});
    return table(name, {{"LPP", 'C', 10, 0}}, rows);
  }
};

TEST_F(Counters, QorLppStepsStoresAndCommits) {
  counter("klic", {"0000000123"});
  db::WorkArea& mine = other();
  // Each call goes on from the value the one before stored: 123 becomes 124, then 0 leads to the
  // round 200, -1 to the round 1000, and 2 adds two.
  EXPECT_EQ(QOR_LPP(), "0000000124");
  EXPECT_EQ(QOR_LPP(0), "0000000200");
  EXPECT_EQ(QOR_LPP(-1), "0000001000");
  EXPECT_EQ(QOR_LPP(2), "0000001002");
  EXPECT_EQ(db::current(), &mine);  // the caller's area stays selected

  // Closing and reopening reads the value back from the file, which shows that it was written and
  // not merely held in the open area.
  db::closeAll();
  ASSERT_TRUE(db::use(dir_.file("klic.dbf"), "klic", false));
  EXPECT_EQ(text(db::area(), "lpp"), "0000001002");
}

TEST_F(Counters, PlcTakesTheFirstRecordAndPubTheCurrentOne) {
  db::WorkArea& plic = counter("plic", {"0000000010", "0000000500"});
  // The second record is made current so that the two functions must differ: PUB_LPP steps 500
  // there, while PLC_LPP moves to the first record and steps 10.
  plic.go(2);
  EXPECT_EQ(PUB_LPP(), "0000000501");
  EXPECT_EQ(plic.recNo(), 2u);
  EXPECT_EQ(PLC_LPP(), "0000000011");
  EXPECT_EQ(plic.recNo(), 1u);
  // Goes back to check that PLC_LPP left the second record at 501.
  plic.go(2);
  EXPECT_EQ(text(plic, "lpp"), "0000000501");
}

TEST_F(Counters, UsedUpCounterKeepsItsValue) {
  // The alphabet is sorted by the collation, so its last character is the highest; ten of them
  // have no successor in a field of ten.
  const std::string full(10, rt::vars().lpp_alfabet.back());
  db::WorkArea& klic = counter("klic", {full});
  auto err = rt::trapped([] { QOR_LPP(); });
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->genCode, rt::kErrLimit);
  // Goes to the record again before reading, to see that the failed step left the stored value
  // alone.
  klic.go(1);
  EXPECT_EQ(text(klic, "lpp"), full);
}

TEST_F(Counters, CounterTableNotOpenIsAnError) {
  auto err = rt::trapped([] { PLC_LPP(); });
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->genCode, rt::kErrNoAlias);
}

// --- VAT rows -------------------------------------------------------------------------

class VatRows : public TableTest {
 protected:
  // Members stand in the field order of the table that ptu() creates. Codes are padded to their
  // width by hand, as in " 8" and "  ".
  struct Row {
    const char *plik, *lppG, *kor, *kas, *p1, *p2, *lpp;
    double kn, kb, kv;
  };

  // Builds the table from the rows and adds the tag that the functions under test search by.
  db::WorkArea& ptu(const std::vector<Row>& rows) {
    std::vector<rt::Array> values;
    for (const auto& r : rows)
      values.push_back({Value(r.plik), Value(r.lppG), Value(r.kor), Value(r.kas), Value(r.p1), Value(r.p2),
                        Value(r.lpp), Value(r.kn), Value(r.kb), Value(r.kv)});
    db::WorkArea& a = table("ptu",
                            {{"PLIK", 'C', 2, 0},
                             {"LPP_G", 'C', 10, 0},
                             {"KOR", 'C', 1, 0},
                             {"KAS", 'C', 1, 0},
                             {"P1", 'C', 2, 0},
                             {"P2", 'C', 2, 0},
                             {"LPP", 'C', 10, 0},
                             {"KN", 'N', 12, 2},
                             {"KB", 'N', 12, 2},
                             {"KV", 'N', 12, 2}},
                            values);
    a.createOrder("", "lpg", "plik+lpp_g+kor");
    // Leaves record order in force, so a function that needs the tag has to select it, and a test
    // can check that it was put back.
    a.setOrder("");
    return a;
  }

  // Fifteen's rows: two to read, one cancelled, one without codes, one correction.
  const std::vector<Row> kRows = {
      {"VZ", "0000000015", "N", " ", "23", "  ", "R000000001", 100, 123, 23},
      {"VZ", "0000000014", "N", " ", "23", "  ", "R000000002", 1, 1.23, 0.23},
      {"VZ", "0000000015", "N", "T", "23", "  ", "R000000003", 5, 6.15, 1.15},
      {"VZ", "0000000015", "N", " ", "  ", "  ", "R000000004", 7, 7, 0},
      {"VZ", "0000000015", "N", " ", "  ", "ZW", "R000000005", 10, 10, 0},
      {"VZ", "0000000015", "T", " ", " 8", "  ", "R000000006", 50, 54, 4},
      {"FZ", "0000000015", "N", " ", "22", "  ", "R000000007", 9, 9, 0},
  };
};

TEST_F(VatRows, WezStawkiReadsTheDocumentsLiveRows) {
  ptu(kRows);
  db::WorkArea& mine = other();
  // The number 15 must be padded to "0000000015" to match. Of the seven rows only the first and
  // fifth qualify; the others fail on the document number, the T in kas, blank codes, the
  // correction flag or the kind.
  const auto rows = WEZ_STAWKI(Value(15), "VZ");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].document, "0000000015");
  EXPECT_EQ(rows[0].lpp, "R000000001");
  EXPECT_EQ(rows[0].p1, "23");
  EXPECT_DOUBLE_EQ(rows[0].kn, 100);
  EXPECT_DOUBLE_EQ(rows[0].kb, 123);
  EXPECT_DOUBLE_EQ(rows[0].kv, 23);
  EXPECT_EQ(rows[1].lpp, "R000000005");  // only p2 filled
  EXPECT_EQ(rows[1].p2, "ZW");
  EXPECT_EQ(db::current(), &mine);
  EXPECT_EQ(db::find("ptu")->order(), "");  // the tag in force before
}

TEST_F(VatRows, WezStawkiFlagAndTextIdentifier) {
  ptu(kRows);
  // The text identifier is given in full width. Flag "T" replaces the usual "N" in the key and so
  // reaches the correction row alone.
  const auto corrections = WEZ_STAWKI(Value("0000000015"), "VZ", "T");
  ASSERT_EQ(corrections.size(), 1u);
  EXPECT_EQ(corrections[0].lpp, "R000000006");
  // A document without rows gives an empty list and no error.
  EXPECT_TRUE(WEZ_STAWKI(Value(16), "VZ").empty());
  EXPECT_EQ(WEZ_STAWKI(Value(15), "FZ").size(), 1u);
}

TEST_F(VatRows, UsunVzCancelsTheRowsAndDeletesTheDocument) {
  db::WorkArea& p = ptu(kRows);
  // USUN_VZ searches ptu by whatever tag is in force, so the test selects "lpg" itself.
  p.setOrder("lpg");
  db::WorkArea& vz = table("vz", {{"LPP", 'C', 10, 0}}, {{Value("0000000014")}, {Value("0000000015")}});
  // The second record is document 15; the function works on the current record of vz.
  vz.go(2);
  USUN_VZ();
  EXPECT_EQ(db::current(), &vz);
  EXPECT_TRUE(vz.deleted());

  // Back to record order, so that the collected flags line up with kRows.
  p.setOrder("");
  std::vector<std::string> kas;
  for (p.goTop(); !p.eof(); p.skip()) kas.push_back(text(p, "kas"));
  // All four rows with kind VZ, number 15 and flag N end up cancelled, including the one without
  // codes. Document 14, the correction and the FZ row keep their blank.
  EXPECT_EQ(kas, (std::vector<std::string>{"T", " ", "T", "T", "T", " ", " "}));
}

TEST_F(VatRows, UsunVzWithoutRowsStillDeletesTheDocument) {
  db::WorkArea& p = ptu(kRows);
  p.setOrder("lpg");
  // Number 99 has no rows in ptu, so the search fails and only the deletion is left to do.
  db::WorkArea& vz = table("vz", {{"LPP", 'C', 10, 0}}, {{Value("0000000099")}});
  USUN_VZ();
  EXPECT_TRUE(vz.deleted());
}

TEST_F(VatRows, NrvSik) {
  // The first row has a blank kind, which gives the single-blank search something to find.
  db::WorkArea& p = ptu({{"  ", "0000000001", "N", " ", "23", "  ", "R000000001", 1, 1, 0},
                         {"VZ", "0000000015", "N", " ", "23", "  ", "R000000002", 1, 1, 0}});
  p.setOrder("lpg");
  // NRV_SIK searches the current area, so ptu has to be selected first.
  db::select("ptu");
  p.go(2);
  EXPECT_FALSE(NRV_SIK(Value()));
  EXPECT_EQ(p.recNo(), 2u);  // no seek for NIL
  EXPECT_TRUE(NRV_SIK(Value("")));  // sought as one blank
  EXPECT_EQ(p.recNo(), 1u);
  EXPECT_TRUE(NRV_SIK(Value("VZ0000000015N")));
  EXPECT_EQ(p.recNo(), 2u);
  // Passes soft seek off explicitly, as the fixture turns it on for the run.
  EXPECT_FALSE(NRV_SIK(Value("VZ0000000016N"), false));
}

TEST_F(VatRows, TablesNotOpenAreAnError) {
  // No table is open here. The identifier is a valid number, so the error comes from looking up
  // ptu and not from the type check.
  auto err = rt::trapped([] { WEZ_STAWKI(Value(1), "VZ"); });
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->genCode, rt::kErrNoAlias);
  EXPECT_NE(rt::trapped([] { USUN_VZ(); }), nullptr);
}

}  // namespace
