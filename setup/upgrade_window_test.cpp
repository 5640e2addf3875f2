// The upgrade procedure on generated installations: every refusal with its
// box and nothing written; the runs "00" and "01" with their order and
// outcome; the estimate declined; an unfinished database upgraded again.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "engine/program_steps.h"
#include "engine/speed.h"
#include "engine/steps_testing.h"
#include "platform/rt/files.h"
#include "platform/rt/journal.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "platform/zip/zip.h"
#include "setup/setup.h"
#include "setup/procedures_testing.h"
#include "storage/tables_testing.h"
#include "testsupport/file_faults.h"
#include "testsupport/roads/damaged_tables.h"
#include "testsupport/roads/denied_writes.h"

using namespace rt::literals;
using setup_testing::User;

namespace {

// The fixture the tests here share: a database folder and a program folder below the work folder,
// written by install() or by the test itself, then one press of the button through run(), whose
// return value says whether the screen may end. The boxes the procedure opens are answered by the
// User object set up beforehand, because the call does not return until it is over. What happened
// is then read from the files, the boxes shown and the focus. Faults laid by denyWritesBelow() and
// hold() stay in force until release(), which TearDown() also calls.
class UpgradeTest : public setup_testing::ProcedureTest {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    // Polish letters in both folders: every operation gets them in 1250.
    program = work.path() + rt::oemToAnsi("Program Księgowość\\"_852);
    // Both folder names end in a backslash, and the tests append file names to them directly. They
    // are kept in the Windows code page, while the screen and its boxes work in 852.
    base = work.path() + rt::oemToAnsi("Baza Łódź\\"_852);
  }
  // Writes the database first and then a program folder that points to it. The default 25.01.020
  // is older than the kit's 25.01.048, so the program is due for an upgrade unless a test passes
  // another version.
  void install(const sample::DatabaseSpec& d, const std::string& qor = "25.01.020", const std::string& station = "Stacja A") {
    setup_testing::writeBase(base, d);
    setup_testing::writeProgram(program, base, station, programAt(qor));
  }
  // One press of "Zainstaluj Program" with the field's text.
  bool run(User& user, const std::string& field852) {
    // Each run asks for its own screen with this one field, so one test can press the button
    // several times; field then points to the entry of the latest run.
    field = screenWithFields({field852})[0];
    bool koniec = false;
    screen->disable();
    setup::INSTALUJ_UPGRADE(screen, field, koniec);
    screen->enable();
    // Fails when a box the test expected never came up, and names the one still awaited. Without
    // it a run that skipped the box could pass unnoticed.
    EXPECT_TRUE(user.done()) << user.waitingFor();
    // The procedure sets this flag through its reference argument: it stays false after a refusal
    // or an error and is true once the installation has run to its end, even with some firms left
    // out.
    return koniec;
  }
  // The program folder as a user would type it: the fixture's path converted to 852, with the
  // final backslash.
  std::string field852() const { return rt::ansiToOem(program); }
  // At the box of that title: look() while it shows (progressOpen tells
  // whether the progress window still lies over the screen), then it is closed.
  void atBox(User& user, std::string_view title852, std::function<void(bool progressOpen)> look) {
    // The look is taken inside the box's handler, since afterwards both the box and the progress
    // window are gone. Only then is the button pressed, which lets the procedure go on.
    user.onBox(title852, [this, look](gui::Dialog* d) {
      look(setup_testing::findIn(screen, gui::Kind::Dialog) != nullptr);
      setup_testing::pressIn(d, "Zamknij to okno");
    });
  }
  // A box of that title was shown with that text.
  static bool showed(const User& user, std::string_view title852, std::string_view text852) {
    // False both when no box of that title came up and when it came up with another text, so a
    // failed check does not tell the two apart.
    const setup_testing::Shown* box = user.shownTitled(title852);
    return box && box->has(text852);
  }
  // Reads the first row of a version table by column position: rok 0, qor 1, baza 2, and 3 for
  // whatever else is asked, which the tests use for ok. Trailing blanks of the fixed-width fields
  // are cut, so an empty field compares equal to an empty string. A table without rows makes at(0)
  // throw.
  static std::string versionField(const std::string& dbf, const std::string& name) {
    return rt::trimRight(storage_testing::rowsOf(dbf).at(0).values.at(
        static_cast<std::size_t>(name == "rok" ? 0 : name == "qor" ? 1 : name == "baza" ? 2 : 3)).text());
  }

  // The changes to files the watch counted, for a message.
  static std::string journalOf(const testing_support::FaultyFiles& watch) {
    // Each entry goes on a line of its own under the failed check, so the message shows which file
    // was touched and not just how many changes there were.
    std::string out;
    for (const std::string& line : watch.journal()) out += "\n  " + line;
    return out;
  }
  void TearDown() override {
    // Must come before the base class tears down: a file still held open without delete sharing
    // cannot be removed, and denied writes would still be in force.
    release();
    ProcedureTest::TearDown();
  }

  // Null until the first run(); the focus checks compare against it to see that a refusal puts the
  // user back in the field.
  gui::Entry* field = nullptr;

