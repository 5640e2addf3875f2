// qorsetup's database upgrade driver on small databases under the real
// progress window: its gates, the firm loop with Esc, failed firms with
// their report and error log, the lock, and what the database records.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "dialogs/dialogs.h"
#include "domain/domain.h"
#include "engine/database.h"
#include "engine/db_testing.h"
#include "engine/steps_testing.h"
#include "engine/window_testing.h"
#include "platform/gui/gui.h"
#include "platform/rt/clock.h"
#include "platform/rt/ui.h"
#include "sample/sample.h"
#include "testsupport/roads/damaged_tables.h"
#include "testsupport/roads/denied_writes.h"
#include "winsvc/winsvc.h"

using namespace rt::literals;
using engine_testing::fieldOf;
using engine_testing::makeFolder;
using engine_testing::makeTable;
using engine_testing::rowsOf;
using engine_testing::stepLog;
using storage_testing::Holder;

namespace {

const std::string kKitVersion = sample::kNewestVersion;

class Driver : public storage_testing::TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    // The program's version is what the heading of the install report shows; the database version
    // below it is the kit's.
    rt::vars().wersja_p = "25.01.001";
    rt::vars().wersja_b = kKitVersion;
    rt::vars().nazwa_sieciowa = "";
    engine_testing::makeKit(kit, kKitVersion, "T");
    makeFolder(program);
    here = std::make_unique<engine_testing::CurrentFolder>(kit);
    windows = std::make_unique<engine_testing::UpgradeScreen>();
  }
  void TearDown() override {
    // The hook set by escAt captures this fixture, so it must go before the fixture's members do.
    gui::setIdleHook(nullptr);
    windows.reset();
    here.reset();
    rt::vars().wersja_p.clear();
    rt::vars().wersja_b.clear();
    rt::vars().nazwa_sieciowa.clear();
    // The station name is cached outside the fixture. Cleared after nazwa_sieciowa, so the next
    // test does not get a name computed from this one's.
    winsvc::NERKA(std::nullopt, true);
    TablesTest::TearDown();
  }

  // Runs the whole upgrade and keeps the dialog pointer. It stays null when the run ended before
  // PREPARE_INS, which is how the tests tell an early refusal from one made under the progress
  // window.
  std::string run(const std::string& cOld) {
    const std::string result = windows->upgrade(program, base, cOld);
    oDlg = windows->oDlg;
    return result;
  }
  // Caption of one child of the progress area, by position: 7 is the firm label, 9 the time left,
  // 11 the firms left out of all. Empty while there is no area.
  std::string field(int child) const {
    gui::Window* area = windows->oArea;
    return area ? area->children()[static_cast<std::size_t>(child)]->caption() : std::string();
  }
  static std::string bytes(const std::string& path) {
    std::string s;
    rt::readWholeFile(path, s);
    return s;
  }
  // Takes the lock table exclusively, which fails as long as anyone still has it open, and closes
  // it again so the probe itself leaves no lock.
  bool lockIsFree() {
    const bool free = USEEX(base + "str\\nazwy.dbf", "probe");
    ZAMKNIJ("probe");
    return free;
  }
  // The shared tables as a database below 025.01.002 has them: wpit.dbf of
  // 17 fields, two fpit.dbf rows with one key, templates for the public steps.
  void oldSharedTables() {
    // Six named fields, then P6 to P16 fill the structure up to 17.
    db::Structure wpit{{"LPP", 'C', 10, 0}, {"PIT", 'C', 10, 0},    {"LPP_O", 'C', 10, 0},
                       {"RMC", 'C', 10, 0}, {"KW_ZAP", 'N', 12, 2}, {"KW_ODS", 'N', 12, 2}};
    while (wpit.size() < 17) wpit.push_back({"P" + std::to_string(wpit.size()), 'C', 2, 0});
    DEL_FILE(base + "public\\wpit.dbf");
    makeTable(base + "public\\wpit.dbf", wpit, {{"W1", "4"}});
    wpit.push_back({"NOWE", 'C', 2, 0});
    makeTable(base + "str\\wpit.dbf", wpit, {});
    makeTable(base + "str\\pt.dbf", {{"LPP", 'C', 10, 0}, {"OPIS", 'M', 10, 0}, {"NOWE", 'C', 2, 0}}, {});
    DEL_FILE(base + "public\\fpit.dbf");
    // Both rows carry "36" in PIT; the repair is seen by the second one being marked deleted.
    makeTable(base + "public\\fpit.dbf",
              {{"LPP", 'C', 10, 0}, {"PIT", 'C', 10, 0}, {"NRFIR", 'C', 10, 0}, {"RMC", 'C', 10, 0},
               {"KW_ZAP", 'N', 12, 2}, {"KW_ODSETEK", 'N', 12, 2}},
              {{"F1", "36"}, {"F2", "36"}});
    // VNR starts empty, so a value found there later came from the public step.
    DEL_FILE(base + "public\\firmy.dbf");
    makeTable(base + "public\\firmy.dbf", {{"NR", 'N', 5, 0}, {"VNR", 'C', 10, 0}}, {{1, ""}, {2, ""}});
  }
  // Rings Esc at the poll before firm escAt and answers the question with
  // the given button; records the firm field at every poll.
  void escAt(int firm, int button) {
    // The hook works in two stages. It first waits for the poll before the chosen firm and posts
    // Esc; once the question has appeared as a further dialog, it presses the chosen button. The
    // upgrade runs on the same thread, so the answer has to come from inside its own event loop.
    gui::setIdleHook([this, firm, button] {
      const auto all = gui::dialogs();
      // More dialogs than before Esc means the question is up; it is the last in the list.
      if (asked && all.size() > shownBefore) {
        int seenButtons = 0;
        // Buttons are counted from 1 in child order, as ALARM numbers its answers: 1 goes on, 2
        // stops the run.
        for (gui::Window* w : all.back()->drawingArea()->children())
          if (w->kind() == gui::Kind::Button && ++seenButtons == button) {
            gui::postEvent(gui::kEvActivate, {}, {}, w);
            return;
          }
        // Idle calls while the question is shown are not polls of the firm loop and must not reach
        // seenAtPolls.
        return;
      }
      seenAtPolls.push_back(field(7));
      // The loop polls before it steps the counter, so before firm 3 the counter stands at 2. With
      // firm 99 on a small database the condition is never met and no Esc is sent.
      if (!asked && LICZNIK_STATE().done == firm - 1) {
        asked = true;
        // Counted before Esc is posted, so the progress window is already included and the
        // question is the one that exceeds it.
        shownBefore = all.size();
        gui::postEvent(gui::kEvKeyboard, gui::kKeyEsc, {}, nullptr);
      }
    });
  }

  const std::string kit = dir.file("kit\\");
  const std::string base = dir.file("baza\\");
  const std::string program = dir.file("prog\\");
  std::unique_ptr<engine_testing::CurrentFolder> here;
  std::unique_ptr<engine_testing::UpgradeScreen> windows;
  gui::Dialog* oDlg = nullptr;
  bool asked = false;
  std::size_t shownBefore = 0;
  // The firm label at each poll. The loop polls before it writes the new label, so an entry shows
  // the firm before the one about to start.
  std::vector<std::string> seenAtPolls;
};

}  // namespace

