// qorsetup's database upgrade driver. A run moves the database through these
// states, and each can be trusted as written:
//   1. untouched: the lock was refused or the firm list is unusable;
//   2. unfinished (wersja.dbf ok "N", the old version): from the mark before
//      the first firm until the stamp; an ending anywhere in it (the user's
//      stop, a failed firm's run, an error in the public steps or the shared
//      indexes, a crash) brings the next run back through every part;
//   3. stamped with the kit's version, ok "T" only when every firm and every
//      shared index was done, else "N" (the failed firms are retried).
// The lock str\nazwy.dbf (alias sem) is held from the start to the stamp, so
// no workstation opens the database while its shared tables are rebuilt.
#include <initializer_list>
#include <optional>

#include "dialogs/dialogs.h"
#include "domain/domain.h"
#include "engine/database.h"
#include "engine/detail.h"
#include "engine/structure_steps.h"
#include "platform/rt/clock.h"
#include "platform/rt/files.h"
#include "platform/rt/num.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "steps/steps.h"
#include "winsvc/winsvc.h"

using namespace rt::literals;

namespace engine {

namespace {

constexpr std::string_view kXmlAndFullIndexBelow = "025.01.048";

constexpr std::string_view kLockRefused =
    "W programie QOR pracują inni użytkownicy.;Kontynuacja instalacji jest niemożliwa!"_852;
constexpr std::string_view kNoFirmList = "Baza danych nie zawiera żadnej firmy,;lub uszkodzony plik \"install.dbf\""_852;
constexpr std::string_view kNoFirm = "Baza danych nie zawiera żadnej firmy!"_852;
constexpr std::string_view kStopped = "Instalacja przerwna na życzenie użytkownika"_852;
constexpr std::string_view kCannotMark =
    "Nie udało się oznaczyć bazy danych w pliku \"wersja.dbf\".;Kontynuacja instalacji jest niemożliwa!"_852;
constexpr std::string_view kCannotStamp =
    "Nie udało się zapisać wersji bazy danych w pliku \"wersja.dbf\".;Uruchom instalację jeszcze raz!"_852;

constexpr std::string_view kIndexesFailed =
    "Nie udało się utworzyć indeksów tabel wspólnych.;Zobacz raport z instalacji"_852;

// Every table closed, the lock and the firm list included.
void closeEverything() { db::closeAll(); }

// ok "N" in the database's wersja.dbf, opened shared with its record locked.
bool markUnfinished(const std::string& cBaza) {
  bool marked = false;
  rt::trapped([&] {
    if (!S_OTWORZ(cBaza, "wersja.dbf", "wer") || !REK_LOCK()) return;
    db::area().put("ok", rt::Value("N"));
    db::area().commit();
    marked = true;
  });
  ZAMKNIJ("wer");
  return marked;
}

// The reference files every run refreshes from the kit's str\, in order.
constexpr std::string_view kReferenceFiles[] = {
    "wersja.dbf",  "wersje.dbf", "euro.dbf",    "ebc_euro.dbf", "speed.dbf",   "pity.dbf",
    "pl_min.dbf",  "min_zus.dbf", "pl_ulga.dbf", "st_ref.dbf",   "fix_cfg.xml", "p_wolne.dbf",
};

}  // namespace

FirmNumberScope::FirmNumberScope() : previous_(rt::vars().num_fir) { rt::vars().num_fir = 0; }
FirmNumberScope::~FirmNumberScope() { rt::vars().num_fir = previous_; }

void refreshReferenceFiles(const std::string& cBaza, const std::function<void()>& afterEach) {
  for (std::string_view f : kReferenceFiles) {
    FCOPY(".\\str\\" + std::string(f), cBaza + "str\\" + std::string(f));
    if (afterEach) afterEach();
  }
  // Their indexes come back with the shared index rebuild.
  DEL_FILE(cBaza + "str\\euro.cdx");
  DEL_FILE(cBaza + "str\\ebc_euro.cdx");
  FCOPY(".\\str\\rcx.acc", cBaza + "str\\rcx.acc");
  if (afterEach) afterEach();
}

bool stampDatabase(const std::string& cBaza, const std::string& cProgram, bool finished) {
  const std::string workDir = cProgram + "temp\\";
  const std::string work = workDir + "wb.dbf";
  bool marked = false;
  if (FCOPY(".\\wb.dbf", work)) {
    rt::trapped([&] {
      if (!OTWORZ(workDir, "wb.dbf", "wbn")) return;
      db::area().put("ok", rt::Value(finished ? "T" : "N"));
      db::area().commit();
      marked = true;
    });
    ZAMKNIJ("wbn");
  }
  // As a table: a run that ends inside the swap leaves what the next open finishes.
  marked = marked && MOVE_TABLE(work, cBaza + "wersja.dbf");
  DEL_FILE(work);
  return marked;
}

db::WorkArea& firmListAt(const std::string& cBaza, std::uint32_t recno) {
  if (!db::find("ins")) OTWORZ(cBaza, "install.dbf", "ins");
  db::select("ins");
  db::WorkArea& ins = db::area();
  ins.go(recno);
  return ins;
}

namespace {

std::string fourPositions(double n) { return rt::trimLeft(rt::str(n, 4)); }

// The upgrade of every firm of install.dbf; false when the user stopped it.
struct FirmLoop {
  const std::string& cProgram;
  const std::string& cBaza;
  const std::string& cOld;
  gui::Window* oArea;
  std::vector<std::string> errors;  // the report's entries
  std::string failures;             // the error log's lines