 public:
  // Public because the case tables reach these through an UpgradeTest reference from inside the
  // test classes derived from it, and C++ does not allow protected access that way.
  std::string program, base;
  // Gives the case lambdas the kit's folder for the same reason: the inherited member is not
  // reached through the reference directly.
  std::string kitFolder() const { return kit.path(); }
  // Until release(): nothing below the folder may be changed, as for a user without the right.
  void denyWritesBelow(const std::string& folder) {
    // The denying file system has to exist before the scope that puts it in force, as the scope is
    // built on it.
    denied_.emplace(std::vector<std::string>{folder});
    deniedScope_.emplace(*denied_);
  }
  // Until release(): another program holds the file open, letting others only read it.
  void hold(const std::string& path) {
    // Sharing only for reading is what makes it a lock: a later open for writing, or a deletion,
    // fails with a sharing violation while plain reads still work.
    held_ = CreateFileW(rt::ansiToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failed ASSERT leaves only this helper, not the test that called it; the failure is still
    // recorded against the test.
    ASSERT_NE(held_, INVALID_HANDLE_VALUE) << path;
  }
  // Ends the scope before the object it was built on, then closes the handle. Every member is put
  // back to its empty state, so calling it twice, or with nothing laid, does no harm and closes no
  // handle a second time.
  void release() {
    deniedScope_.reset();
    denied_.reset();
    if (held_ != INVALID_HANDLE_VALUE) CloseHandle(held_);
    held_ = INVALID_HANDLE_VALUE;
  }

 private:
  // Declared before the scope, so that even without release() the scope is destroyed first;
  // members are destroyed in reverse order.
  std::optional<roads::DeniedWrites> denied_;
  std::optional<rt::FileSystemScope> deniedScope_;
  // The empty state is INVALID_HANDLE_VALUE and not null, because that is what CreateFileW returns
  // on failure.
  HANDLE held_ = INVALID_HANDLE_VALUE;
};

// Each case starts from the same good installation, spoils one thing and presses the button. The
// proof that nothing was written is twofold: both version records compare equal byte for byte, and
// the file watch counted no change.
TEST_F(UpgradeTest, EveryRefusalShowsItsBoxAndWritesNothing) {
  const std::string p = "25.01.020";
  const std::string damaged = std::string(" jest uszkodzony (nie jest tabelą albo jest niepełny)"_852);
  const std::string elsewhere = std::string(" jest otwarty w innym programie (np. w QOR na innym stanowisku)"_852);
  const std::string noFirmList = std::string("Baza danych nie zawiera żadnej firmy,;lub uszkodzony plik \"install.dbf\""_852);
  struct Case {
    std::string what;
    // Null when the case needs no damage, as with the empty field, where the typed text alone
    // causes the refusal.
    std::function<void(UpgradeTest&)> spoil;
    std::string field;  // "" : the program folder
    // The marks "@program " and "@base " in the text stand for the folders, which are known only
    // at run time; they are filled in below.
    std::string title, text;
    bool estimated = false;  // refused after the estimate, which records this workstation's row
  } cases[] = {
      {"empty field", nullptr, "   ", "Katalog Programu", std::string("Nie wprowadzono katalogu, z bieżącą wersją QOR"_852)},
      {"no natlib.dll", [](UpgradeTest& t) { rt::fileErase(t.program + "natlib.dll"); }, "",
       std::string("Błąd katalogu"_852),
       std::string("Wskazany katalog z bieżącym Programem nie zawiera;Programu QOR w wersji Windows"_852)},
      {"wersja.dbf unreadable", [](UpgradeTest& t) { rt::writeWholeFile(t.program + "wersja.dbf", "zepsuty"); }, "",
       "Katalog Programu", "Plik @program wersja.dbf" + damaged},
      {"program folder not to be written", [](UpgradeTest& t) { t.denyWritesBelow(t.program); }, "", "Katalog Programu",
       std::string("Brak uprawnień do zapisu pliku "_852) + "@program wersja.dbf (plik lub katalog tylko do odczytu)"},
      {"program record held", [](UpgradeTest& t) { t.hold(t.program + "wersja.dbf"); }, "", "Katalog Programu",
       "Plik @program wersja.dbf" + elsewhere},
      {"program of another year",
       [p](UpgradeTest& t) { sample::writeProgramFolder(t.program, [&] { auto s = programAt(p); s.rok = "2092"; s.cBaza = t.base; return s; }()); },
       "", std::string("Błąd"_852), std::string("Wskazany program obowiązuje w roku 2092"_852)},
      {"program newer than the kit",
       [](UpgradeTest& t) { setup_testing::writeProgram(t.program, t.base, "", programAt("25.01.049")); }, "",
       std::string("Błędna wersja"_852),
       std::string("Instalowana wersja QOR jest niższa od wersji istniejącej.;Bieżąca wersja=25.01.049"_852)},
      {"program too old", [](UpgradeTest& t) { setup_testing::writeProgram(t.program, t.base, "", programAt("24.01.077")); },
       "", std::string("Błędna wersja"_852),
       std::string("Minimalna wersja QOR dla której można wykonać upgrade;wynosi dla roku 2093 24.01.078"_852)},
      {"baza.dbf unreadable", [](UpgradeTest& t) { rt::writeWholeFile(t.program + "baza.dbf", "x"); }, "",
       "Katalog Programu", "Plik @program baza.dbf" + damaged},
      {"no database folder",
       [](UpgradeTest& t) { sample::writeTable(t.program + "baza.dbf", {{"PATH", 'C', 60, 0}}, {sample::Row{{{"path", rt::Value("  ")}}, false}}); },
       "", "Katalog Bazy danych", std::string("Katalog z bazą danych jest pusty;Uruchom QOR i wskaż poprawny katalog z bazą"_852)},
      {"no database record", [](UpgradeTest& t) { rt::fileErase(t.base + "wersja.dbf"); }, "", std::string("Błąd bazy"_852),
       std::string("Nie można otworzyć pliku;"_852) + "@base wersja.dbf"},
      {"database folder not to be written", [](UpgradeTest& t) { t.denyWritesBelow(t.base); }, "",
       std::string("Błąd bazy"_852),
       std::string("Brak uprawnień do zapisu pliku "_852) + "@base wersja.dbf (plik lub katalog tylko do odczytu)"},
      // The firm list the database's upgrade reads, judged with the other checks.
      {"no install.dbf", [](UpgradeTest& t) { rt::fileErase(t.base + "install.dbf"); }, "", std::string("Błąd bazy"_852),
       noFirmList},
      {"install.dbf not a table", [](UpgradeTest& t) { roads::damage(t.base + "install.dbf", roads::Damage::NotATable); },
       "", std::string("Błąd bazy"_852), noFirmList},
      {"database of another year",
       [](UpgradeTest& t) { auto d = databaseAt(sample::kNewestVersion); d.rok = "2092"; setup_testing::writeBase(t.base, d); }, "",
       std::string("Błąd"_852), std::string("Baza wskazanego programu obowiązuje w roku 2092"_852)},
      {"database newer than the kit",
       [](UpgradeTest& t) { auto d = databaseAt("025.01.049"); d.qor = "25.01.049"; setup_testing::writeBase(t.base, d); },
       "", std::string("Błąd bazy"_852),
       std::string("Bieżąca wersja Bazy jest większa od wymaganej przez program;Zainstaluj nowszą wersję programu!;minimum 25.01.049"_852),
       true},
  };
  // One generated installation, put back before every case.
  setup_testing::writeBase(base, databaseAt("025.01.040"));
  // This program is at 25.01.020 and its database at 025.01.040, both older than the kit and both
  // acceptable, so an unspoilt run would get past all these checks and each refusal comes from the
  // case's own damage.
  setup_testing::writeProgram(program, base, "", programAt(p));
  // Copying the two folders back is what keeps the cases independent: one that erased natlib.dll
  // would otherwise make the next one fail for the wrong reason.
  testing_support::TempDir pristine;
  setup_testing::copyTree(base, pristine.path() + "b\\");
  setup_testing::copyTree(program, pristine.path() + "p\\");
  for (const Case& c : cases) {
    // Comes before the folders are removed, so that no denial or open handle stands in the way of
    // deleting them.
    release();
    testing_support::removeTree(base);
    testing_support::removeTree(program);
    setup_testing::copyTree(pristine.path() + "b\\", base);
    setup_testing::copyTree(pristine.path() + "p\\", program);
    // Every change to a file or folder from here on is counted.
    testing_support::FaultyFiles watch;
    // In force before the case is spoilt, so a scope that denyWritesBelow() opens lies inside this
    // one.
    rt::FileSystemScope watching(watch);
    if (c.spoil) c.spoil(*this);
    // Drops what the spoiling itself changed; from here the count belongs to the procedure alone.
    watch.reset();
    // Taken after the spoiling, because several cases rewrite, damage or erase these very records
    // and the comparison must be with the spoilt state.
    const std::string baseRecord = bytes(base + "wersja.dbf"), programRecord = bytes(program + "wersja.dbf");
    std::string text = c.text;
    // Replaces the mark together with its blank, so "Plik @program wersja.dbf jest" becomes "Plik
    // ", the folder with its backslash, and "wersja.dbf jest". The folders are put in as 852, the
    // code page of the box text. Only the first mark of each kind is replaced, which is enough for
    // these texts.
    for (const auto& [mark, folder] : {std::pair{std::string("@program "), field852()},
                                        std::pair{std::string("@base "), rt::ansiToOem(base)}})
      if (const std::size_t at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), folder);
    User user;
    user.escOnBox(c.title);
    // Only a truly empty string means the program folder. The three blanks of the first case are
    // passed on as typed and have to be judged empty by the procedure.
    EXPECT_FALSE(run(user, c.field.empty() ? field852() : c.field)) << c.what;
    const setup_testing::Shown* box = user.shownTitled(c.title);
    // An ASSERT, since the next line reads the box through this pointer.
    ASSERT_NE(box, nullptr) << c.what;
    EXPECT_TRUE(box->has(text)) << c.what << ": " << (box->texts.empty() ? "" : box->texts[0]);
    EXPECT_EQ(gui::focusWindow(), field) << c.what;
    EXPECT_TRUE(screen->enabled()) << c.what;
    EXPECT_EQ(bytes(base + "wersja.dbf"), baseRecord) << c.what;
    EXPECT_EQ(bytes(program + "wersja.dbf"), programRecord) << c.what;
    // Neither the archive folder nor the disk test's folder may have been made, which shows that
    // the refusal came before both.
    EXPECT_FALSE(rt::fileExists(base + "install")) << c.what;
    EXPECT_FALSE(rt::fileExists(base + "Test")) << c.what;
    EXPECT_FALSE(recorded()) << c.what;
    // Ends an inner scope before the outer watch goes out of scope at the end of the pass, so the
    // two close in the reverse order of opening.
    release();
    if (c.estimated) {
      // The database version is judged only after the estimate, so changes are allowed here, but
      // each has to name the table of station times; a write anywhere else fails the check.
      for (const std::string& line : watch.journal())
        EXPECT_NE(rt::lower(line).find("str\\nazwy.dbf"), std::string::npos) << c.what << ": " << line;
    } else {
      EXPECT_EQ(watch.changes(), 0) << c.what << journalOf(watch);
    }
  }
}