TEST_F(Driver, LockHeldByAnotherProgramRefusesBeforeWritingAnything) {
  engine_testing::makeDatabase(base, "025.01.040", {1}, "025.01.040");
  const std::string version = bytes(base + "wersja.dbf");
  // A separate process holds the table exclusively, as a workstation's program would block it.
  Holder holder(dir, "excl", base + "str\\nazwy.dbf");
  ASSERT_TRUE(holder.holding());
  EXPECT_EQ("W programie QOR pracują inni użytkownicy.;Kontynuacja instalacji jest niemożliwa!"_852, run("025.01.040"));
  EXPECT_EQ(nullptr, oDlg);
  EXPECT_EQ(version, bytes(base + "wersja.dbf"));
  // The references are refreshed right after the lock is taken. Neither a copied wersje.dbf nor
  // the temp folder may exist, or the driver went past the refusal.
  EXPECT_FALSE(rt::fileExists(base + "str\\wersje.dbf"));
  EXPECT_FALSE(rt::folderExists(program + "temp"));
  // The run's exit closes all tables on a refusal too.
  EXPECT_TRUE(db::aliases().empty());
}

// A lock table nobody can take (not a table, or not to be written) is no
// sign of other users: it is told by its cause, and nothing is written.
TEST_F(Driver, ALockTableNobodyCanTakeIsToldByItsCauseBeforeWritingAnything) {
  const std::string lock = base + "str\\nazwy.dbf";
  const std::string end = std::string(";Kontynuacja instalacji jest niemożliwa!"_852);
  const std::string damaged =
      std::string("Plik str\\nazwy.dbf bazy danych jest uszkodzony (nie jest tabelą albo jest niepełny)"_852) + end;
  // Each spoil runs after the database was made afresh in the loop, so the damage of one case does
  // not carry over to the next.
  struct Case {
    const char* what;
    std::function<void()> spoil;
    std::string text;
  } cases[] = {
      {"empty", [&] { roads::damage(lock, roads::Damage::Empty); }, "Plik str\\nazwy.dbf bazy danych jest pusty" + end},
      {"cut", [&] { roads::damage(lock, roads::Damage::Cut); }, damaged},
      {"not a table", [&] { roads::damage(lock, roads::Damage::NotATable); }, damaged},
      {"not to be written", [] {},
       std::string("Brak uprawnień do zapisu pliku str\\nazwy.dbf bazy danych (plik lub katalog tylko do odczytu)"_852) +
           end},
  };
  for (const Case& c : cases) {
    testing_support::removeTree(base);
    engine_testing::makeDatabase(base, "025.01.040", {1}, "025.01.040");
    c.spoil();
    const std::string version = bytes(base + "wersja.dbf"), lockBytes = bytes(lock);
    std::optional<roads::DeniedWrites> denied;
    std::optional<rt::FileSystemScope> scope;
    // Refused writes are simulated by a file system put in place for the run, not by changing the
    // file, which is why this case's spoil is empty.
    if (std::string_view(c.what) == "not to be written") {
      denied.emplace(std::vector<std::string>{base + "str"});
      scope.emplace(*denied);
    }
    EXPECT_EQ(c.text, run("025.01.040")) << c.what;
    // Ended before the checks, so they read through the ordinary file system; it also has to go
    // before the denied object it refers to.
    scope.reset();
    EXPECT_EQ(nullptr, oDlg) << c.what;
    EXPECT_EQ(version, bytes(base + "wersja.dbf")) << c.what;
    // The driver copies the kit's nazwy.dbf only when the database has none; a damaged one stays
    // as it is.
    EXPECT_EQ(lockBytes, bytes(lock)) << c.what;
    EXPECT_FALSE(rt::fileExists(base + "str\\wersje.dbf")) << c.what;
    EXPECT_FALSE(rt::folderExists(program + "temp")) << c.what;
    EXPECT_TRUE(db::aliases().empty()) << c.what;
  }
}