  bool userStops() {
    if (!NIC()) return false;
    return ALARM(nullptr, "5", "Wstrzymanie instalacji",
                 "Gdy przerwiesz instalację, Nie będzie można;korzystać z całej bazy danych."_852,
                 {std::string("Kontynuuję"_852), std::string("Chcę przerwać"_852)}) == 2;
  }

  void recordFailure(const std::string& cNr, const rt::Error& err) {
    errors.push_back("Firma nr: " + cNr + std::string(" Błąd podczas instalacji:;"_852));
    // Only the run's first failed firm carries the description.
    if (errors.size() == 1) errors.back() += ERR_PIS(err);
    failures += std::string("Nie udało się zainstalować firmy nr: "_852) + cNr +
                std::string(". Napraw firmę i spróbuj jeszcze raz!"_852) + "\r\n";
  }

  bool run(int firms) {
    const std::string n = fourPositions(firms);
    LICZNIK("NEW", firms, "Przetwarzanie danych (2) ...");
    OBLICZ_CZAS(firms);
    db::select("ins");
    db::WorkArea* ins = &db::area();
    ins->goTop();
    const double start = rt::clock().secondsSinceMidnight();
    for (int nDone = 1; !ins->eof(); ++nDone) {
      if (userStops()) return false;
      LICZNIK();
      const std::uint32_t recno = ins->recNo();
      const double nr = ins->get("nr").num();
      // A damaged number is refused before it becomes an int.
      const std::optional<std::string> number = firmNumberText(nr);
      rt::vars().num_fir = number ? static_cast<int>(nr) : 0;
      const std::string cNr = number.value_or(rt::numberText(nr));
      rt::ErrorPtr err = protectFirm([&] {
        if (!number)
          engine_detail::fail(rt::kErrBound, "Firm number " + cNr + " does not fit the firm folder's name", "firma",
                              cBaza + "install.dbf");
        const std::string cFirm = firmFolder(cBaza, *number);
        const std::optional<std::string> ident = firmIdent(cFirm);
        const std::string label = ident ? "(" + rt::strZero(nDone, 4) + "):" + *ident : "Firma" + cNr + "\\";
        OPISY(oArea, label, nDone == 1 ? dialogs::OptionalText("?") : dialogs::OptionalText(),
              fourPositions(firms - nDone) + "/" + n);
        MAKE_WINFIR(cFirm, cProgram, failures, cBaza, cOld);
      });
      if (err) recordFailure(cNr, *err);
      OPISY(oArea, nullptr, OBLICZ_CZAS(start, rt::clock().secondsSinceMidnight(), nDone));
      CLOSEALL();
      engine_detail::partDone("firm");
      ins = &firmListAt(cBaza, recno);
      ins->skip();
    }
    return true;
  }
};

void runStructureSteps(const std::string& cBaza, const std::string& cProgram, const std::string& cOld) {
  for (const StructureStep& s : structureSteps())
    if (cOld < s.version) s.qorsetup(cBaza, cProgram);
}

// The public steps above cOld and the shared indexes; the tables whose index
// could not be built.
std::vector<std::string> rebuildSharedTables(const std::string& cBaza, const std::string& cProgram,
                                             const std::string& cOld) {
  for (const PublicStep& s : publicSteps())
    if (cOld < s.version) s.qorsetup(cBaza, cProgram);
  engine_detail::partDone("public steps");
  std::vector<std::string> unindexed = NTX_PUB(cBaza, !(cOld < kXmlAndFullIndexBelow));
  engine_detail::partDone("shared indexes");
  return unindexed;
}

std::string indexFailureEntry(const std::vector<std::string>& tables) {
  std::string entry("Nie udało się utworzyć indeksów tabel wspólnych:;"_852);
  for (const std::string& t : tables) entry += t + ".cdx;";
  return entry;
}

}  // namespace

// The workstation's name from the program folder's setings\ns.cfg, when it
// holds one; the name function forgets a name computed before.
void readWorkstationName(const std::string& cProgram) {
  const std::string cfg = cProgram + "setings\\ns.cfg";
  if (!rt::fileExists(cfg)) return;
  const std::optional<std::string> text = READ_FILE(cfg);
  auto trim = [](std::string s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
  };
  const std::string whole = trim(text.value_or(""));
  if (whole.empty()) return;
  const std::string name = trim(TOKEN(whole, 1).value_or(""));
  if (name == rt::vars().nazwa_sieciowa) return;
  rt::vars().nazwa_sieciowa = name;
  winsvc::NERKA(std::nullopt, true);
}

std::string partlyDoneMessage(std::string_view result) {
  if (result.substr(0, 2) != kPartlyDoneCode || result.size() < 3 || result[2] != ';') return {};
  return std::string(result.substr(3));
}

namespace {

// One run of the driver as its parts in order. Each part either goes on
// (nothing) or ends the run with the result it gives; after the part that
// ended it the run closes every table still open (the stamp closes them
// itself before it writes the error log).
class DatabaseUpgrade {
 public:
  DatabaseUpgrade(gui::Window* oParent, const std::string& cProgram, const std::string& cBaza,
                  const std::string& cOld, gui::Dialog*& oDlg, gui::Window*& oArea)
      : oParent_(oParent), cProgram_(cProgram), cBaza_(cBaza), cOld_(cOld), oDlg_(oDlg), oArea_(oArea),
        loop_{cProgram, cBaza, cOld, nullptr, {}, {}} {}