// The program starts at 24.01.078, exactly the lowest version accepted: the refusals above turn
// down 24.01.077. So this also covers the lower edge of the range.
TEST_F(UpgradeTest, AFinishedDatabaseGetsOnlyTheProgramWithOrWithoutTheFinalBackslash) {
  install(databaseAt(sample::kNewestVersion), "24.01.078");
  // The backslash is a single byte in 852, so dropping one byte gives the bare folder name.
  const std::string bare = field852().substr(0, field852().size() - 1);
  // The first pass adds blanks around the bare name, which the procedure has to trim. The second
  // runs on the folders the first has just upgraded, so it also shows that installing the same
  // version again succeeds.
  for (const std::string& typed : {"  " + bare + " ", field852()}) {
    User user;
    bool progressClosedAtTheBox = false;
    user.onBox("Powodzenie!", [&](gui::Dialog* d) {
      // On success the progress window is already gone when the box appears, unlike the warning
      // and the error, which are shown over it.
      progressClosedAtTheBox = setup_testing::findIn(screen, gui::Kind::Dialog) == nullptr;
      setup_testing::pressIn(d, "Zamknij to okno");
    });
    EXPECT_TRUE(run(user, typed)) << typed;
    EXPECT_TRUE(progressClosedAtTheBox);
    const setup_testing::Shown* box = user.shownTitled("Powodzenie!");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->has("Instalacja zakończona powodzeniem."_852));
    // The folder's version record is the kit's wk.dbf byte for byte. Later tests use this same
    // comparison to tell whether the folder was certified.
    EXPECT_EQ(bytes(program + "wersja.dbf"), bytes(kit.path() + "wk.dbf"));
    EXPECT_EQ(bytes(program + "DllOk.txt"), bytes(kit.path() + "wk.dbf"));
    EXPECT_EQ(versionField(base + "wersja.dbf", "qor"), "25.01.048");  // raised to wb.dbf's
    EXPECT_EQ(setup::ZIPMETRYKA(base + "install\\25.01.048.zip"), "QORTarvolex-NB");
    EXPECT_TRUE(recorded());
    EXPECT_TRUE(rt::fileExists(desktop.path() + "Qor " + setup_testing::kTestYear + ".lnk"));
    // The disk test makes these folders in both places; neither may be left behind.
    EXPECT_FALSE(rt::fileExists(base + "Test"));
    EXPECT_FALSE(rt::fileExists(program + "Test"));
    EXPECT_EQ(engine::wskaznik_czasu(), 1);
  }
}

// The database already carries the newest version, so the ok field alone decides. Both "N" and a
// lower-case "t" count as unfinished; only a capital "T" lets the database step be skipped. The
// firm at 025.01.046 gives that step something to raise.
TEST_F(UpgradeTest, AnUnfinishedDatabaseIsUpgradedAgain) {
  for (const std::string ok : {"t", "N"}) {
    // Puts recording steps in place of the engine's own for as long as it lives, so the test can
    // see that steps ran without needing their full data.
    engine_testing::RecordingSteps steps;
    install(databaseAt(sample::kNewestVersion, ok, {"025.01.046"}));
    User user;
    user.pressOnBox("Powodzenie!", "Zamknij to okno");
    EXPECT_TRUE(run(user, field852())) << ok;
    EXPECT_EQ(versionField(base + "wersja.dbf", "ok"), "T") << ok;
    EXPECT_EQ(versionField(base + "firma1\\wersja.dbf", "baza"), sample::kNewestVersion) << ok;
    // The version alone could be raised by a bare stamp; this shows that the firm's steps were
    // really run.
    EXPECT_FALSE(engine_testing::stepLog().ran.empty()) << ok;
  }
}