TEST_F(Driver, FirmListMissingOrEmpty) {
  engine_testing::makeDatabase(base, "025.01.040", {1, 2}, "025.01.040");
  // Read before the first run, so the last comparison covers both refusals.
  const std::string version = bytes(base + "wersja.dbf");
  DEL_FILE(base + "install.dbf");
  EXPECT_EQ("Baza danych nie zawiera żadnej firmy,;lub uszkodzony plik \"install.dbf\""_852, run("025.01.040"));
  // The first attempt to open install.dbf comes before the progress window is made.
  EXPECT_EQ(nullptr, oDlg);
  EXPECT_TRUE(rt::fileExists(base + "str\\wersje.dbf"));  // the references are refreshed before
  // Both rows are marked deleted. The driver hides deleted rows before it counts, so the table
  // opens and yields zero firms, which gives the other message.
  makeTable(base + "install.dbf", engine_testing::installFields(), {{1, "", ""}, {2, "", ""}}, {1, 2});
  EXPECT_EQ("Baza danych nie zawiera żadnej firmy!"_852, run("025.01.040"));
  // The firms are counted after PREPARE_INS, so here the window exists although no firm was found.
  EXPECT_NE(nullptr, oDlg);
  // The mark "N" is written after the count, so an empty list leaves the version record untouched.
  EXPECT_EQ(version, bytes(base + "wersja.dbf"));
  EXPECT_TRUE(lockIsFree());
}

TEST_F(Driver, TheOldVersionGatesTheXmlCopyThePublicStepsAndTheRepair) {
  // Each gate asks whether cOld sorts below a version. "025.01.048" is not below itself, so
  // nothing runs; "025.01.040" passes the later gates but not those for wpit.dbf and firmy.dbf;
  // "024.12.009" passes every gate listed here.
  struct Case {
    std::string cOld;
    bool xml, wpitRebuilt, firmyFilled, puterRebuilt, repaired;
  } cases[] = {
      {"025.01.048", false, false, false, false, false},
      {"025.01.040", true, false, false, true, true},
      {"024.12.009", true, true, true, true, true},
  };
  // wpit.dbf's rebuild pauses twice for 10/100 s: the lock must be held then.
  struct LockWatch : rt::TestClock {
    std::vector<bool> held;
    void pause(int hundredths) override {
      rt::TestClock::pause(hundredths);
      // Alias sem is the driver's lock; an entry of false would mean a shared table was being
      // rebuilt with the database open to others.
      if (hundredths == 10) held.push_back(db::find("sem") != nullptr);
    }
  } watch;
  rt::ClockScope watching(watch);
  for (const Case& c : cases) {
    testing_support::removeTree(base);
    // The program folder outlives the removed database, so a copy from the case before would pass
    // for this one's rebuild.
    DEL_FILE(program + "temp\\pt.dbf");
    // The firms are already at the kit's version, which leaves the shared parts as the subject of
    // this test.
    engine_testing::makeDatabase(base, c.cOld, {1, 2}, kKitVersion);
    oldSharedTables();
    EXPECT_EQ("00", run(c.cOld)) << c.cOld;
    EXPECT_EQ(c.xml, rt::fileExists(base + "str\\xml\\wzor.xml")) << c.cOld;
    EXPECT_EQ(c.wpitRebuilt ? 18u : 17u, storage_testing::structureOf(base + "public\\wpit.dbf").size()) << c.cOld;
    // The second row's VNR, filled from firm 2.
    EXPECT_EQ(c.firmyFilled ? "V2" : "", rt::trimRight(rowsOf(base + "public\\firmy.dbf")[1].values[1].text()))
        << c.cOld;
    EXPECT_EQ(c.puterRebuilt, rt::fileExists(program + "temp\\pt.dbf")) << c.cOld;
    EXPECT_EQ(c.repaired, rowsOf(base + "public\\fpit.dbf")[1].deleted) << c.cOld;
    // Every run: the references, the shared indexes, the stamp with the outcome.
    EXPECT_EQ("kit", fieldOf(base + "str\\wersje.dbf", "kit"));
    EXPECT_EQ("kit", fieldOf(base + "str\\euro.dbf", "kit"));
    // The index is deleted together with the refreshed tables, so its presence shows that the
    // shared rebuild ran after that.
    EXPECT_TRUE(rt::fileExists(base + "str\\euro.cdx"));
    EXPECT_EQ(kKitVersion, fieldOf(base + "wersja.dbf", "baza"));
    EXPECT_EQ("T", fieldOf(base + "wersja.dbf", "ok"));
    EXPECT_FALSE(rt::fileExists(base + "public\\ins_raport.txt"));
    EXPECT_TRUE(lockIsFree());
  }
  // Two pauses in all three cases together: the rebuild ran for the oldest version alone, and the
  // lock was held both times.
  EXPECT_EQ((std::vector<bool>{true, true}), watch.held);
}

