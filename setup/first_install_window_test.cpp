// The first installation on generated kits and databases: every refusal
// with its box and focus, a new database, an existing one at the kit's
// version finished or not, one of the year after with the folder of the
// kit's year chosen, and the mended refusals.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <optional>

#include "engine/program_folder.h"
#include "engine/steps_testing.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "setup/setup.h"
#include "setup/procedures_testing.h"
#include "dialogs/dialogs.h"
#include "platform/rt/osfile.h"
#include "testsupport/file_faults.h"
#include "testsupport/roads/damaged_tables.h"
#include "testsupport/roads/observe.h"
#include "storage/tables_testing.h"

using namespace rt::literals;
using setup_testing::User;

namespace {

// Drives setup::INSTALUJ_PIERWSZA as a user would: a screen with two folder fields, a User holding
// the queued answers to the boxes, and a generated kit. A test lays out the program and database
// folders, queues its answers, calls run(), and then judges the returned koniec and focus, the
// boxes shown and what is left on disk. The tests that loop over cases use the same two folders
// and the same kit in every round, so a round begins by clearing or restoring what the one before
// left. Field texts are OEM while file paths are ANSI, which is why conversions appear wherever a
// path meets a field or a box.
class FirstInstallTest : public setup_testing::ProcedureTest {
 protected:
  // Only names the two folders and makes neither. Tests that need them empty make them first, and
  // others rely on their absence to see whether the run asks for them or creates them.
  void SetUp() override {
    ProcedureTest::SetUp();
    // A blank and Polish letters in both names send every path through the OEM and ANSI
    // conversions; a conversion left out would miss the folder.
    program = work.path() + rt::oemToAnsi("Qor Księgi\\"_852);
    base = work.path() + rt::oemToAnsi("Dane Łódź\\"_852);
  }
  // The two field pointers are there to be compared with focus by identity, since a test has no
  // other way to tell which field got it.
  struct Outcome {
    bool koniec = false;
    gui::Window* focus = nullptr;
    gui::Entry* programField = nullptr;
    gui::Entry* baseField = nullptr;
  };
  // The texts go into the fields as given, blanks included, and must already be OEM. The overload
  // below passes the fixture's two folders converted.
  Outcome run(User& user, const std::string& programText, const std::string& baseText) {
    std::vector<gui::Entry*> f = screenWithFields({programText, baseText});
    Outcome o;
    o.programField = f[0];
    o.baseField = f[1];
    // A disabled window takes no focus, so starting disabled makes the focus checks also prove
    // that the exit enables the dialog before setting the focus.
    screen->disable();
    setup::INSTALUJ_PIERWSZA(screen, f[0], f[1], o.koniec);
    // Read straight after the call, before anything else touches the screen, so that it is the
    // procedure's own choice of focus.
    o.focus = gui::focusWindow();
    screen->enable();
    // An answer still queued means that an expected box never came. EXPECT is used because an
    // ASSERT needs a function returning void.
    EXPECT_TRUE(user.done()) << user.waitingFor();
    return o;
  }
  Outcome run(User& user) { return run(user, rt::ansiToOem(program), rt::ansiToOem(base)); }
  // Every file below the folder with its bytes.
  static std::map<std::string, std::string> tree(const std::string& folder) {
    std::map<std::string, std::string> out;
    // Keys are paths relative to the folder, so trees taken at two moments compare with a plain
    // ==.
    for (const std::string& f : roads::treeFiles(folder)) out[f] = roads::bytesOf(folder + f);
    return out;
  }
  // The value in the first row of the column with this name, case ignored. A missing column gives
  // "?", which fails a comparison with a readable text, while a table without rows throws from
  // at(0).
  static std::string field(const std::string& dbf, const std::string& name) {
    db::Structure s = storage_testing::structureOf(dbf);
    std::vector<storage_testing::Row> rows = storage_testing::rowsOf(dbf);
    for (std::size_t i = 0; i < s.size(); ++i)
      if (rt::upper(s[i].name) == rt::upper(name)) return rows.at(0).values.at(i).text();
    return "?";
  }
  // Every field of the first record, as text.
  static std::vector<std::string> record(const std::string& dbf) {
    std::vector<std::string> out;
    for (const rt::Value& v : storage_testing::rowsOf(dbf).at(0).values) out.push_back(rt::textForm(v));
    return out;
  }
  // Checks a finished program folder. The year is a parameter because the run writes the
  // database's year over the kit's in wersja.dbf, and the two differ when the database is a year
  // ahead.
  void expectProgramInstalled(const std::string& year) {
    for (std::string_view f : engine::programSubfolders())
      EXPECT_TRUE(rt::folderExists(program + std::string(f))) << f;
    // The kit keeps this form in w001; the fill puts it under dek, so this checks the renamed
    // target folder.
    EXPECT_EQ(bytes(program + "dek\\pit37.xml"), "<pit/>");
    EXPECT_EQ(bytes(program + "qor.exe"), bytes(kit.path() + "qor.exe"));
    EXPECT_EQ(bytes(program + "natlib.dll"), bytes(kit.path() + "natlib.dll"));
    EXPECT_FALSE(rt::fileExists(program + "DllOk.txt"));
    EXPECT_EQ(field(program + "wersja.dbf", "qor"), "25.01.048");
    EXPECT_EQ(field(program + "wersja.dbf", "rok"), year);
    EXPECT_EQ(storage_testing::rowsOf(program + "baza.dbf").size(), 1u);
    // The path is stored in OEM, as the field text was, so the ANSI path must be converted before
    // comparing.
    EXPECT_EQ(field(program + "baza.dbf", "path"), rt::ansiToOem(base));
    // This width is the reason for the refusal of longer database folders: a path of 61 characters
    // would lose its last one here.
    EXPECT_EQ(storage_testing::structureOf(program + "baza.dbf").at(0).len, 60);
    // The disk test works in a folder Test under each of the two folders and must leave nothing of
    // it behind.
    EXPECT_FALSE(rt::fileExists(program + "Test"));
    EXPECT_FALSE(rt::fileExists(base + "Test"));
  }