TEST_F(UpgradeTest, TheEstimateDeclinedStopsSilently) {
  // Nothing is due to be refused here, so the run reaches the estimate. A plain "T" record with an
  // older version is simply an upgrade waiting to be done.
  install(databaseAt("025.01.040", "T", {"025.01.040"}));
  // A recorded duration of this station (named by the program folder's
  // ns.cfg) for the speed class of an upgrade from 25.01.020.
  ASSERT_TRUE(db::use(base + "str\\nazwy.dbf", "nn", false));
  ASSERT_TRUE(db::area().append());
  // The station "Stacja A" is looked up in upper case with the blank turned into an underscore; a
  // row stored under the name as typed would not be found and no estimate could be shown from it.
  db::area().put(1, rt::Value("STACJA_A"));
  // 3725 seconds is 3600 + 2 * 60 + 5, which the box has to show as 1 hour, 2 minutes and 5
  // seconds.
  db::area().put(8, rt::Value(3725.0));
  // Closed before the run, so the row is written and the table is free when the procedure reads it
  // for the estimate.
  db::area().close();
  const std::string before = bytes(base + "wersja.dbf");
  User user;
  user.onBox("Czas instalacji (wskaźnik=5)"_852, [](gui::Dialog* d) { setup_testing::pressIn(d, "Zrezygnuj"); });
  EXPECT_FALSE(run(user, field852()));
  const setup_testing::Shown* box = user.shownTitled("Czas instalacji (wskaźnik=5)"_852);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->has("Instalacja potrwa w przybliżeniu;1 godz. 2 min. 5 sek. "_852));
  // Declining has to be silent: a third entry here would be a message the user did not ask for.
  EXPECT_EQ(user.shown.size(), 2u);  // the main window and the estimate
  EXPECT_EQ(bytes(base + "wersja.dbf"), before);
  EXPECT_EQ(gui::focusWindow(), field);
  EXPECT_FALSE(recorded());
}

TEST_F(UpgradeTest, PartlyDoneKeepsTheArchiveFilesAndRecordAndWarnsBeforeClosingTheProgress) {
  engine_testing::RecordingSteps steps;
  // A firm without this table fails its steps. Only the first firm is given it below, so of the
  // two firms one succeeds and one fails, which is what makes the run partly done.
  engine_testing::stepLog().needsTable = "kasa.dbf";
  install(databaseAt("025.01.046", "T", {"025.01.046", "025.01.046"}));
  storage_testing::makeTable(base + "firma1\\kasa.dbf", {{"LPP", 'C', 10, 0}, {"KWOTA", 'N', 12, 2}}, {});
  User user;
  // All three facts still hold after the run, so only values taken while the box is open can prove
  // that the work was finished before the warning.
  bool progressOpenAtTheBox = false, filesBeforeTheBox = false, recordBeforeTheBox = false, archiveBeforeTheBox = false;
  atBox(user, "Ostrzeżenie!"_852, [&](bool progressOpen) {
    progressOpenAtTheBox = progressOpen;
    filesBeforeTheBox = bytes(program + "wersja.dbf") == bytes(kit.path() + "wk.dbf");
    recordBeforeTheBox = recorded();
    archiveBeforeTheBox = rt::fileExists(base + "install\\25.01.048.zip");
  });
  // A partly done run still ends the screen; it is the ok field, not this flag, that tells the
  // next run there is work left.
  EXPECT_TRUE(run(user, field852()));
  EXPECT_TRUE(showed(user, "Ostrzeżenie!"_852, "Część firm nie została zainstalowana.;Zobacz raport z instalacji"_852));
  EXPECT_TRUE(progressOpenAtTheBox);
  EXPECT_TRUE(filesBeforeTheBox);
  EXPECT_TRUE(recordBeforeTheBox);
  EXPECT_TRUE(archiveBeforeTheBox);
  EXPECT_EQ(setup_testing::findIn(screen, gui::Kind::Dialog), nullptr);
  // The "N" is what makes a later run take up the database again, though one firm is already at
  // the newest version.
  EXPECT_EQ(versionField(base + "wersja.dbf", "ok"), "N");
  EXPECT_EQ(versionField(base + "firma1\\wersja.dbf", "baza"), sample::kNewestVersion);
  // The failed firm keeps its old version, so a later run can tell it from the one that was
  // finished.
  EXPECT_EQ(versionField(base + "firma2\\wersja.dbf", "baza"), "025.01.046");
  EXPECT_TRUE(rt::fileExists(kit.path() + "error.log")) << bytes(kit.path() + "error.log");
  EXPECT_EQ(engine::wskaznik_czasu(), 1);
}

// A firm whose record of an interrupted step is damaged is left as it is by
// every run, and no run finishes it by itself: the box and the firm's entry
// in the report say so, naming the record, and what the user can do,
// whatever the firm's place among the failed ones.
TEST_F(UpgradeTest, ADamagedStepJournalIsReportedWithWhatToDo) {
  engine_testing::RecordingSteps steps;
  engine_testing::stepLog().needsTable = "kasa.dbf";  // firm 2 fails first, for want of it
  install(databaseAt("025.01.046", "T", {"025.01.046", "025.01.046", "025.01.046"}));
  // Firm 3 gets the table as well, so the only thing that can stop it is its own step record. Firm
  // 1 is the one that succeeds.
  for (const char* f : {"firma1\\", "firma3\\"})
    storage_testing::makeTable(base + f + "kasa.dbf", {{"LPP", 'C', 10, 0}, {"KWOTA", 'N', 12, 2}}, {});
  const std::string firm = base + "firma3\\";
  // The text is sealed in the usual way, so it is what the record says, and not a missing seal,
  // that has to be found damaged.
  ASSERT_TRUE(rt::writeWholeFile(firm + "krok.~jr", rt::sealedRecord("moved ks_dok.dbf|ks_dok.dbf|krok.~kp\\1\n")));
  // Maps each name in the folder, hidden and system entries and subfolders included, to its bytes.
  // Comparing two such maps finds a file that was added, removed or altered, where comparing known
  // files one by one would miss a new one.
  auto filesIn = [](const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const rt::DirEntry& e : rt::directory(folder + "*.*", "DHS")) out[e.name] = bytes(folder + e.name);
    return out;
  };
  // Taken with the damaged record already in place, so the record itself must survive the run too:
  // it may be neither deleted nor repaired.
  const auto before = filesIn(firm);
  User user;
  atBox(user, "Ostrzeżenie!"_852, [](bool) {});
  EXPECT_TRUE(run(user, field852()));
  EXPECT_TRUE(showed(user, "Ostrzeżenie!"_852,
                     "Część firm nie została zainstalowana.;Zobacz raport z instalacji;"
                     "Pliki firmy nr 3 pozostawiono bez zmian: zapis przerwanego kroku;"
                     "aktualizacji jest uszkodzony albo z firmą pracowano po jego przerwaniu.;"
                     "Odtwórz katalog takiej firmy z kopii bazy danych zrobionej przed aktualizacją;"
                     "albo poproś o pomoc (szczegóły w pliku public\\ins_raport.txt bazy danych)."_852));
  const std::string report = bytes(base + "public\\ins_raport.txt");
  // The report is in the Windows code page, unlike the boxes, so the 852 texts are converted. The
  // firm's path is in that code page already and is joined outside the conversions; converting it
  // again would garble its Polish letters.
  const std::string entry =
      rt::oemToAnsi("Firma nr: 3 Błąd podczas instalacji:\r\n"
                    "Firma nie została zaktualizowana: zapis przerwanego kroku aktualizacji\r\n"_852) +
      firm + "krok.~jr" +
      rt::oemToAnsi(" jest uszkodzony.\r\nŻadnego pliku firmy nie zmieniono.\r\n"
                    "Co zrobić: odtwórz katalog firmy z kopii bazy danych zrobionej przed aktualizacją\r\n"
                    "i uruchom instalację jeszcze raz albo poproś o pomoc, podając ten plik.\r\n"_852);
  EXPECT_NE(std::string::npos, report.find(entry)) << report;
  EXPECT_EQ(before, filesIn(firm));
  // Firms 1 and 3 lie on either side of the failing firm 2: the first was upgraded and the third
  // judged in its own right, so a failure does not end the work on the others.
  EXPECT_EQ(versionField(base + "firma1\\wersja.dbf", "baza"), "025.01.048");
  EXPECT_EQ(versionField(base + "firma3\\wersja.dbf", "baza"), "025.01.046");
}