TEST_F(Driver, FirmsGetTheirLabelsNumbersAndTimeLeft) {
  // Replaces the real firm steps with ones that log their firm and call atFirmStart, so the loop
  // is tested without the steps' own work.
  engine_testing::RecordingSteps recording;
  engine_testing::makeDatabase(base, "025.01.046", {3, 7, 12}, "025.01.046");
  DEL_FILE(base + "firma7\\firma.dbf");
  std::vector<std::string> atStart;
  std::vector<int> numbers;
  // Called from within a firm's steps, when label, time and counter have already been written for
  // that firm.
  stepLog().atFirmStart = [&] {
    atStart.push_back(field(7) + "|" + field(9) + "|" + field(11));
    numbers.push_back(rt::vars().num_fir);
  };
  escAt(99, 0);  // no Esc: only the firm field at every poll
  EXPECT_EQ("00", run("025.01.046"));
  ASSERT_EQ(2u, atStart.size());
  // No firm has been timed yet, so the time is "?"; of three firms, 3 - 1 = 2 are left.
  EXPECT_EQ("(0001):FIRMA 3|?|2/3", atStart[0]);
  // From the second firm on, the estimate made after the firm before.
  const auto second = TOKEN(atStart[1]);
  ASSERT_EQ(3u, second.size());
  EXPECT_EQ("(0003):FIRMA 12", second[0]);
  // The estimate is checked by its length, not its value.
  EXPECT_EQ(8u, second[1].size());
  // The label counts rows of the list, so firm 12 is number 3 and 3 - 3 = 0 firms are left.
  EXPECT_EQ("0/3", second[2]);
  // num_fir holds the number from install.dbf, not the place in the list.
  EXPECT_EQ((std::vector<int>{3, 12}), numbers);
  // Firm 7 has no firma.dbf: its label is its folder; it is still offered.
  ASSERT_EQ(3u, seenAtPolls.size());
  EXPECT_EQ("Firma7\\", seenAtPolls[2]);
  // The number is put back to what it was before the run.
  EXPECT_EQ(0, rt::vars().num_fir);
}

TEST_F(Driver, SecondAndThirdOfThreeFirmsFailThenASecondRunTakesThemUp) {
  engine_testing::RecordingSteps recording;
  engine_testing::makeDatabase(base, "025.01.040", {1, 2, 3}, "025.01.040");
  // Firm 1 alone gets the table that the recorded steps need, so firms 2 and 3 fail when it is
  // opened.
  makeTable(base + "firma1\\kasa.dbf", {{"LPP", 'C', 10, 0}, {"KWOTA", 'N', 12, 2}}, {});
  stepLog().needsTable = "kasa.dbf";
  ASSERT_TRUE(rt::writeWholeFile(base + "public\\ins_raport.txt", "old report"));
  EXPECT_EQ("01", run("025.01.040"));
  EXPECT_EQ(kKitVersion, fieldOf(base + "wersja.dbf", "baza"));
  EXPECT_EQ("N", fieldOf(base + "wersja.dbf", "ok"));  // the kit's wb.dbf carries "T"
  const std::string rule78 = std::string(78, '-');
  // The full error description appears with firm 2 alone, since only the run's first failure
  // carries it. The text is in the Windows code page, hence the byte escapes; the literals are
  // split after an escape so that a following "d" is not read as another hex digit.
  const std::string report =
      "(2025.03.31/10:00)  Raport z instalacji wersji: 25.01.001\r\n" + std::string(48, '-') +
      "\r\nFirma nr: 2 B\xB3\xB9"
      "d podczas instalacji:\r\n\r\n"
      "Argumenty         :  NIL\r\ncanDefault        : .F.\r\ncanSubstitute     : .F.\r\n"
      "description       : Cannot open table\r\nfilename          : " +
      base + "firma2\\kasa.dbf\r\ncargo             : NIL\r\ngenCode           : 21\r\n"
             "operation         : OTWORZ\r\nosCode            : 0\r\nseverity          : 2\r\n"
             "subCode           : 0\r\nsubSystem         : BASE\r\n" +
      rule78 +
      "\r\n\r\nFirma nr: 3 B\xB3\xB9"
      "d podczas instalacji:\r\n";
  EXPECT_EQ(report, bytes(base + "public\\ins_raport.txt"));
  const std::string line = "Nie uda\xB3o si\xEA zainstalowa\xE6 firmy nr: %. Napraw firm\xEA i spr\xF3" "buj jeszcze raz!\r\n";
  EXPECT_EQ(rt::strTran(line, "%", "2") + rt::strTran(line, "%", "3"), bytes(kit + "error.log"));
  // Firms have version records of their own: the done one is at the new version, the failed one
  // still at the old.
  EXPECT_EQ(sample::kNewestVersion, fieldOf(base + "firma1\\wersja.dbf", "baza"));
  EXPECT_EQ("025.01.040", fieldOf(base + "firma2\\wersja.dbf", "baza"));
  EXPECT_TRUE(lockIsFree());

  // The caller reads the stamped version; the failed firms are retried, the done one is not.
  for (int nr : {2, 3})
    makeTable(base + "firma" + std::to_string(nr) + "\\kasa.dbf", {{"LPP", 'C', 10, 0}, {"KWOTA", 'N', 12, 2}}, {});
  // Cleared so that the counts below belong to the second run.
  stepLog().ran.clear();
  stepLog().firms.clear();
  const std::string log = bytes(kit + "error.log");
  // The database already bears the kit's version, so the retry depends on each firm's own record
  // and not on cOld.
  EXPECT_EQ("00", run(kKitVersion));
  // Six steps lie above 025.01.040, run for firms 2 and 3; firm 1 would have made it 18.
  EXPECT_EQ(6u * 2, stepLog().ran.size());
  EXPECT_EQ(base + "firma2\\", stepLog().firms.front());
  EXPECT_EQ("T", fieldOf(base + "wersja.dbf", "ok"));
  // The old report is deleted at the start of a run and written again only if something fails.
  EXPECT_FALSE(rt::fileExists(base + "public\\ins_raport.txt"));
  EXPECT_EQ(log, bytes(kit + "error.log"));  // left as the failed run wrote it
}