  using Ending = std::optional<std::string>;
  using Part = Ending (DatabaseUpgrade::*)();

  std::string run(std::initializer_list<Part> parts) {
    Ending end;
    for (Part part : parts)
      if ((end = (this->*part)())) break;
    closeEverything();
    return end.value_or(std::string(kDoneCode));
  }

  // The lock str\nazwy.dbf, taken from the kit when the database lacks it.
  Ending takeLock() {
    const std::string lock = cBaza_ + "str\\nazwy.dbf";
    if (!rt::fileExists(lock)) FCOPY(".\\str\\nazwy.dbf", lock);
    if (!USEEX(lock, "sem")) return std::string(kLockRefused);
    return {};
  }

  // The kit's reference files and, for an old database, its xml\; the last
  // run's reports go.
  Ending refreshReferences() {
    MKDIR(cProgram_ + "temp");
    refreshReferenceFiles(cBaza_);
    if (cOld_ < kXmlAndFullIndexBelow) COPY_KAT(".\\xml\\", cBaza_ + "str\\xml\\");
    DEL_FILE(cBaza_ + "public\\ins_raport.txt");
    DEL_FILE(cBaza_ + "public\\hif_raport.rtf");
    engine_detail::partDone("references");
    return {};
  }

  Ending structureSteps() {
    runStructureSteps(cBaza_, cProgram_, cOld_);
    engine_detail::partDone("structure steps");
    return {};
  }