// The steps' halves by their own records: the program folder's by its qor,
// the database's by the qor its record held before the database step (which
// raises it to the kit's).
TEST_F(UpgradeTest, EachHalfOfTheProgramFolderStepsRunsByItsOwnRecord) {
  struct Case {
    std::string what, databaseVersion, databaseQor, programQor;
    // What is expected of each half. The program's shows as the kit's faktura.txt arriving in the
    // program folder, the database's as the database's own copy disappearing.
    bool programHalf, databaseHalf;
  } cases[] = {
      {"another workstation upgraded the database", sample::kNewestVersion, "25.01.048", "25.01.020", true, false},
      {"the database upgraded in this run", "025.01.046", "25.01.020", "25.01.020", true, true},
      {"a program folder ahead of its database", sample::kNewestVersion, "25.01.020", "25.01.048", false, true},
      {"a database without its record of the program", sample::kNewestVersion, "", "25.01.020", true, false},
  };
  for (const Case& c : cases) {
    // Both folders are written afresh, because the previous case has raised the versions that this
    // one wants to start from.
    testing_support::removeTree(base);
    testing_support::removeTree(program);
    auto d = databaseAt(c.databaseVersion, "T", {"025.01.046"});
    // Set apart from the database version, since the two need not agree: in the third case the
    // database is at the newest version while its qor still says 25.01.020, and that alone makes
    // the database half run. In the fourth the qor is empty and the half is left out.
    d.qor = c.databaseQor;
    install(d, c.programQor);
    rt::makeFolder(base + "txt");
    // Planted as a marker: the database half deletes this file, so finding it after the run means
    // that half did not run.
    rt::writeWholeFile(base + "txt\\faktura.txt", "database's own");
    User user;
    user.pressOnBox("Powodzenie!", "Zamknij to okno");
    EXPECT_TRUE(run(user, field852())) << c.what;
    // Compares two truths, so the check fails both when the half was skipped and when it ran
    // without being due.
    EXPECT_EQ(bytes(program + "txt\\faktura.txt") == bytes(kit.path() + "txt\\faktura.txt"), c.programHalf) << c.what;
    EXPECT_EQ(!rt::fileExists(base + "txt\\faktura.txt"), c.databaseHalf) << c.what;
    // Ends at the kit's version in all four cases, even where the half was left out. The qor must
    // therefore be read before the database step, as afterwards it would tell nothing.
    EXPECT_EQ(versionField(base + "wersja.dbf", "qor"), "25.01.048") << c.what;
  }
}

// The installer deletes the folder's program and library before it copies
// the kit's: a kit without one is refused before anything changes.
TEST_F(UpgradeTest, AKitWithoutItsProgramOrLibraryIsRefusedBeforeTheDatabase) {
  struct Case {
    std::vector<std::string> missing;
    std::string text;
  } cases[] = {
      {{"qor.exe"}, "Zestaw instalacyjny nie zawiera pliku qor.exe;Instalacja przerwana!"},
      {{"natlib.dll"}, "Zestaw instalacyjny nie zawiera pliku natlib.dll;Instalacja przerwana!"},
      {{"qor.exe", "natlib.dll"}, std::string("Zestaw instalacyjny nie zawiera plików qor.exe i natlib.dll;Instalacja przerwana!"_852)},
  };
  // Installed once for all the cases: a refusal changes nothing, so the same folders serve again.
  install(databaseAt("025.01.046", "T", {"025.01.046"}));
  const std::string baseRecord = bytes(base + "wersja.dbf"), programRecord = bytes(program + "wersja.dbf");
  for (const Case& c : cases) {
    testing_support::TempDir aside;
    // Moved aside rather than erased, so that the files can be put back at the end of the pass;
    // fileRename gives 0 on success.
    for (const std::string& f : c.missing) ASSERT_EQ(rt::fileRename(kit.path() + f, aside.path() + f), 0);
    User user;
    user.escOnBox("Błąd zestawu instalacyjnego"_852);
    EXPECT_FALSE(run(user, field852()));
    const setup_testing::Shown* box = user.shownTitled("Błąd zestawu instalacyjnego"_852);
    ASSERT_NE(box, nullptr) << c.text;
    EXPECT_TRUE(box->has(c.text)) << (box->texts.empty() ? "" : rt::oemToUtf8(box->texts[0]));
    EXPECT_EQ(gui::focusWindow(), field);
    EXPECT_EQ(bytes(base + "wersja.dbf"), baseRecord);
    EXPECT_EQ(bytes(program + "wersja.dbf"), programRecord);
    // The installer begins by deleting the old library, so finding its old bytes shows that the
    // run stopped before that point.
    EXPECT_EQ(bytes(program + "natlib.dll"), sample::programFileBytes("old", "25.01.020", "natlib.dll"));
    EXPECT_FALSE(rt::fileExists(base + "Test"));
    EXPECT_FALSE(recorded());
    // The next case needs a whole kit again, or it would be refused for this case's file as well
    // and the text would differ.
    for (const std::string& f : c.missing) ASSERT_EQ(rt::fileRename(aside.path() + f, kit.path() + f), 0);
  }
}