TEST_F(Driver, EscThenKontynuujeGoesOnWithThatFirm) {
  engine_testing::RecordingSteps recording;
  engine_testing::makeDatabase(base, "025.01.046", {1, 2, 3}, "025.01.046");
  // Esc before the second firm, answered with the first button.
  escAt(2, 1);
  EXPECT_EQ("00", run("025.01.046"));
  EXPECT_TRUE(asked);
  EXPECT_EQ(3u, stepLog().ran.size());  // one step for each of the three: none skipped
}

TEST_F(Driver, ChcePrzerwacAtTheThirdOfFiveFirms) {
  engine_testing::RecordingSteps recording;
  engine_testing::makeDatabase(base, "025.01.046", {1, 2, 3, 4, 5}, "025.01.046");
  const std::string log = "kept";
  ASSERT_TRUE(rt::writeWholeFile(kit + "error.log", log));
  // Esc before the third firm, answered with the second button, after two firms were done.
  escAt(3, 2);
  EXPECT_EQ("Instalacja przerwna na życzenie użytkownika"_852, run("025.01.046"));
  EXPECT_EQ(2u, stepLog().ran.size());
  EXPECT_EQ(base + "firma2\\", stepLog().firms.back());
  // The mark written before the first firm stays: old version, ok "N". That brings the next run
  // back through all parts.
  EXPECT_EQ("025.01.046", fieldOf(base + "wersja.dbf", "baza"));
  EXPECT_EQ("N", fieldOf(base + "wersja.dbf", "ok"));
  EXPECT_FALSE(rt::fileExists(base + "public\\ins_raport.txt"));
  // The log is written by the last two parts, which a stopped run does not reach.
  EXPECT_EQ(log, bytes(kit + "error.log"));
  EXPECT_TRUE(lockIsFree());
  EXPECT_NE(nullptr, oDlg);
}

TEST_F(Driver, AFailedSharedIndexLeavesTheDatabaseUnstampedAndReported) {
  engine_testing::makeDatabase(base, "025.01.040", {1}, kKitVersion);
  // Without its table this index cannot be built, while the firms, already at the kit's version,
  // have nothing that could fail.
  DEL_FILE(base + "public\\crm_msg.dbf");
  // Every firm went through: the code carries a message of its own.
  EXPECT_EQ(run("025.01.040"), "01;" + std::string("Nie udało się utworzyć indeksów tabel wspólnych.;Zobacz raport z instalacji"_852));
  // A failed index ends the chain before the stamp, so the next run still passes the version gates
  // and repeats the public steps.
  EXPECT_EQ("025.01.040", fieldOf(base + "wersja.dbf", "baza"));
  EXPECT_EQ("N", fieldOf(base + "wersja.dbf", "ok"));
  const std::string report = bytes(base + "public\\ins_raport.txt");
  EXPECT_NE(std::string::npos, report.find("\r\nNie uda\xB3o si\xEA utworzy\xE6 indeks\xF3w tabel wsp\xF3lnych:\r\n"
                                           "public\\crm_msg.cdx\r\n"));
  EXPECT_NE(std::string::npos, bytes(kit + "error.log").find("indeks\xF3w tabel wsp\xF3lnych"));
  // No index at all is left in public\, not even those of the undamaged tables.
  EXPECT_TRUE(rt::directory(base + "public\\*.cdx").empty());
}

TEST_F(Driver, AVersionRecordThatCannotBeMarkedStopsBeforeAnyFirm) {
  engine_testing::RecordingSteps recording;
  engine_testing::makeDatabase(base, "025.01.040", {1}, "025.01.040");
  // An exclusive hold makes the driver's shared open fail, so the mark cannot be written.
  Holder holder(dir, "excl", base + "wersja.dbf");
  ASSERT_TRUE(holder.holding());
  const std::string result = run("025.01.040");
  EXPECT_NE(std::string::npos, result.find("wersja.dbf"));
  // The reply must be a message, since both codes would tell the caller that the run had got to
  // its end.
  EXPECT_NE("00", result);
  EXPECT_NE("01", result);
  EXPECT_TRUE(stepLog().ran.empty());
  // Released first, because the next line has to open the same table.
  holder.release();
  EXPECT_EQ("T", fieldOf(base + "wersja.dbf", "ok"));
  EXPECT_TRUE(lockIsFree());
}