  // install.dbf counted under the progress window, and the database marked
  // unfinished before the first firm.
  Ending firmList() {
    if (!OTWORZ(cBaza_, "install.dbf", "ins")) return std::string(kNoFirmList);
    ZAMKNIJ("ins");
    PREPARE_INS(oParent_, oDlg_, oArea_, "Aktualizacja Bazy Danych");
    loop_.oArea = oArea_;
    rt::settings().deletedHidden = true;
    if (!OTWORZ(cBaza_, "install.dbf", "ins")) return std::string(kNoFirmList);
    firms_ = 0;
    for (db::area().goTop(); !db::area().eof(); db::area().skip()) ++firms_;
    if (firms_ < 1) return std::string(kNoFirm);
    const std::string n = fourPositions(firms_);
    OPISY(oArea_, nullptr, "?", n + "/" + n);
    LICZNIK("NEW", firms_, "Przetwarzanie danych (1)...");
    if (!markUnfinished(cBaza_)) return std::string(kCannotMark);
    db::select("ins");
    for (db::area().goTop(); !db::area().eof(); db::area().skip()) LICZNIK();
    engine_detail::partDone("firm list");
    return {};
  }

  // Every firm, then the installation report of the firms that failed.
  Ending firms() {
    if (!loop_.run(firms_)) return std::string(kStopped);
    OPISY(oArea_, "Analiza Katalogu public...", "?", "?");
    CLOSEALL();
    ZAMKNIJ("ins");
    if (!loop_.errors.empty()) writeInstallReport(cBaza_, loop_.errors);
    engine_detail::partDone("report");
    return {};
  }

  // The public steps and the shared indexes; a table left without its index
  // leaves the database unstamped, so the next run repeats them.
  Ending sharedTables() {
    const std::vector<std::string> unindexed = rebuildSharedTables(cBaza_, cProgram_, cOld_);
    if (unindexed.empty()) return {};
    const bool firmsDone = loop_.failures.empty();
    loop_.errors.push_back(indexFailureEntry(unindexed));
    loop_.failures += std::string("Nie udało się utworzyć indeksów tabel wspólnych. Napraw bazę i spróbuj jeszcze raz!"_852);
    loop_.failures += "\r\n";
    writeInstallReport(cBaza_, loop_.errors);
    WRITEFILE(".\\error.log", rt::oemToAnsi(loop_.failures));
    return firmsDone ? std::string(kPartlyDoneCode) + ";" + std::string(kIndexesFailed) : std::string(kPartlyDoneCode);
  }

  // The kit's version with ok "T" when every firm was done, else "N"; the
  // failed firms are logged whether or not the stamp could be written.
  Ending stamp() {
    const bool stamped = stampDatabase(cBaza_, cProgram_, loop_.failures.empty());
    closeEverything();
    if (!loop_.failures.empty()) WRITEFILE(".\\error.log", rt::oemToAnsi(loop_.failures));
    if (!stamped) return std::string(kCannotStamp);
    engine_detail::partDone("stamp");
    return std::string(loop_.failures.empty() ? kDoneCode : kPartlyDoneCode);
  }

 private:
  gui::Window* oParent_;
  const std::string& cProgram_;
  const std::string& cBaza_;
  const std::string& cOld_;
  gui::Dialog*& oDlg_;
  gui::Window*& oArea_;
  FirmLoop loop_;
  int firms_ = 0;
};

}  // namespace

std::string UPGRADE_NOWEJ_BAZY(gui::Window* oParent, const std::string& cProgram, const std::string& cBaza,
                               const std::string& cOld, gui::Dialog*& oDlg, gui::Window*& oArea) {
  FirmNumberScope numFir;
  steps::DriverScope context;
  readWorkstationName(cProgram);
  DatabaseUpgrade upgrade(oParent, cProgram, cBaza, cOld, oDlg, oArea);
  using U = DatabaseUpgrade;
  return upgrade.run({&U::takeLock, &U::refreshReferences, &U::structureSteps, &U::firmList, &U::firms,
                      &U::sharedTables, &U::stamp});
}

}  // namespace engine