// The kit's version records are read, and the arguments the program was
// started with judged against them, before anything changes: a record
// missing, empty, cut short or not a table is named, and arguments that
// disagree with the kit are shown beside the kit's values.
TEST_F(UpgradeTest, TheKitsRecordsAndTheArgumentsMustAgreeBeforeAnythingChanges) {
  const std::string stop = ";Instalacja przerwana!";
  const std::string disagree = std::string("Parametry uruchomienia nie zgadzają się z zestawem instalacyjnym:;"_852);
  struct Case {
    std::string what;
    // Works on the kit or on the start arguments, and only in the last case on the installation
    // itself.
    std::function<void(UpgradeTest&)> spoil;
    std::string text;
  };
  // A vector, since part of the cases are made in loops: each of the two records with each kind of
  // damage.
  std::vector<Case> cases;
  for (const char* record : {"wk.dbf", "wb.dbf"})
    for (roads::Damage d : roads::kDamages) {
      // The text follows the kind of damage. A missing file is told as absent from the kit, an
      // empty one as empty, and the remaining kinds share one text about a damaged table.
      const std::string named = std::string("Plik ") + record + " zestawu instalacyjnego";
      const std::string text = d == roads::Damage::Missing ? std::string("Zestaw instalacyjny nie zawiera pliku ") + record
                               : d == roads::Damage::Empty ? named + " jest pusty"
                                                           : named + std::string(" jest uszkodzony (nie jest tabelą albo jest niepełny)"_852);
      // The lambda runs long after the loops have ended, so the record's name and the damage are
      // captured by value.
      cases.push_back({std::string(record) + " " + roads::damageName(d),
                       [record, d](UpgradeTest& t) { roads::damage(t.kitFolder() + record, d); }, text + stop});
    }
  // The program's version is compared with wk.dbf alone, so this disagreement gives one line.
  cases.push_back({"another program version", [](UpgradeTest&) { rt::vars().wersja_p = "25.01.050"; },
                   disagree + "wersja programu: 25.01.050 w parametrach, 25.01.048 w pliku wk.dbf" + stop});
  // The database's version is held in both records, so one wrong argument gives two lines,
  // wk.dbf's first.
  cases.push_back({"another database version", [](UpgradeTest&) { rt::vars().wersja_b = "025.01.050"; },
                   disagree + "wersja bazy: 025.01.050 w parametrach, 025.01.048 w pliku wk.dbf;"
                              "wersja bazy: 025.01.050 w parametrach, 025.01.048 w pliku wb.dbf" + stop});
  // Here the argument agrees with wk.dbf and only wb.dbf differs, so just the second of those two
  // lines is left.
  cases.push_back({"a kit whose wb.dbf is of another database version",
                   [](UpgradeTest& t) {
                     sample::writeTable(t.kitFolder() + "wb.dbf",
                                        {{"ROK", 'C', 4, 0}, {"QOR", 'C', 9, 0}, {"BAZA", 'C', 10, 0}, {"OK", 'C', 1, 0}},
                                        {sample::Row{{{"rok", rt::Value(setup_testing::kTestYear)}, {"qor", rt::Value("25.01.048")},
                                                      {"baza", rt::Value("025.01.047")}, {"ok", rt::Value("T")}},
                                                     false}});
                   },
                   disagree + "wersja bazy: 025.01.048 w parametrach, 025.01.047 w pliku wb.dbf" + stop});
  // Last: an installation of the year typed, with the kit of another.
  cases.push_back({"another year",
                   [](UpgradeTest& t) {
                     // The typed year, the program and the database are all moved to 2092. Were
                     // the folders left at the test year, their own year checks could refuse first
                     // and the kit would never be reached. The case stands last because the loop
                     // puts back neither the folders nor the year.
                     rt::vars().roczek = "2092";
                     auto d = databaseAt("025.01.040");
                     d.rok = "2092";
                     auto p = programAt("25.01.020");
                     p.rok = "2092";
                     testing_support::removeTree(t.base);
                     testing_support::removeTree(t.program);
                     setup_testing::writeBase(t.base, d);
                     setup_testing::writeProgram(t.program, t.base, "", p);
                   },
                   disagree + "rok: 2092 w parametrach, " + setup_testing::kTestYear + " w pliku wk.dbf" + stop});
  setup_testing::writeBase(base, databaseAt("025.01.040"));
  setup_testing::writeProgram(program, base, "", programAt("25.01.020"));
  testing_support::TempDir pristine;
  for (const char* f : {"wk.dbf", "wb.dbf"}) ASSERT_TRUE(rt::fileCopy(kitFolder() + f, pristine.path() + f));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A refusal changes nothing: only what a case spoilt is put back.
    for (const char* f : {"wk.dbf", "wb.dbf"}) ASSERT_TRUE(rt::fileCopy(pristine.path() + f, kitFolder() + f));
    // The arguments live in shared variables that a case may have changed, so they are set to the
    // kit's own values before each one.
    rt::vars().wersja_p = "25.01.048";
    rt::vars().wersja_b = "025.01.048";
    c.spoil(*this);
    // Every change to a file or folder from here on is counted.
    testing_support::FaultyFiles watch;
    // Opened after the spoiling, so the changes the case made to the kit are not counted and no
    // reset is needed.
    rt::FileSystemScope watching(watch);
    User user;
    user.escOnBox(setup::detail::kKitRefusalTitle);
    EXPECT_FALSE(run(user, field852()));
    const setup_testing::Shown* box = user.shownTitled(setup::detail::kKitRefusalTitle);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->has(c.text)) << (box->texts.empty() ? "" : rt::oemToUtf8(box->texts[0]));
    EXPECT_EQ(gui::focusWindow(), field);
    EXPECT_EQ(watch.changes(), 0) << journalOf(watch);
    EXPECT_FALSE(recorded());
  }
  // The last case left the year at 2092 in the shared variables.
  rt::vars().roczek = setup_testing::kTestYear;
}

}  // namespace