TEST_F(Driver, AFirmNumberTooLongForItsFolderFailsThatFirm) {
  engine_testing::RecordingSteps recording;
  engine_testing::makeDatabase(base, "025.01.046", {1}, "025.01.046");
  DEL_FILE(base + "install.dbf");
  // A firm folder's name has no room for five digits. The loop raises the error inside the firm's
  // own protection, so 10000 is reported like any failed firm and firm 1 is still done.
  makeTable(base + "install.dbf", engine_testing::installFields(), {{1, "", ""}, {10000, "", ""}});
  EXPECT_EQ("01", run("025.01.046"));
  EXPECT_EQ(1u, stepLog().ran.size());  // firm 1 only
  EXPECT_NE(std::string::npos, bytes(base + "public\\ins_raport.txt").find("Firma nr: 10000 B\xB3\xB9"));
  EXPECT_NE(std::string::npos, bytes(kit + "error.log").find("firmy nr: 10000."));
}

TEST_F(Driver, TheProgramFoldersStationNameReplacesTheCachedOne) {
  engine_testing::makeDatabase(base, kKitVersion, {1}, kKitVersion);
  rt::vars().nazwa_sieciowa = "STARA";
  // Computes the name once, so a stale one is in the cache before the run.
  ASSERT_EQ("STARA", winsvc::NERKA());
  makeFolder(program + "setings");
  // The first part up to the bar is the name, with the blanks around it trimmed.
  ASSERT_TRUE(rt::writeWholeFile(program + "setings\\ns.cfg", "  Biuro 2 | drukarka\r\n"));
  EXPECT_EQ("00", run(kKitVersion));
  EXPECT_EQ("Biuro 2", rt::vars().nazwa_sieciowa);
  // The driver has to drop the cached name as well as set the variable, or NERKA would still
  // answer "STARA".
  EXPECT_EQ("BIURO_2", winsvc::NERKA());
}

// A runtime error after the firm loop reaches the program's own handler: the
// program ends, the database stays unstamped and the lock goes with the process.
TEST_F(Driver, AnErrorInAPublicStepEndsTheProgramAndTheNextRunRepeatsIt) {
  engine_testing::makeDatabase(base, "025.01.010", {1}, kKitVersion);
  const std::string firmy = base + "public\\firmy.dbf";
  DEL_FILE(firmy);
  makeTable(firmy, {{"NR", 'N', 5, 0}, {"VNR", 'C', 10, 0}}, {{1, ""}});
  // The table is moved away, not deleted, so the second run can have it back unchanged.
  ASSERT_TRUE(rt::fileRename(firmy, dir.file("firmy.dbf")) == 0);
  here.reset();
  // The final backslash is cut off, because before the closing quote it would escape that quote;
  // the upgrader adds it again.
  auto arg = [](const std::string& folder) { return "\"" + folder.substr(0, folder.size() - 1) + "\" "; };
  // The handler ends the process, so this run needs one of its own.
  testing_support::Process upgrader(testing_support::testProgram("engine_upgrader"),
                                    arg(kit) + arg(program) + arg(base) + "025.01.010");
  // Error level 1 comes from the handler; a returned upgrade would exit with 0 and a refused
  // argument list with 3.
  EXPECT_EQ(1, upgrader.wait(60000));
  here = std::make_unique<engine_testing::CurrentFolder>(kit);
  // Written after the upgrade returns, so its absence shows that the run ended inside.
  EXPECT_FALSE(rt::fileExists(kit + "result.txt"));
  EXPECT_NE(std::string::npos, bytes(kit + rt::kErrorLogName).find("firmy.dbf"));
  EXPECT_EQ("025.01.010", fieldOf(base + "wersja.dbf", "baza"));
  EXPECT_EQ("N", fieldOf(base + "wersja.dbf", "ok"));
  EXPECT_TRUE(lockIsFree());

  ASSERT_TRUE(rt::fileRename(dir.file("firmy.dbf"), firmy) == 0);
  // The same old version is passed again, as a caller would read it from the unstamped record, so
  // the step that failed is due once more.
  EXPECT_EQ("00", run("025.01.010"));
  EXPECT_EQ("V1", fieldOf(firmy, "vnr"));
  EXPECT_EQ(kKitVersion, fieldOf(base + "wersja.dbf", "baza"));
}