 public:
  // Public because the prepare and spoil lambdas reach these through a FirstInstallTest reference,
  // and code inside a TEST_F class may not use protected members through a reference to its base.
  std::string program, base;
  std::string kitFolder() const { return kit.path(); }
};

// Every round starts from two fresh empty folders, lets one case spoil them or the field texts,
// and expects the same end: the right box, the right focus, no registry record and the database
// folder byte for byte as prepared.
TEST_F(FirstInstallTest, EveryRefusalShowsItsBoxAndLeavesTheFocusWhereItBelongs) {
  const std::string P = "P", B = "B", D = "D";  // focus: program field, database field, dialog
  struct Case {
    std::string what;
    std::function<void(FirstInstallTest&)> prepare;
    std::string programText, baseText;  // "@" : the test's folder
    std::string title, text, focus;
    std::string answer = {};  // for a question: the button pressed ("" : a box closed by Esc)
  } cases[] = {
      {"empty program field", nullptr, "  ", "@", "Katalog Programu",
       std::string("Katalog do instalacji Programu jest pusty!"_852), P},
      {"empty database field", nullptr, "@", "", "Katalog bazy danych",
       std::string("Katalog do instalacji Bazy Danych jest pusty!"_852), B},
      {"program folder a drive root", nullptr, "C:\\", "@", "Katalog Programu",
       std::string("Katalog do instalacji Programu nie może być;głównym katalogiem dysku!"_852), P},
      {"database folder in WINDOWS", nullptr, "@", "C:\\windows\\dane\\", "Katalog Bazy",
       std::string("Katalog do instalacji Bazy danych nie powinien zawierać słowa \"WINDOWS\"!"_852), B},
      {"the same folder twice",
       nullptr, "@", "@same", std::string("Błędne katalogi"_852),
       std::string("Katalogi do instalacji Bazy Danych;i programu muszą być rózne!"_852), B},
      {"program folder missing, not made",
       [](FirstInstallTest& t) { testing_support::removeTree(t.program); }, "@", "@", "Brak Katalogu",
       "Katalog dla Programu nie istnieje!", P, std::string("Rezygnuję"_852)},
      {"database folder missing, not made",
       [](FirstInstallTest& t) { testing_support::removeTree(t.base); }, "@", "@", "Brak Katalogu",
       "Katalog dla Bazy Danych nie istnieje!", B, std::string("Rezygnuję"_852)},
      {"program folder that cannot be made", nullptr, "@blocked", "@", std::string("Błędna nazwa"_852),
       "@blockedText", P, std::string("Założyć"_852)},
      {"program folder with a hidden file",
       [](FirstInstallTest& t) {
         // A hidden file must count as content: the folder listing asks for hidden and system
         // entries, and without that the run would install over this file.
         rt::writeWholeFile(t.program + "ukryty.ini", "x");
         SetFileAttributesW(rt::ansiToWide(t.program + "ukryty.ini").c_str(), FILE_ATTRIBUTE_HIDDEN);
       },
       "@", "@", std::string("Błąd katalogu"_852), std::string("Katalog w którym zostanie zainstalowany Program;musi być pusty!"_852), P},
      {"program folder with an empty folder", [](FirstInstallTest& t) { rt::makeFolder(t.program + "stary"); }, "@", "@",
       std::string("Błąd katalogu"_852), std::string("Katalog w którym zostanie zainstalowany Program;musi być pusty!"_852), P},
      {"database folder neither empty nor a database",
       [](FirstInstallTest& t) {
         // Three of the four marker files are present and str\ks_dok.dbf is not, so the folder is
         // neither empty nor a database. Their content does not matter, as only existence is
         // checked at that point.
         for (const char* f : {"wersja.dbf", "install.dbf", "semafor.dbf"}) rt::writeWholeFile(t.base + f, "x");
       },
       "@", "@", std::string("Błąd katalogu"_852),
       std::string("Katalog w którym zostanie zainstalowana Baza danych;musi być pusty!"_852), P},
      {"database record unreadable",
       [](FirstInstallTest& t) {
         // A complete database is written first so that the marker checks pass; only then is the
         // version record spoiled, and the refusal comes from reading it.
         setup_testing::writeBase(t.base, databaseAt(sample::kNewestVersion));
         rt::writeWholeFile(t.base + "wersja.dbf", "zepsuty");
       },
       "@", "@", std::string("Błąd pliku!"_852), std::string("Nie mogę otworzyć pliku *wersja.dbf* Instalacja przerwana!"_852), B},
      {"database two years ahead",
       [](FirstInstallTest& t) {
         // The kit's year is 2093, so the one later year accepted is 2094. 2095 is refused
         // outright, without the question about a folder of the kit's year.
         auto d = databaseAt(sample::kNewestVersion);
         d.rok = "2095";
         setup_testing::writeBase(t.base, d);
       },
       "@", "@", std::string("Błąd"_852), std::string("Instalacja programu do bazy na rok 2095;jest niemożliwa!"_852), B},
      {"database of the year before",
       [](FirstInstallTest& t) {
         // A year behind is refused like two years ahead: 2092 is neither the kit's 2093 nor the
         // year after it.
         auto d = databaseAt(sample::kNewestVersion);
         d.rok = "2092";
         setup_testing::writeBase(t.base, d);
       },
       "@", "@", std::string("Błąd"_852), std::string("Instalacja programu do bazy na rok 2092;jest niemożliwa!"_852), B},
      {"database newer than the kit",
       [](FirstInstallTest& t) {
         // The two fields are set apart because the message uses both: baza in the brackets as the
         // existing version, qor as the program version required.
         auto d = databaseAt("025.01.049");
         d.qor = "25.01.049";
         setup_testing::writeBase(t.base, d);
       },
       "@", "@", std::string("Błąd instalacji"_852),
       std::string("Istniejąca wersja bazy danych (025.01.049) wymaga przynajmniej wersji 25.01.049 programu WinQor.; Zainstaluj wyższą wersję programu"_852),
       D},
      {"database folder longer than baza.dbf holds", nullptr, "@", "@long", "Katalog bazy danych",
       std::string("Nazwa katalogu Bazy Danych jest za długa;(może mieć najwyżej 60 znaków)!"_852), B},
      // The firm list of a database the run would upgrade, judged before the upgrade's first change.
      {"firm list not a table",
       [](FirstInstallTest& t) {
         // The database has to be older than the kit: one at the kit's version and finished
         // returns before its firm list is looked at.
         setup_testing::writeBase(t.base, databaseAt("025.01.040"));
         roads::damage(t.base + "install.dbf", roads::Damage::NotATable);
       },
       "@", "@", std::string("Błąd instalacji"_852),
       std::string("Baza danych nie zawiera żadnej firmy,;lub uszkodzony plik \"install.dbf\""_852), B},
      {"a database without str\\klient.fpt",
       [](FirstInstallTest& t) {
         // All four markers stay in place, so this reaches the separate check for str\klient.fpt,
         // which has its own text and puts the focus on the database field.
         setup_testing::writeBase(t.base, databaseAt(sample::kNewestVersion));
         rt::fileErase(t.base + "str\\klient.fpt");
       },
       "@", "@", std::string("Błąd katalogu"_852),
       std::string("Katalog Bazy Danych zawiera niepełną bazę danych (brak pliku str\\klient.fpt).;Wskaż pusty katalog lub katalog z kompletną bazą danych."_852),
       B},
  };
  // A plain file standing where a parent folder is needed: "plik\prog\" cannot be created, even
  // after the user agrees to it.
  const std::string blockedFile = work.path() + "plik";
  ASSERT_TRUE(rt::writeWholeFile(blockedFile, "x"));
  // 70 letters and a backslash exceed 60 characters on their own, however short the work folder's
  // path is.
  const std::string longBase = work.path() + std::string(70, 'd') + "\\";
  for (const Case& c : cases) {
    testing_support::removeTree(program);
    testing_support::removeTree(base);
    rt::makeFolder(program.substr(0, program.size() - 1));
    rt::makeFolder(base.substr(0, base.size() - 1));
    if (c.prepare) c.prepare(*this);
    // Taken after prepare, so the damage a case does on purpose belongs to the expected state.
    const std::map<std::string, std::string> baseBefore = tree(base);
    // Turns the table's marks into field texts. "@same" is the program folder in capitals, without
    // its final backslash and with blanks around it: the run must still see that both fields name
    // one folder.
    auto text852 = [&](const std::string& t, const std::string& folder) {
      if (t == "@") return rt::ansiToOem(folder);
      if (t == "@same") return " " + rt::upper(rt::ansiToOem(program)).substr(0, program.size() - 1) + "  ";
      if (t == "@blocked") return rt::ansiToOem(blockedFile) + "\\prog\\";
      if (t == "@long") return rt::ansiToOem(longBase);
      return t;
    };
    const std::string programText = text852(c.programText, program), baseText = text852(c.baseText, base);
    std::string text = c.text;
    // The box ends with the field's text as typed, known only once the mark is resolved, so the
    // expected text is put together here.
    if (text == "@blockedText") text = std::string("Nie jest możliwe założenie katalogu dla Programu;"_852) + programText;
    User user;
    // Three ways through the boxes: no answer means the refusal is closed by Esc; agreeing to make
    // the folder answers that question first and then closes the refusal that follows; any other
    // answer is pressed on the titled box itself.
    if (c.answer.empty()) {
      user.escOnBox(c.title);
    } else if (c.answer == "Założyć"_852) {
      user.pressOnBox("Brak Katalogu", c.answer);
      user.escOnBox(c.title);
    } else {
      user.pressOnBox(c.title, c.answer);
    }
    const Outcome o = run(user, programText, baseText);
    EXPECT_FALSE(o.koniec) << c.what;
    // Searched by text and not by title, because several refusals share a title such as "Błąd
    // katalogu".
    const setup_testing::Shown* box = nullptr;
    for (const setup_testing::Shown& s : user.shown)
      if (s.has(text)) box = &s;
    EXPECT_NE(box, nullptr) << c.what;

    // The casts give all three branches one pointer type, which the conditional operator needs.
    gui::Window* want = c.focus == P ? static_cast<gui::Window*>(o.programField)
                        : c.focus == B ? static_cast<gui::Window*>(o.baseField)
                                       : static_cast<gui::Window*>(screen);
    EXPECT_EQ(o.focus, want) << c.what;
    EXPECT_FALSE(rt::fileExists(program + "wersja.dbf")) << c.what;
    EXPECT_FALSE(rt::fileExists(program + "txt")) << c.what;
    EXPECT_FALSE(rt::fileExists(base + "install")) << c.what;
    EXPECT_FALSE(recorded()) << c.what;
    // Also holds for the damaged firm list: the refusal has to come before the upgrade changes its
    // first file.
    EXPECT_TRUE(tree(base) == baseBefore) << c.what;
  }
  // The length is judged before the folders are looked for, so the long folder was neither asked
  // about nor made.
  EXPECT_FALSE(rt::fileExists(longBase));
}

TEST_F(FirstInstallTest, AnEmptyDatabaseFolderGetsANewDatabaseThenTheProgram) {
  // Both folders made on the user's word.
  User user;
  // The same question comes twice, for the program folder and then for the database folder, so two
  // equal answers are queued.
  user.pressOnBox("Brak Katalogu", "Założyć"_852);
  user.pressOnBox("Brak Katalogu", "Założyć"_852);
  user.pressOnBox("Koniec instalacji", "Zamknij to okno");
  const Outcome o = run(user);
  EXPECT_TRUE(o.koniec);
  EXPECT_EQ(o.focus, screen);
  ASSERT_NE(user.shownTitled("Koniec instalacji"), nullptr);
  EXPECT_TRUE(user.shownTitled("Koniec instalacji")->has("Instalacja programu zakończyła się powodzeniem."_852));
  for (const char* f : {"install", "public", "str", "str\\xml", "str\\zest"}) EXPECT_TRUE(rt::folderExists(base + f)) << f;
  // The kit's wb.dbf arrives under the name wersja.dbf. It is copied last, since its presence is
  // part of what marks the folder as a database.
  EXPECT_EQ(bytes(base + "wersja.dbf"), bytes(kit.path() + "wb.dbf"));
  // The file comes from the kit's str folder but belongs in the database's root, where the marker
  // check looks for it.
  EXPECT_EQ(bytes(base + "semafor.dbf"), bytes(kit.path() + "str\\semafor.dbf"));
  EXPECT_EQ(bytes(base + "str\\klient.fpt"), bytes(kit.path() + "str\\klient.fpt"));
  EXPECT_EQ(bytes(base + "public\\firmy.dbf"), bytes(kit.path() + "public\\firmy.dbf"));
  EXPECT_FALSE(rt::fileExists(base + "install.dbf"));
  // A new database is packed at the end of its making; the archive bears the program version as
  // its name.
  EXPECT_EQ(setup::ZIPMETRYKA(base + "install\\25.01.048.zip"), "QORTarvolex-NB");
  expectProgramInstalled(setup_testing::kTestYear);
  EXPECT_TRUE(recorded());
  EXPECT_TRUE(rt::fileExists(desktop.path() + "Qor " + setup_testing::kTestYear + ".lnk"));
}

TEST_F(FirstInstallTest, AnExistingDatabaseAtTheKitsVersion) {
  for (const std::string ok : {"T", "N"}) {
    engine_testing::RecordingSteps steps;
    testing_support::removeTree(program);
    testing_support::removeTree(base);
    // The registry record lies outside the folders removed above, so it would survive into the
    // second round.
    removeRecord();
    rt::makeFolder(program.substr(0, program.size() - 1));
    // The main record is at the kit's version while firma1 stays at 025.01.046; the firm's version
    // afterwards shows whether the upgrade ran at all.
    setup_testing::writeBase(base, databaseAt(sample::kNewestVersion, ok, {"025.01.046"}));
    User user;
    user.pressOnBox("Koniec instalacji", "Zamknij to okno");
    const Outcome o = run(user);
    EXPECT_TRUE(o.koniec) << ok;
    // "T": nothing to upgrade and no archive; "N": upgraded, with the archive.
    EXPECT_EQ(rt::fileExists(base + "install\\25.01.048.zip"), ok == "N") << ok;
    // With "T" the run returns before touching the firms, so the old 025.01.046 stays; with "N"
    // the unfinished upgrade is taken up again and raises it.
    EXPECT_EQ(field(base + "firma1\\wersja.dbf", "baza"), ok == "N" ? sample::kNewestVersion : std::string("025.01.046")) << ok;
    EXPECT_EQ(field(base + "wersja.dbf", "ok"), "T") << ok;
    expectProgramInstalled(setup_testing::kTestYear);
  }
}

// The database is of 2094 and the kit of 2093. The run asks for confirmation, then repeats the
// folder choice until it gets a program of 2093.
TEST_F(FirstInstallTest, ADatabaseOfTheYearAfterTakesTheSettingsOfTheKitsYear) {
  const std::string next = "2094";
  auto d = databaseAt(sample::kNewestVersion);
  d.rok = next;
  setup_testing::writeBase(base, d);
  rt::makeFolder(program.substr(0, program.size() - 1));
  // Three folders to choose: no QOR, a QOR of another year, the right one.
  const std::string none = work.path() + "pusty\\", other = work.path() + "qor2092\\", right = work.path() + "qor2093\\";
  const std::string damaged = work.path() + "zepsuty\\";
  rt::makeFolder(none.substr(0, none.size() - 1));
  // A folder with qor.exe whose wersja.dbf does not open: as one without QOR of the kit's year.
  rt::makeFolder(damaged.substr(0, damaged.size() - 1));
  // With both files present the folder passes the first check and fails only when its record is
  // read, so it gets the message that names the year.
  rt::writeWholeFile(damaged + "qor.exe", "program");
  rt::writeWholeFile(damaged + "wersja.dbf", "zepsuty");
  setup_testing::writeProgram(other, base, "", [] { auto s = programAt("25.01.040"); s.rok = "2092"; return s; }());
  // Older than the kit but of its year, and accepted. "Stacja B" gives it settings of its own to
  // be recognised by.
  setup_testing::writeProgram(right, base, "Stacja B", programAt("25.01.040"));
  User user;
  user.pressOnBox("Uwaga!", "Potwierdzam");
  // Answers one folder dialog by typing the path in OEM and pressing Enter; the run converts the
  // choice back to ANSI before looking into it.
  auto choose = [&](const std::string& folder) {
    user.onBox("Wybierz katalog", [folder](gui::Dialog* d) {
      gui::Entry* path = static_cast<gui::Entry*>(setup_testing::findIn(d, gui::Kind::Entry));
      path->setText(rt::ansiToOem(folder));
      setup_testing::keyTo(path, gui::kKeyEnter);
    });
  };
  choose(none);
  user.pressOnBox("błąd!"_852, "Wybieram dalej");
  choose(other);
  user.pressOnBox("błąd!"_852, "Wybieram dalej");
  choose(damaged);
  user.pressOnBox("błąd!"_852, "Wybieram dalej");
  choose(right);
  user.pressOnBox("Koniec instalacji", "Zamknij to okno");
  const Outcome o = run(user);
  EXPECT_TRUE(o.koniec);
  std::vector<std::string> questions;
  for (const setup_testing::Shown& s : user.shown)
    if (s.title == "Uwaga!" || s.title == "błąd!"_852) questions.push_back(s.texts.empty() ? "" : s.texts[0]);
  // The order matters: one confirmation, then a refusal for each wrong folder. The folder without
  // a program gets the general text, and the 2092 one and the damaged one get the text with the
  // year.
  EXPECT_EQ(questions,
            (std::vector<std::string>{
                std::string("Instalujesz program na rok 2094. Potwierdź!;Jeżeli potwierdzisz musisz wskazać katalog z programem na rok 2093!"_852),
                std::string("Wskazany katolog nie zawiera programu QOR!;Czy chcesz wybrać inny katalog?"_852),
                std::string("Wskazany katolog nie zawiera programu QOR na rok 2093!;Czy chcesz wybrać inny katalog?"_852),
                std::string("Wskazany katolog nie zawiera programu QOR na rok 2093!;Czy chcesz wybrać inny katalog?"_852)}));
  // wersja.dbf must carry the database's 2094, not the 2093 the kit's record came with.
  expectProgramInstalled(next);
  // The chosen folder's settings are copied ahead of the rest of the fill and must still be there,
  // byte for byte, at the end.
  EXPECT_EQ(bytes(program + "setings\\ns.cfg"), bytes(right + "setings\\ns.cfg"));
  EXPECT_EQ(bytes(program + "setings\\station.dbf"), bytes(right + "setings\\station.dbf"));
  winsvc::REGKEY key("HKEY_CURRENT_USER\\Software\\Tarvolex\\Qor\\" + next);
  EXPECT_TRUE(key.Status());
  EXPECT_EQ(key.GetValue("Rok").text(), next);
  // These keys are made under 2094 in the current user's registry and would outlive the test's
  // folders, so they are deleted here.
  winsvc::REGKEY qor("HKEY_CURRENT_USER\\Software\\Tarvolex\\Qor");
  qor.DelKey(next);
  winsvc::REGKEY un("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
  un.DelKey("QOR" + next);
}

// An upgrade of the chosen database that leaves firms or its shared indexes
// failed: the box says which, and no program file is copied.
TEST_F(FirstInstallTest, AnUpgradeLeftUnfinishedCopiesNoProgramFile) {
  struct Case {
    std::string what;
    std::function<void()> spoil;
    std::string text;
  } cases[] = {
      {"firms", [] { engine_testing::stepLog().needsTable = "kasa.dbf"; },
       std::string("Część firm nie została zainstalowana.;Zobacz raport z instalacji"_852)},
      {"shared indexes", [this] { ASSERT_EQ(rt::fileErase(base + "public\\crm_msg.dbf"), 0); },
       std::string("Nie udało się utworzyć indeksów tabel wspólnych.;Zobacz raport z instalacji"_852)},
  };
  for (const Case& c : cases) {
    testing_support::removeTree(base);
    testing_support::removeTree(program);
    engine_testing::RecordingSteps steps;
    // Older than the kit, so the upgrade runs although the record says it is finished.
    setup_testing::writeBase(base, databaseAt("025.01.046", "T", {"025.01.046"}));
    // Must follow writeBase: the second case erases a file that writeBase has just laid down.
    c.spoil();
    rt::makeFolder(program.substr(0, program.size() - 1));
    User user;
    bool progressClosed = false;
    user.onBox("Ostrzeżenie!"_852, [&](gui::Dialog* d) {
      // Looked up while the warning is still open, since the progress dialog has to be closed
      // before any message and not merely by the end of the run.
      progressClosed = setup_testing::findIn(screen, gui::Kind::Dialog) == nullptr;
      setup_testing::pressIn(d, "Zamknij to okno");
    });
    const Outcome o = run(user);
    EXPECT_FALSE(o.koniec) << c.what;
    EXPECT_EQ(o.focus, screen) << c.what;
    EXPECT_TRUE(progressClosed) << c.what;
    const setup_testing::Shown* box = user.shownTitled("Ostrzeżenie!"_852);
    ASSERT_NE(box, nullptr) << c.what;
    EXPECT_TRUE(box->has(c.text)) << c.what;
    // An upgrade done in part is still packed; only a failed one is not. The archive is therefore
    // expected here beside the warning.
    EXPECT_EQ(setup::ZIPMETRYKA(base + "install\\25.01.048.zip"), "QORTarvolex-NB") << c.what;
    // Not even the driver's work folder temp\ stays: a retry finds the folder empty.
    EXPECT_TRUE(rt::directory(program + "*.*", "DHS").empty()) << c.what;
    EXPECT_FALSE(recorded()) << c.what;
  }
}

}  // namespace

namespace {

TEST_F(FirstInstallTest, TheProgressCounterCountsElevenDatabaseStepsThenFortyTwo) {
  rt::makeFolder(program.substr(0, program.size() - 1));
  rt::makeFolder(base.substr(0, base.size() - 1));
  // The counter each time a file arrives in its place (the rename that ends every copy).
  struct Seen {
    // The -1 values mark a file that never arrived: the lookup below creates such an entry, and it
    // fails the comparison instead of passing by chance.
    double total = -1, done = -1;
  };
  std::map<std::string, Seen> seen;
  testing_support::WatchedFiles files([&](testing_support::WatchedFiles::Call call, std::string_view path) {
    const LicznikState st = LICZNIK_STATE();
    // emplace keeps the first arrival of a path and ignores later ones. Keys are lower case
    // because the case of a path may differ between the kit and the table below.
    if (call == testing_support::WatchedFiles::kRename && st.box) seen.emplace(rt::lower(std::string(path)), Seen{st.total, st.done});
    // Lets the watched call go ahead; this watcher only observes.
    return true;
  });
  User user;
  user.pressOnBox("Koniec instalacji", "Zamknij to okno");
  {
    rt::FileSystemScope scope(files);
    EXPECT_TRUE(run(user).koniec);
  }
  // Database: 1 before str, then 6 and 1 make 8 for the xml files, 9 for public, 10 for the
  // version record. Program: 1, 2 and 3 before the folder groups, 4 before the library, and 10
  // more make 14 for the programs and wersja.dbf; the last 28 complete the 42.
  struct Case {
    std::string target;
    double total, done;
  } cases[] = {
      {base + "str\\klient.dbf", 11, 1},    {base + "str\\xml\\vat_ue_5.xml", 11, 8},
      {base + "public\\firmy.dbf", 11, 9},  {base + "wersja.dbf", 11, 10},
      {program + "czytaj.to\\czytaj.txt", 42, 1}, {program + "vorlamp\\form_a.txt", 42, 2},
      {program + "dek\\pit37.xml", 42, 3},  {program + "natlib.dll", 42, 4},
      {program + "qor.exe", 42, 14},          {program + "wersja.dbf", 42, 14},
  };
  for (const Case& c : cases) {
    const Seen s = seen[rt::lower(c.target)];
    EXPECT_EQ(s.total, c.total) << c.target;
    EXPECT_EQ(s.done, c.done) << c.target;
  }
}

// The disk test failing in either folder stops before anything is copied,
// the focus on the program folder's field.
TEST_F(FirstInstallTest, AFailedDiskTestStopsBeforeAnyCopy) {
  struct Case {
    std::string what;
    bool inDatabase;
  } cases[] = {{"program folder", false}, {"database folder", true}};
  for (const Case& c : cases) {
    testing_support::removeTree(program);
    testing_support::removeTree(base);
    rt::makeFolder(program.substr(0, program.size() - 1));
    rt::makeFolder(base.substr(0, base.size() - 1));
    const std::string scratch = rt::lower((c.inDatabase ? base : program) + "Test\\");
    testing_support::WatchedFiles files([&](testing_support::WatchedFiles::Call call, std::string_view path) {
      // Refuses only the creation of files under the chosen folder's Test\, found by prefix;
      // everything else goes through, so the disk test alone fails.
      return !(call == testing_support::WatchedFiles::kCreate && rt::lower(std::string(path)).rfind(scratch, 0) == 0);
    });
    User user;
    user.pressOnBox("Błąd nr (3)"_852, "Zamknij to okno");
    Outcome o;
    {
      // The faults end with this block, so the checks after it see the real file system.
      rt::FileSystemScope scope(files);
      o = run(user);
    }
    EXPECT_FALSE(o.koniec) << c.what;
    ASSERT_NE(user.shownTitled("Błąd nr (3)"_852), nullptr) << c.what;
    EXPECT_EQ(o.focus, o.programField) << c.what;
    EXPECT_FALSE(rt::fileExists(program + "txt")) << c.what;
    EXPECT_FALSE(rt::fileExists(base + "str")) << c.what;
    EXPECT_FALSE(recorded()) << c.what;
  }
}

TEST_F(FirstInstallTest, AKitWithoutItsProgramOrLibraryIsRefusedBeforeAnythingIsWritten) {
  for (const char* f : {"qor.exe", "natlib.dll"}) {
    testing_support::TempDir aside;
    ASSERT_EQ(rt::fileRename(kit.path() + f, aside.path() + f), 0);
    // No answer is queued for the questions about missing folders: the kit has to be judged before
    // they could be asked.
    User user;
    user.escOnBox("Błąd zestawu instalacyjnego"_852);
    const Outcome o = run(user);
    EXPECT_FALSE(o.koniec) << f;
    const setup_testing::Shown* box = user.shownTitled("Błąd zestawu instalacyjnego"_852);
    ASSERT_NE(box, nullptr) << f;
    EXPECT_TRUE(box->has("Zestaw instalacyjny nie zawiera pliku " + std::string(f) + ";Instalacja przerwana!")) << f;
    EXPECT_EQ(o.focus, o.programField) << f;
    EXPECT_FALSE(rt::fileExists(program)) << f;  // not even the folders, which the user was never asked for
    EXPECT_FALSE(rt::fileExists(base)) << f;
    EXPECT_FALSE(recorded()) << f;
    // The kit serves the next round too, so the file goes back before another one is taken away.
    ASSERT_EQ(rt::fileRename(aside.path() + f, kit.path() + f), 0);
  }
}

// The kit's records and the arguments are judged with the kit, before the
// folders are asked for: not even they are made.
TEST_F(FirstInstallTest, AKitRecordOrArgumentThatDoesNotHoldIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::function<void(FirstInstallTest&)> spoil;
    std::string text;
  } cases[] = {
      {"wk.dbf cut", [](FirstInstallTest& t) { roads::damage(t.kitFolder() + "wk.dbf", roads::Damage::Cut); },
       std::string("Plik wk.dbf zestawu instalacyjnego jest uszkodzony (nie jest tabelą albo jest niepełny);Instalacja przerwana!"_852)},
      {"wb.dbf missing", [](FirstInstallTest& t) { roads::damage(t.kitFolder() + "wb.dbf", roads::Damage::Missing); },
       "Zestaw instalacyjny nie zawiera pliku wb.dbf;Instalacja przerwana!"},
      {"another program version", [](FirstInstallTest&) { rt::vars().wersja_p = "25.01.050"; },
       std::string("Parametry uruchomienia nie zgadzają się z zestawem instalacyjnym:;"_852) +
           "wersja programu: 25.01.050 w parametrach, 25.01.048 w pliku wk.dbf;Instalacja przerwana!"},
  };
  testing_support::TempDir pristine;
  // The cases damage the kit's files in place, so each round rebuilds the kit from this untouched
  // copy.
  setup_testing::copyTree(kit.path(), pristine.path());
  for (const Case& c : cases) {
    testing_support::removeTree(kit.path());
    setup_testing::copyTree(pristine.path(), kit.path());
    c.spoil(*this);
    // Taken after the damage: the run must leave even a faulty kit as it found it.
    const std::map<std::string, std::string> kitBefore = tree(kit.path());
    User user;
    user.escOnBox(setup::detail::kKitRefusalTitle);
    const Outcome o = run(user);
    // The version is a global, put back before the checks because a failing ASSERT leaves the test
    // at once.
    rt::vars().wersja_p = "25.01.048";
    EXPECT_FALSE(o.koniec) << c.what;
    const setup_testing::Shown* box = user.shownTitled(setup::detail::kKitRefusalTitle);
    ASSERT_NE(box, nullptr) << c.what;
    EXPECT_TRUE(box->has(c.text)) << c.what << ": " << (box->texts.empty() ? "" : rt::oemToUtf8(box->texts[0]));
    EXPECT_EQ(o.focus, o.programField) << c.what;
    EXPECT_FALSE(rt::fileExists(program)) << c.what;
    EXPECT_FALSE(rt::fileExists(base)) << c.what;
    EXPECT_TRUE(tree(kit.path()) == kitBefore) << c.what;
    EXPECT_FALSE(recorded()) << c.what;
  }
}

// A copy that fails stamps nothing: what the run put into the folders that
// were empty goes again, the screen stays, and a retry starts over. A kit
// folder that is missing fails its copy as a held file does.
TEST_F(FirstInstallTest, ACopyThatFailsLeavesTheEmptyFoldersEmptyForARetry) {
  struct Case {
    std::string what, inKit, target;
    bool missing;  // the kit lacks it; otherwise another program holds it
  } cases[] = {
      {"a table of the new database", "public\\firmy.dbf", "@base public\\", false},
      {"a form of the program folder", "vorlamp\\FORM_A.TXT", "@program vorlamp\\", false},
      {"the kit's declaration forms", "w001", "@program dek\\", true},
  };
  for (const Case& c : cases) {
    testing_support::removeTree(program);
    testing_support::removeTree(base);
    rt::makeFolder(program.substr(0, program.size() - 1));
    rt::makeFolder(base.substr(0, base.size() - 1));
    // The mark names the folder and the rest is the path in it: "@base " is 6 characters and
    // "@program " 9, so "@base public\" becomes the database folder's public\.
    const std::string target = c.target.rfind("@base ", 0) == 0 ? base + c.target.substr(6) : program + c.target.substr(9);
    testing_support::TempDir aside;
    {
      // Made only for the cases with a held file. It ends with the block, which frees the file
      // before the retry.
      std::optional<storage_testing::Holder> holder;
      if (c.missing) {
        ASSERT_EQ(rt::fileRename(kit.path() + c.inKit, aside.path() + c.inKit), 0) << c.what;
      } else {
        holder.emplace(work, "file", kit.path() + c.inKit);
      }
      ASSERT_TRUE(c.missing || holder->holding()) << c.what;
      User user;
      user.pressOnBox("Instalacja niepełna"_852, "Zamknij to okno");
      const Outcome o = run(user);
      EXPECT_FALSE(o.koniec) << c.what;
      EXPECT_EQ(o.focus, screen) << c.what;
      const setup_testing::Shown* box = user.shownTitled("Instalacja niepełna"_852);
      ASSERT_NE(box, nullptr) << c.what;
      ASSERT_FALSE(box->texts.empty());
      // For these cases the box must name the target folder, not the kit's source.
      EXPECT_NE(box->texts[0].find(rt::ansiToOem(target)), std::string::npos) << rt::oemToUtf8(box->texts[0]);
      EXPECT_NE(box->texts[0].find("Skopiowane pliki usunięto"_852), std::string::npos) << rt::oemToUtf8(box->texts[0]);
      EXPECT_TRUE(rt::directory(program + "*.*", "DHS").empty()) << c.what;
      // In the last two cases the database was already complete when the program copy failed. It
      // has to go as well, or the retry would not find its folder empty.
      EXPECT_TRUE(rt::directory(base + "*.*", "DHS").empty()) << c.what;
      EXPECT_FALSE(recorded()) << c.what;
      if (c.missing) {
        ASSERT_EQ(rt::fileRename(aside.path() + c.inKit, kit.path() + c.inKit), 0) << c.what;
      }
    }
    // The cause is gone by now, and the same folders must take a complete installation without any
    // clearing by hand.
    User again;
    again.pressOnBox("Koniec instalacji", "Zamknij to okno");
    EXPECT_TRUE(run(again).koniec) << c.what;
    EXPECT_EQ(bytes(base + "wersja.dbf"), bytes(kit.path() + "wb.dbf")) << c.what;
    expectProgramInstalled(setup_testing::kTestYear);
    // The successful retry wrote a record; left in place, it would fail the next round's check
    // that none exists.
    removeRecord();
  }
}

}  // namespace
