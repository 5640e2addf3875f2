// The guards before qorsetup writes into a folder the user chose: the
// folder's name, and a disk-access test with scratch tables in it.
#include <algorithm>
#include <exception>

#include "dialogs/dialogs.h"
#include "platform/rt/clock.h"
#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/num.h"
#include "platform/rt/text.h"
#include "platform/table/table.h"
#include "setup/setup.h"
#include "storage/storage.h"

using namespace rt::literals;

namespace setup {

// Returns true when the form of the folder name is acceptable; otherwise it shows one box and
// returns false. Only the text is judged, so the folder need not exist. The tests run in order and
// the first that fails decides the message. Kind "P" picks the program wording, any other value
// the database wording.
bool ANALIZA_KAT(const std::string& cDir, const std::string& cKind) {
  const bool program = cKind == "P";
  const std::string title(program ? "Katalog Programu" : "Katalog Bazy");
  const std::string subject(program ? "Katalog do instalacji Programu" : "Katalog do instalacji Bazy danych");
  auto refuse = [&](std::string_view why) {
    ALARM(nullptr, "3", title, subject + std::string(why));
    return false;
  };
  // Catches "C:\" and "D:", and also makes sure the compare at position 1 below stays inside the
  // string.
  if (cDir.size() <= 3) return refuse(" nie może być;głównym katalogiem dysku!"_852);
  if (cDir.rfind("\\\\", 0) == 0) {
    const std::string rest = cDir.substr(2);
    // A network name needs a folder below the share. After the leading pair, "server\share\" has
    // two backslashes and is refused, while "server\share\folder\" has three and passes. The
    // closing backslash counts, so a name without it comes up one short.
    if (rest.rfind('\\', 0) == 0 || std::count(rest.begin(), rest.end(), '\\') < 3)
      return refuse(". Błędna nazwa!!!"_852);
    return true;
  }
  if (cDir.compare(1, 2, ":\\") != 0) return refuse(". Błędna nazwa katalogu!!!"_852);
  // Matches anywhere and in any case, so "C:\MyWindowsTools\" is refused too. Network names have
  // already returned above and may contain the word.
  if (rt::upper(cDir).find("WINDOWS") != std::string::npos)
    return refuse(" nie powinien zawierać słowa \"WINDOWS\"!"_852);
  return true;
}

// Kept in upper case because scratchIsOurs compares them with upper-cased entry names. If the test
// leaves a file that is not listed here, its own leftover folder counts as a user's from then on.
const std::vector<std::string>& scratchFileNames() {
  // The two tables and their index files, and what the field addition
  // leaves beside them: its work tables, and the old table set aside with
  // the journal of the swap when a run broke off there.
  static const std::vector<std::string> names{"TEST.DBF",  "TEST.NTX",     "TEST0.DBF",   "TEST0.NTX",
                                              "STARY.DBF", "XTEST.DBF",    "TEST.DBF.OLD", "TEST.DBF.~RS"};
  return names;
}

namespace {

// The scratch folder may be cleared: missing, or a plain folder holding
// nothing but the test's own files. A user's folder of that name is never
// emptied.
bool scratchIsOurs(const std::string& scratch) {
  if (!rt::fileExists(scratch)) return true;
  // A plain file or a link under this name is refused, so the clearing does not reach through a
  // link into another folder.
  if (!rt::folderExists(scratch) || rt::isReparsePoint(scratch)) return false;
  const auto& own = scratchFileNames();
  for (const rt::DirEntry& e : rt::directory(scratch + "\\*", "DHS"))
    if (e.isFolder() || std::find(own.begin(), own.end(), rt::upper(e.name)) == own.end()) return false;
  return true;
}

// Makes no ownership check itself: call it only after scratchIsOurs has accepted the folder. The
// folder is removed last, once its files have been deleted.
void clearScratch(const std::string& scratch) {
  DEL_KAT(scratch + "\\");
  for (const char* name : {"test.dbf", "test.ntx", "test0.dbf", "test0.ntx"}) DEL_FILE(scratch + "\\" + name);
  rt::removeFolder(scratch);
}

// Turns a refused open into a raised error, so that TEST_QOR stops at the stage it is in. On
// success the table just opened is the current area.
db::WorkArea& opened(const std::string& path, const std::string& alias) {
  if (!db::use(path, alias, false, false)) rt::raiseError(rt::kErrOpen, "open failed", "use", path);
  return db::area();
}

}  // namespace

// Tries "Test", then "Test1" up to "Test999". The name is appended directly, so cDir must end with
// a backslash.
std::string scratchFolderName(const std::string& cDir) {
  constexpr int kLastNumber = 999;
  for (int n = 0; n <= kLastNumber; ++n) {
    const std::string name = n == 0 ? "Test" : "Test" + std::to_string(n);
    if (scratchIsOurs(cDir + name)) return name;
  }
  return "Test";  // every name taken: the test stops at its first stage, touching nothing
}

// Returns 0 on success, otherwise the number of the stage that was running. Each number is set
// before its step, so a throw leaves it pointing at the step that failed.
int TEST_QOR(const std::string& cBase, const std::string& cSub) {
  const std::string scratch = cBase + cSub;
  const std::string dir = scratch + "\\";
  int stage = 0;
  bool ok = true;
  {
    rt::ErrorHandlerScope trap(rt::breakHandler());
    try {
      stage = 1;
      // Leaves with stage still 1, before anything is deleted.
      if (!scratchIsOurs(scratch)) throw rt::Break{};
      clearScratch(scratch);

      stage = 2;
      MKDIR(scratch);
      db::Structure s;
      for (const char* f : {"A", "B", "C", "D", "E", "F"}) s.push_back({f, 'C', 10, 0});

      stage = 3;
      db::createTable(dir + "test.dbf", s);

      stage = 4;
      db::WorkArea* test = &opened(dir + "test.dbf", "test");

      stage = 5;
      for (int i = 1; i <= 5; ++i) {
        if (!test->append()) rt::raiseError(rt::kErrAppendLock, "append failed", "append", dir + "test.dbf");
        test->put("a", rt::strZero(i, 10));
        test->put("b", rt::clock().timeOfDay());
      }

      stage = 6;
      test->copyTo(dir + "test0.dbf", {"B"});

      stage = 7;
      // The relation set at stage 9 looks up test by b, so this order has to exist first.
      test->createOrder(dir + "test.ntx", "ntx", "b");

      stage = 8;
      db::WorkArea* test0 = &opened(dir + "test0.dbf", "test0");

      stage = 9;
      test0->setRelation(*test, [test0] { return test0->get("b"); }, "test0->b");
      test0->goTop();

      stage = 10;
      // The key is read from the other table through the relation, so the relation must already be
      // in place.
      test0->createOrder(dir + "test0.ntx", "ntx", "test->a");
      test0->goTop();
      db::select("test");
      // Marks records 2 and 4 of the five. Writing a does not disturb the walk, because the order
      // on test is keyed on b.
      for (test->goTop(); !test->eof(); test->skip()) {
        if (test->recNo() % 2 == 0) test->deleteRecord();
        test->put("a", rt::clock().timeOfDay());
      }
      db::select("test0");

      stage = 11;
      // The loop changed test->a, the key of this order, so it is built anew from the current
      // values.
      test0->orderListRebuild();
      stage = 12;
      test0->pack();
      stage = 13;
      test0->zap();
      stage = 14;
      test0->commit();
      stage = 15;
      // The relation ties test0 to test, so it is dropped before either table is closed.
      test0->clearRelations();
      stage = 16;
      test0->close();
      stage = 17;
      db::select("test");
      test->close();

      stage = 18;
      // Works on the file by name, after both tables have been closed.
      DODAJ_POLA(dir, "test.dbf", {{"PTU1", 'C', 2, 0}, {"PTU2", 'C', 3, 0}, {"PTU3", 'C', 4, 0}});

      stage = 19;
      clearScratch(scratch);
    } catch (const rt::Break&) {
      ok = false;
    } catch (const std::exception&) {
      ok = false;
    }
  }
  // After a failure either table may still be open. The scratch folder then stays behind, for a
  // later run to clear.
  for (const char* alias : {"test0", "test"})
    if (db::WorkArea* a = db::find(alias)) a->close();
  return ok ? 0 : stage;
}

// Returns true when the disk test failed, after telling the user at which stage.
bool SA_BLEDY(const std::string& cDir, const std::string& cKind) {
  const bool program = cKind == "P";
  dialogs::AlarmResult wait =
      program ? ALARM(nullptr, "1", "Test dysków lokalnych"_852, "Trwa testowanie dostepu do lokalnych dysków twardych..."_852)
              : ALARM(nullptr, "1", "Test dysków sieciowych"_852, "Trwa testowanie dostepu do dysków twardych serwera..."_852);
  const int stage = TEST_QOR(cDir, scratchFolderName(cDir));
  if (wait.window && gui::alive(wait.window)) wait.window->destroy();
  if (stage <= 0) return false;
  const std::string_view where = cKind == "B" ? "Na dysku sieciowym"_852 : "Na dysku lokalnym"_852;
  ALARM(nullptr, "3", std::string("Błąd nr ("_852) + std::to_string(stage) + ")",
        std::string(where) +
            std::string(" nie można przeprowadzić wszystkich operacji;prawdopodobnie są blokowane przez program antywirusowy, lub;użytkownik ma zbyt ograniczone uprawnienia!"_852));
  return true;
}

}  // namespace setup