// The stamp that cannot be written (here: the kit lacks wb.dbf) leaves the
// database unfinished at its old version and says so; the firms that failed
// before it are logged all the same, and a run without one writes no log.
TEST_F(Driver, AStampThatCannotBeWrittenLeavesTheDatabaseUnfinishedAndStillLogsTheFailedFirms) {
  for (const bool firmFails : {false, true}) {
    SCOPED_TRACE(firmFails);
    engine_testing::RecordingSteps recording;
    testing_support::removeTree(base);
    engine_testing::makeDatabase(base, "025.01.040", {1, 2}, "025.01.040");
    // With a failing firm, firm 2 goes without the table its steps need.
    for (int nr : firmFails ? std::vector<int>{1} : std::vector<int>{1, 2})
      makeTable(base + "firma" + std::to_string(nr) + "\\kasa.dbf", {{"LPP", 'C', 10, 0}, {"KWOTA", 'N', 12, 2}}, {});
    stepLog().needsTable = "kasa.dbf";
    // The kit is shared by both rounds, so a log from one must not be taken for the other's.
    DEL_FILE(kit + "error.log");
    // The stamp starts by copying .\wb.dbf; without it the copy fails and wersja.dbf is not
    // replaced.
    ASSERT_TRUE(rt::fileRename(kit + "wb.dbf", dir.file("wb.dbf")) == 0);
    EXPECT_EQ("Nie udało się zapisać wersji bazy danych w pliku \"wersja.dbf\".;Uruchom instalację jeszcze raz!"_852,
              run("025.01.040"));
    // Put back at once, since the next round needs the complete kit.
    ASSERT_TRUE(rt::fileRename(dir.file("wb.dbf"), kit + "wb.dbf") == 0);
    EXPECT_EQ("025.01.040", fieldOf(base + "wersja.dbf", "baza"));
    EXPECT_EQ("N", fieldOf(base + "wersja.dbf", "ok"));
    // A firm that was done keeps its new version although the database as a whole has none.
    EXPECT_EQ(kKitVersion, fieldOf(base + "firma1\\wersja.dbf", "baza"));
    if (firmFails) {
      // The log is written before the driver looks at whether the stamp succeeded.
      EXPECT_EQ("Nie uda\xB3o si\xEA zainstalowa\xE6 firmy nr: 2. Napraw firm\xEA i spr\xF3" "buj jeszcze raz!\r\n",
                bytes(kit + "error.log"));
      EXPECT_NE(std::string::npos, bytes(base + "public\\ins_raport.txt").find("Firma nr: 2 B\xB3\xB9"));
    } else {
      EXPECT_FALSE(rt::fileExists(kit + "error.log"));
      EXPECT_FALSE(rt::fileExists(base + "public\\ins_raport.txt"));
    }
    EXPECT_FALSE(rt::fileExists(program + "temp\\wb.dbf"));
    EXPECT_TRUE(lockIsFree());
  }
}

// A firm and a shared index that failed in one run: both in the report and
// the log, in that order, and the database is not stamped.
TEST_F(Driver, AFailedSharedIndexTogetherWithAFailedFirm) {
  engine_testing::RecordingSteps recording;
  engine_testing::makeDatabase(base, "025.01.040", {1, 2}, "025.01.040");
  makeTable(base + "firma1\\kasa.dbf", {{"LPP", 'C', 10, 0}, {"KWOTA", 'N', 12, 2}}, {});
  stepLog().needsTable = "kasa.dbf";
  // Firm 2 fails for want of kasa.dbf, and the index for want of this table.
  DEL_FILE(base + "public\\crm_msg.dbf");
  // With a failed firm the reply is the bare code; the index message is added only when all firms
  // went through.
  EXPECT_EQ("01", run("025.01.040"));
  // A failed firm alone would still let the database be stamped with "N"; the failed index is what
  // keeps the old version here.
  EXPECT_EQ("025.01.040", fieldOf(base + "wersja.dbf", "baza"));
  EXPECT_EQ("N", fieldOf(base + "wersja.dbf", "ok"));
  const std::string report = bytes(base + "public\\ins_raport.txt");
  const std::size_t firm = report.find("\r\nFirma nr: 2 B\xB3\xB9");
  const std::size_t index = report.find("\r\nNie uda\xB3o si\xEA utworzy\xE6 indeks\xF3w tabel wsp\xF3lnych:\r\npublic\\crm_msg.cdx\r\n");
  ASSERT_NE(std::string::npos, firm) << report;
  ASSERT_NE(std::string::npos, index) << report;
  EXPECT_LT(firm, index);
  EXPECT_EQ("Nie uda\xB3o si\xEA zainstalowa\xE6 firmy nr: 2. Napraw firm\xEA i spr\xF3" "buj jeszcze raz!\r\n"
            "Nie uda\xB3o si\xEA utworzy\xE6 indeks\xF3w tabel wsp\xF3lnych. Napraw baz\xEA i spr\xF3" "buj jeszcze raz!\r\n",
            bytes(kit + "error.log"));
  EXPECT_TRUE(lockIsFree());
}

// Neither a firma.dbf without ident (read for the label) nor a C++ exception
// from a step stops the run: each fails its own firm, the others are done.
TEST_F(Driver, AFirmaWithoutIdentAndAnExceptionFromAStepEachFailOnlyTheirFirm) {
  engine_testing::RecordingSteps recording;
  engine_testing::makeDatabase(base, "025.01.046", {1, 2, 3, 4}, "025.01.046");
  DEL_FILE(base + "firma2\\firma.dbf");
  // The table opens but has no IDENT field, so the error arises while the label is being read.
  makeTable(base + "firma2\\firma.dbf", {{"NAZWA", 'C', 30, 0}}, {{"Bez identyfikatora"}});
  stepLog().atFirmStart = [this] {
    // Not the runtime's own error type, so this shows that the protection around a firm also
    // catches ordinary C++ exceptions.
    if (stepLog().firms.back() == base + "firma3\\") throw std::runtime_error("out of memory");
  };
  EXPECT_EQ("01", run("025.01.046"));
  // Firm 2 failed before its steps and is not in the log; firm 3 was entered and then threw.
  EXPECT_EQ((std::vector<std::string>{base + "firma1\\", base + "firma3\\", base + "firma4\\"}), stepLog().firms);
  EXPECT_EQ(kKitVersion, fieldOf(base + "firma1\\wersja.dbf", "baza"));
  EXPECT_EQ("025.01.046", fieldOf(base + "firma2\\wersja.dbf", "baza"));
  EXPECT_EQ("025.01.046", fieldOf(base + "firma3\\wersja.dbf", "baza"));
  EXPECT_EQ(kKitVersion, fieldOf(base + "firma4\\wersja.dbf", "baza"));
  const std::string report = bytes(base + "public\\ins_raport.txt");
  EXPECT_NE(std::string::npos, report.find("Firma nr: 2 B\xB3\xB9")) << report;
  // Lowercased, so the test does not depend on how the description writes the field's name.
  EXPECT_NE(std::string::npos, rt::lower(report).find("ident")) << report;
  EXPECT_NE(std::string::npos, report.find("Firma nr: 3 B\xB3\xB9")) << report;
  const std::string log = bytes(kit + "error.log");
  EXPECT_NE(std::string::npos, log.find("firmy nr: 2."));
  EXPECT_NE(std::string::npos, log.find("firmy nr: 3."));
  EXPECT_EQ(std::string::npos, log.find("firmy nr: 4."));
  EXPECT_TRUE(lockIsFree());
}