namespace {

// An error text of the database step: shown titled "Błąd instalacji" over
// the open progress window, which closes after it; the screen stays, and
// nothing of the program, the registry or the archive is touched.
TEST_F(UpgradeTest, TheDatabaseStepsErrorTextIsShownAndTheScreenStays) {
  // A firm list that can be read but holds no firm. It passes the early checks, which refuse only
  // a missing or unreadable list, and is found empty by the database step itself; hence the error
  // box in place of a refusal.
  install(databaseAt("025.01.046", "T", {}));
  const std::string programRecord = bytes(program + "wersja.dbf");
  User user;
  bool progressOpenAtTheBox = false;
  atBox(user, "Błąd instalacji"_852, [&](bool progressOpen) { progressOpenAtTheBox = progressOpen; });
  EXPECT_FALSE(run(user, field852()));
  EXPECT_TRUE(showed(user, "Błąd instalacji"_852, "Baza danych nie zawiera żadnej firmy!"_852));
  EXPECT_TRUE(progressOpenAtTheBox);
  EXPECT_EQ(setup_testing::findIn(screen, gui::Kind::Dialog), nullptr);
  EXPECT_TRUE(screen->enabled());
  // The focus goes to the screen and not to the field, as it does after a refusal: the folder
  // typed was not at fault.
  EXPECT_EQ(gui::focusWindow(), screen);
  EXPECT_EQ(bytes(program + "wersja.dbf"), programRecord);
  EXPECT_FALSE(rt::fileExists(base + "install\\25.01.048.zip"));
  EXPECT_FALSE(recorded());
}

// Every firm upgraded, and then the shared indexes or the database's record
// fail: the box says which, not that firms were left.
TEST_F(UpgradeTest, AFailedSharedIndexOrStampIsToldAsWhatFailed) {
  struct Case {
    std::string what;
    // Null for the stamp, whose failure is not laid in the files beforehand but comes from the
    // file watch during the run.
    std::function<void()> spoil;
    std::string title, text;
  } cases[] = {
      {"shared index", [this] { ASSERT_EQ(rt::fileErase(base + "public\\crm_msg.dbf"), 0); }, std::string("Ostrzeżenie!"_852),
       std::string("Nie udało się utworzyć indeksów tabel wspólnych.;Zobacz raport z instalacji"_852)},
      {"stamp", nullptr, std::string("Błąd instalacji"_852),
       std::string("Nie udało się zapisać wersji bazy danych w pliku \"wersja.dbf\".;Uruchom instalację jeszcze raz!"_852)},
  };
  for (const Case& c : cases) {
    // The registry record of the previous case is removed along with the folders, so each case
    // starts as on a fresh workstation.
    removeRecord();
    testing_support::removeTree(base);
    testing_support::removeTree(program);
    install(databaseAt("025.01.046", "T", {"025.01.046"}));
    if (c.spoil) c.spoil();
    // The stamp is written through the driver's copy of the kit's record.
    const std::string work = rt::lower(program + "temp\\wb.dbf");
    testing_support::WatchedFiles files([&](testing_support::WatchedFiles::Call call, std::string_view path) {
      // True lets the call through, false makes it fail. With a spoil function everything passes.
      // For the stamp every call on temp\wb.dbf fails except erasing it, so the copy can still be
      // cleaned away. Paths are compared in lower case, as Windows ignores case in names.
      return c.spoil || call == testing_support::WatchedFiles::kErase || rt::lower(std::string(path)) != work;
    });
    User user;
    user.pressOnBox(c.title, "Zamknij to okno");
    {
      // The inner block ends the scope before the checks below, which then read the files without
      // the fault.
      rt::FileSystemScope scope(files);
      run(user, field852());
    }
    EXPECT_TRUE(showed(user, c.title, c.text)) << c.what;
    EXPECT_EQ(user.shownTitled("Powodzenie!"), nullptr) << c.what;
    // Although every firm was upgraded, the database must stay marked as unfinished, so the next
    // run makes good what failed.
    EXPECT_EQ(versionField(base + "wersja.dbf", "ok"), "N") << c.what;
  }
}

// The disk test that fails: in the database folder the run stops before the
// database step, in the program folder after it, with the database upgraded
// and the program folder untouched.
TEST_F(UpgradeTest, AFailedDiskTestStopsTheRunWhereItStands) {
  struct Case {
    std::string what;
    bool inDatabase;
    std::string text;
  } cases[] = {
      {"database folder", true, std::string("Na dysku sieciowym nie można przeprowadzić wszystkich operacji;"_852)},
      {"program folder", false, std::string("Na dysku lokalnym nie można przeprowadzić wszystkich operacji;"_852)},
  };
  for (const Case& c : cases) {
    testing_support::removeTree(base);
    testing_support::removeTree(program);
    install(databaseAt("025.01.046", "T", {"025.01.046"}));
    const std::string programRecord = bytes(program + "wersja.dbf");
    // The disk test works in a folder of its own below the one it tests, so failing the creation
    // of files there breaks that test and leaves the rest of the run alone.
    const std::string scratch = rt::lower((c.inDatabase ? base : program) + "Test\\");
    testing_support::WatchedFiles files([&](testing_support::WatchedFiles::Call call, std::string_view path) {
      // rfind from position 0 succeeds only when the path begins with the scratch folder. Other
      // kinds of call, and files created elsewhere, pass.
      return !(call == testing_support::WatchedFiles::kCreate && rt::lower(std::string(path)).rfind(scratch, 0) == 0);
    });
    User user;
    user.pressOnBox("Błąd nr (3)"_852, "Zamknij to okno");
    {
      rt::FileSystemScope scope(files);
      EXPECT_FALSE(run(user, field852())) << c.what;
    }
    const setup_testing::Shown* box = user.shownTitled("Błąd nr (3)"_852);
    ASSERT_NE(box, nullptr) << c.what;
    ASSERT_FALSE(box->texts.empty());
    // Only the beginning is compared, as it already tells the network disk from the local one; the
    // text goes on after it.
    EXPECT_EQ(box->texts[0].rfind(c.text, 0), 0u) << c.what << ": " << rt::oemToUtf8(box->texts[0]);
    // The version shows where the run stood: still 025.01.046 when the test in the database folder
    // failed, the newest when it was the program folder's turn.
    EXPECT_EQ(versionField(base + "wersja.dbf", "baza"), c.inDatabase ? std::string("025.01.046") : sample::kNewestVersion) << c.what;
    EXPECT_EQ(bytes(program + "wersja.dbf"), programRecord) << c.what;
    EXPECT_EQ(setup_testing::findIn(screen, gui::Kind::Dialog), nullptr) << c.what;
    // Stopped before the database step, the user is back in the field; stopped after it, the focus
    // is on the screen. The cast gives both branches one pointer type.
    EXPECT_EQ(gui::focusWindow(), c.inDatabase ? static_cast<gui::Window*>(field) : screen) << c.what;
    EXPECT_FALSE(recorded()) << c.what;
  }
}

// "00": the registry, the program files, the archive; "01": the archive, the
// program files, the registry. Told by what is there when the installer's
// first tool arrives and when the archive is begun.
TEST_F(UpgradeTest, TheTwoRoadsInstallInTheirOwnOrder) {
  struct Case {
    std::string what;
    bool partly;
    // What must already be there at two moments, when the program files start and when the archive
    // starts. For "00" the registry is there and the archive is not when the files begin; for "01"
    // it is the other way round.
    bool registryAtFiles, archiveAtFiles, registryAtArchive, filesAtArchive;
  } cases[] = {
      {"00", false, true, false, true, true},
      {"01", true, false, true, false, false},
  };
  for (const Case& c : cases) {
    removeRecord();
    testing_support::removeTree(base);
    testing_support::removeTree(program);
    engine_testing::RecordingSteps steps;
    // The one firm is not given this table, so it fails and the run takes the "01" road.
    if (c.partly) engine_testing::stepLog().needsTable = "kasa.dbf";
    install(databaseAt("025.01.046", "T", {"025.01.046"}));
    // Empty until the moment is seen, and filled only once, so later files do not overwrite what
    // was true at the first.
    std::optional<std::pair<bool, bool>> atFiles, atArchive;
    // A tool comes into the program folder by a rename onto its final name, so that rename marks
    // the beginning of the program files.
    const std::string firstTool = rt::lower(program + "7z.exe"), archiveFolder = rt::lower(base + "install\\");
    testing_support::WatchedFiles files([&](testing_support::WatchedFiles::Call call, std::string_view path) {
      const std::string p = rt::lower(std::string(path));
      if (!atFiles && call == testing_support::WatchedFiles::kRename && p == firstTool)
        atFiles = {recorded(), rt::fileExists(base + "install\\25.01.048.zip")};
      // The first file created below the install folder marks the beginning of the archive.
      // Whether qor.exe is already the kit's tells if the program files were done by then.
      if (!atArchive && call == testing_support::WatchedFiles::kCreate && p.rfind(archiveFolder, 0) == 0)
        atArchive = {recorded(), bytes(program + "qor.exe") == bytes(kit.path() + "qor.exe")};
      // Nothing is made to fail here; the watch only observes.
      return true;
    });
    User user;
    user.pressOnBox(c.partly ? "Ostrzeżenie!"_852 : "Powodzenie!", "Zamknij to okno");
    {
      rt::FileSystemScope scope(files);
      EXPECT_TRUE(run(user, field852())) << c.what;
    }
    // If either moment never came, the values below do not exist, so the test stops here.
    ASSERT_TRUE(atFiles && atArchive) << c.what;
    EXPECT_EQ(atFiles->first, c.registryAtFiles) << c.what;
    EXPECT_EQ(atFiles->second, c.archiveAtFiles) << c.what;
    EXPECT_EQ(atArchive->first, c.registryAtArchive) << c.what;
    EXPECT_EQ(atArchive->second, c.filesAtArchive) << c.what;
    EXPECT_TRUE(recorded()) << c.what;
  }
}

// What did not arrive turns the closing box into "Instalacja niepełna"; the
// run still ends. A file of the kit that the folder is left without leaves
// the folder uncertified, so the next run installs again; a part of the
// installation record (the desktop's link, its folder gone) leaves it
// certified. A single file the kit lacks where the folder keeps its old
// copy is no shortfall: the success box names it, and the folder is certified.
TEST_F(UpgradeTest, WhatDidNotArriveIsToldInPlaceOfSuccess) {
  struct Case {
    std::string what;
    std::function<void()> spoil;
    std::string title;  // the closing box
    // A leading "@" stands for the program folder, put in when the case runs.
    std::string named;  // in its text
    // Certified means that the folder's wersja.dbf equals the kit's wk.dbf, by which the next run
    // takes the folder as up to date.
    bool certified;
  } cases[] = {
      {"a registry part", [this] { rt::vars().cPulpit = work.path() + "nie ma pulpitu\\"; },
       std::string("Instalacja niepełna"_852), std::string("skrót na pulpicie"_852), true},
      {"a kit's file the folder is left without", [this] { ASSERT_EQ(rt::fileErase(kit.path() + "openssl.exe"), 0); },
       std::string("Instalacja niepełna"_852), "@openssl.exe", false},
      {"a kit's file the folder keeps", [this] { ASSERT_EQ(rt::fileErase(kit.path() + "msxsl.exe"), 0); }, "Powodzenie!",
       "@msxsl.exe", true},
  };
  // The kit's files the cases take away, put back before each.
  std::vector<std::pair<std::string, std::string>> kitFiles;
  // The bytes are read before any case has run, while the kit is still whole.
  for (const char* f : {"openssl.exe", "msxsl.exe"}) kitFiles.emplace_back(kit.path() + f, bytes(kit.path() + f));
  for (const Case& c : cases) {
    for (const auto& [path, content] : kitFiles) ASSERT_TRUE(rt::writeWholeFile(path, content));
    testing_support::removeTree(base);
    testing_support::removeTree(program);
    removeRecord();
    // The first case points the desktop at a folder that does not exist; the others need the real
    // one, or they would lack the link as well.
    rt::vars().cPulpit = desktop.path();
    install(databaseAt(sample::kNewestVersion));
    // Read before the run, to show afterwards that the folder's old copy was kept and neither
    // deleted nor emptied.
    const std::string oldCopy = bytes(program + "msxsl.exe");
    c.spoil();
    const std::string named = c.named.starts_with("@") ? field852() + c.named.substr(1) : c.named;
    User user;
    user.pressOnBox(c.title, "Zamknij to okno");
    EXPECT_TRUE(run(user, field852())) << c.what;
    // The two closing boxes exclude each other, so besides finding the right one the test makes
    // sure the other never came up.
    const std::string other = c.title == "Powodzenie!" ? std::string("Instalacja niepełna"_852) : "Powodzenie!";
    EXPECT_EQ(user.shownTitled(other), nullptr) << c.what;
    const setup_testing::Shown* box = user.shownTitled(c.title);
    ASSERT_NE(box, nullptr) << c.what;
    ASSERT_FALSE(box->texts.empty());
    EXPECT_NE(box->texts[0].find(named), std::string::npos) << rt::oemToUtf8(box->texts[0]);
    EXPECT_EQ(bytes(program + "wersja.dbf") == bytes(kit.path() + "wk.dbf"), c.certified) << c.what;
    if (c.named == "@msxsl.exe") {
      EXPECT_EQ(bytes(program + "msxsl.exe"), oldCopy) << c.what;
    }
    // Even with the link missing, the rest of the installation record is written.
    EXPECT_TRUE(recorded()) << c.what;
  }
}

}  // namespace