// A firm folder whose version record is gone cannot be brought forward: it
// is reported as a firm not upgraded, its folder is left as it was, and the
// others are done.
TEST_F(Driver, AFirmFolderWithoutItsVersionRecordIsReportedAsNotUpgraded) {
  engine_testing::RecordingSteps recording;
  engine_testing::makeDatabase(base, "025.01.046", {1, 2, 3}, "025.01.046");
  DEL_FILE(base + "firma2\\wersja.dbf");
  // Names and contents of everything in the folder, hidden and system entries included, so an
  // added, lost or altered file would show.
  auto files = [&] {
    std::vector<std::string> out;
    for (const rt::DirEntry& e : rt::directory(base + "firma2\\*.*", "DHS"))
      out.push_back(e.name + ":" + bytes(base + "firma2\\" + e.name));
    return out;
  };
  const std::vector<std::string> before = files();
  EXPECT_EQ("01", run("025.01.046"));
  // Firm 2 is refused before its first step, which is what keeps its folder unchanged.
  EXPECT_EQ((std::vector<std::string>{base + "firma1\\", base + "firma3\\"}), stepLog().firms);
  EXPECT_EQ(kKitVersion, fieldOf(base + "firma3\\wersja.dbf", "baza"));
  EXPECT_EQ(before, files());
  const std::string report = bytes(base + "public\\ins_raport.txt");
  EXPECT_NE(std::string::npos, report.find("Firma nr: 2 B\xB3\xB9")) << report;
  EXPECT_NE(std::string::npos, report.find("wersja.dbf")) << report;
  EXPECT_NE(std::string::npos, bytes(kit + "error.log").find("firmy nr: 2."));
  EXPECT_TRUE(lockIsFree());
}

// A firm's work that closes the firm list does not lose the loop its place.
TEST_F(Driver, TheLoopFindsItsRowAgainAfterAFirmsWorkClosedTheFirmList) {
  engine_testing::RecordingSteps recording;
  engine_testing::makeDatabase(base, "025.01.046", {1, 2, 3}, "025.01.046");
  // The loop notes the row's number before the firm's work, then reopens the list if needed, goes
  // to that row and skips to the next. Without this, firms 2 and 3 would be lost or the loop would
  // fail.
  stepLog().atFirmStart = [] { ZAMKNIJ("ins"); };
  EXPECT_EQ("00", run("025.01.046"));
  EXPECT_EQ((std::vector<std::string>{base + "firma1\\", base + "firma2\\", base + "firma3\\"}), stepLog().firms);
}

// While the shared indexes are rebuilt and the database is stamped, another
// program cannot open the lock table: nobody works with a half-built database.
TEST_F(Driver, TheLockIsHeldWhileTheSharedIndexesAndTheStampAreWritten) {
  engine_testing::makeDatabase(base, "025.01.040", {1}, kKitVersion);
  const std::string lock = base + "str\\nazwy.dbf";
  const std::string release = dir.file("go.flag");
  // Written in advance, so a holder that does get the table ends by itself and the wait cannot
  // hang.
  ASSERT_TRUE(rt::writeWholeFile(release, "go"));  // a holder that gets the table lets it go at once
  auto refused = [&] {
    testing_support::Process other(testing_support::testProgram("storage_holder"),
                                   "excl \"" + lock + "\" \"" + dir.file("ready.flag") + "\" \"" + release + "\"");
    // Exit code 2 means the table could not be opened exclusively.
    return other.wait() == 2;
  };
  std::vector<std::string> refusedAt;
  // Called as each part ends, so the probe after "shared indexes" falls between the rebuild and
  // the stamp.
  engine_testing::PartsScope parts([&](std::string_view part) {
    if ((part == "public steps" || part == "shared indexes") && refused()) refusedAt.emplace_back(part);
  });
  EXPECT_EQ("00", run("025.01.040"));
  EXPECT_EQ((std::vector<std::string>{"public steps", "shared indexes"}), refusedAt);
  // The same probe after the run gets the table, so the refusals above came from the driver's
  // lock.
  EXPECT_FALSE(refused());
}
