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
#include <optional>

#include "dialogs/dialogs.h"
#include "domain/domain.h"
#include "engine/database.h"
#include "engine/detail.h"
#include "engine/program_steps.h"
#include "engine/refusals.h"
#include "engine/structure_steps.h"
#include "platform/rt/chain.h"
#include "platform/rt/clock.h"
#include "platform/rt/files.h"
#include "platform/rt/num.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "steps/frame.h"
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

std::string_view noFirmListText() { return kNoFirmList; }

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
  // The database's qor goes with the stamp: the program-folder steps' halves
  // of this database are chosen from the marker until they ran. As a table:
  // a run that ends inside the swap leaves what the next open finishes.
  marked = marked && keepDatabaseHalvesVersion(cBaza) && MOVE_TABLE(work, cBaza + "wersja.dbf");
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
  std::vector<std::string>& failedFirms;     // their numbers
  std::vector<std::string>& untouchedFirms;  // those of them left as they were
  std::vector<std::string> errors;           // the report's entries
  std::string failures;                      // the error log's lines

  bool userStops() {
    if (!NIC()) return false;
    return ALARM(nullptr, "5", "Wstrzymanie instalacji",
                 "Gdy przerwiesz instalację, Nie będzie można;korzystać z całej bazy danych."_852,
                 {std::string("Kontynuuję"_852), std::string("Chcę przerwać"_852)}) == 2;
  }

  // err is null for a break that carried no error object: nothing to describe.
  void recordFailure(const std::string& cNr, const rt::Error* err) {
    errors.push_back("Firma nr: " + cNr + std::string(" Błąd podczas instalacji:;"_852));
    // A firm that no run finishes by itself says so whatever its place.
    const std::string untouched = err ? steps::frame::untouchedFirmReport(*err) : std::string();
    if (!untouched.empty()) {
      errors.back() += untouched.substr(1) + ";";
      untouchedFirms.push_back(cNr);
    }
    // Only the run's first failed firm carries the description.
    if (errors.size() == 1 && err) errors.back() += ERR_PIS(*err);
    failedFirms.push_back(cNr);
    failures += std::string("Nie udało się zainstalować firmy nr: "_852) + cNr +
                std::string(". Napraw firmę i spróbuj jeszcze raz!"_852) + "\r\n";
  }

  bool run(int firms) {
    const std::string n = fourPositions(firms);
    LICZNIK_RESTART(firms, "Przetwarzanie danych (2) ...");
    OBLICZ_CZAS(firms);
    db::select("ins");
    db::WorkArea* ins = &db::area();
    ins->goTop();
    const double start = rt::clock().secondsSinceMidnight();
    for (int nDone = 1; !ins->eof(); ++nDone) {
      if (userStops()) return false;
      LICZNIK_STEP();
      const std::uint32_t recno = ins->recNo();
      const double nr = ins->get("nr").num();
      // A damaged number is refused before it becomes an int.
      const std::optional<std::string> number = firmNumberText(nr);
      rt::vars().num_fir = number ? static_cast<int>(nr) : 0;
      const std::string cNr = number.value_or(rt::numberText(nr));
      bool withErrorObject = true;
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
      }, withErrorObject);
      if (err) recordFailure(cNr, withErrorObject ? err.get() : nullptr);
      OPISY(oArea, nullptr, OBLICZ_CZAS(start, rt::clock().secondsSinceMidnight(), nDone));
      CLOSEALL();
      rt::partEnded("firm");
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

void runPublicSteps(const std::string& cBaza, const std::string& cProgram, const std::string& cOld) {
  for (const PublicStep& s : publicSteps())
    if (cOld < s.version) s.qorsetup(cBaza, cProgram);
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

std::string DatabaseOutcome::errorText() const {
  if (!stoppedBy.empty()) return stoppedBy;
  return stampFailed ? std::string(kCannotStamp) : std::string();
}

std::string DatabaseOutcome::partlyDoneMessage() const {
  return partlyDone() && sharedIndexesFailed && failedFirms.empty() ? std::string(kIndexesFailed) : std::string();
}

std::vector<std::string> DatabaseOutcome::untouchedFirmsLines() const {
  if (untouchedFirms.empty()) return {};
  std::string numbers;
  for (const std::string& n : untouchedFirms) numbers += (numbers.empty() ? "" : ", ") + n;
  return {(untouchedFirms.size() == 1 ? "Pliki firmy nr " : "Pliki firm nr ") + numbers +
              std::string(" pozostawiono bez zmian: zapis przerwanego kroku"_852),
          std::string("aktualizacji jest uszkodzony albo z firmą pracowano po jego przerwaniu."_852),
          std::string("Odtwórz katalog takiej firmy z kopii bazy danych zrobionej przed aktualizacją"_852),
          std::string("albo poproś o pomoc (szczegóły w pliku public\\ins_raport.txt bazy danych)."_852)};
}

std::string DatabaseOutcome::reply() const {
  if (failed()) return errorText();
  if (whole()) return "00";
  const std::string own = partlyDoneMessage();
  return own.empty() ? "01" : "01;" + own;
}

namespace {

// One run of the driver as a chain of parts (kDatabaseUpgrade below). The
// parts note what failed in outcome_, and a part that ends the run notes
// why; the run's exit closes every table still open (the stamp closes them
// itself before it writes the error log) and gives the outcome.
class DatabaseUpgrade {
 public:
  DatabaseUpgrade(gui::Window* oParent, const std::string& cProgram, const std::string& cBaza,
                  const std::string& cOld, gui::Dialog*& oDlg, gui::Window*& oArea)
      : oParent_(oParent), cProgram_(cProgram), cBaza_(cBaza), cOld_(cOld), oDlg_(oDlg), oArea_(oArea),
        loop_{cProgram, cBaza, cOld, nullptr, outcome_.failedFirms, outcome_.untouchedFirms, {}, {}} {}

  // Reads: str\nazwy.dbf of the database, else the kit's. Writes: the
  // database's copy when it lacks one; the lock (alias sem), held to the end.
  rt::Next takeLock() {
    const std::string lock = cBaza_ + "str\\nazwy.dbf";
    if (!rt::fileExists(lock)) FCOPY(".\\str\\nazwy.dbf", lock);
    if (USEEX(lock, "sem")) return rt::Next::Go;
    // Somebody who works with the database holds the table; a table nobody
    // can take is told by its own cause.
    const TableFault fault = TABLE_FAULT(lock, true, true);
    if (fault == TableFault::kEmpty || fault == TableFault::kDamaged || fault == TableFault::kWriteDenied)
      return end(tableFaultText(fault, "str\\nazwy.dbf bazy danych") +
                 std::string(";Kontynuacja instalacji jest niemożliwa!"_852));
    return end(kLockRefused);
  }

  // Reads: the kit's str\ reference files and xml\. Writes: the program
  // folder's temp\, the database's reference files and, below 025.01.048,
  // str\xml\; the last run's reports go.
  rt::Next refreshReferences() {
    MKDIR(cProgram_ + "temp");
    refreshReferenceFiles(cBaza_);
    if (cOld_ < kXmlAndFullIndexBelow) COPY_KAT(".\\xml\\", cBaza_ + "str\\xml\\");
    DEL_FILE(cBaza_ + "public\\ins_raport.txt");
    DEL_FILE(cBaza_ + "public\\hif_raport.rtf");
    return rt::Next::Go;
  }

  // Reads: cOld. Writes: what each structure step above it writes.
  rt::Next structureSteps() {
    runStructureSteps(cBaza_, cProgram_, cOld_);
    return rt::Next::Go;
  }

  // Reads: install.dbf. Writes: the progress window (oDlg, oArea), firms_,
  // the database's wersja.dbf marked unfinished (ok "N") before the first
  // firm; install.dbf stays open as ins.
  rt::Next firmList() {
    if (!OTWORZ(cBaza_, "install.dbf", "ins")) return end(kNoFirmList);
    ZAMKNIJ("ins");
    PREPARE_INS(oParent_, oDlg_, oArea_, "Aktualizacja Bazy Danych");
    loop_.oArea = oArea_;
    rt::settings().deletedHidden = true;
    if (!OTWORZ(cBaza_, "install.dbf", "ins")) return end(kNoFirmList);
    firms_ = 0;
    for (db::area().goTop(); !db::area().eof(); db::area().skip()) ++firms_;
    if (firms_ < 1) return end(kNoFirm);
    const std::string n = fourPositions(firms_);
    OPISY(oArea_, nullptr, "?", n + "/" + n);
    LICZNIK_RESTART(firms_, "Przetwarzanie danych (1)...");
    if (!markUnfinished(cBaza_)) return end(kCannotMark);
    db::select("ins");
    for (db::area().goTop(); !db::area().eof(); db::area().skip()) LICZNIK_STEP();
    return rt::Next::Go;
  }

  // Reads: ins, each firm. Writes: every firm's upgrade, the report's
  // entries and the error log's lines (loop_), public\ins_raport.txt when a
  // firm failed; ins and every firm table closed.
  rt::Next firms() {
    if (!loop_.run(firms_)) return end(kStopped);
    OPISY(oArea_, "Analiza Katalogu public...", "?", "?");
    CLOSEALL();
    ZAMKNIJ("ins");
    if (!loop_.errors.empty()) writeInstallReport(cBaza_, loop_.errors);
    return rt::Next::Go;
  }

  // Reads: cOld. Writes: what each public step above it writes.
  rt::Next publicSteps() {
    runPublicSteps(cBaza_, cProgram_, cOld_);
    return rt::Next::Go;
  }

  // Reads: the shared tables. Writes: their indexes; a table left without
  // its index ends the run partly done with the report and the error log
  // written and the database unstamped, so the next run repeats the public
  // steps and the rebuild.
  rt::Next sharedIndexes() {
    const std::vector<std::string> unindexed = NTX_PUB(cBaza_, !(cOld_ < kXmlAndFullIndexBelow));
    if (unindexed.empty()) return rt::Next::Go;
    outcome_.sharedIndexesFailed = true;
    loop_.errors.push_back(indexFailureEntry(unindexed));
    loop_.failures += std::string("Nie udało się utworzyć indeksów tabel wspólnych. Napraw bazę i spróbuj jeszcze raz!"_852);
    loop_.failures += "\r\n";
    writeInstallReport(cBaza_, loop_.errors);
    WRITEFILE(".\\error.log", rt::oemToAnsi(loop_.failures));
    return rt::Next::Stop;
  }

  // Reads: the kit's wb.dbf, the failed firms. Writes: the database's
  // wersja.dbf as the kit's with ok "T" when every firm was done, else "N";
  // .\error.log when a firm failed, whether or not the stamp was written.
  rt::Next stamp() {
    const bool stamped = stampDatabase(cBaza_, cProgram_, outcome_.failedFirms.empty());
    closeEverything();
    if (!loop_.failures.empty()) WRITEFILE(".\\error.log", rt::oemToAnsi(loop_.failures));
    if (!stamped) {
      outcome_.stampFailed = true;
      return rt::Next::Stop;
    }
    return rt::Next::Go;
  }

  // The run's one way out: every table closed, the outcome given.
  DatabaseOutcome exit() {
    closeEverything();
    return std::move(outcome_);
  }

 private:
  rt::Next end(std::string_view message) {
    outcome_.stoppedBy = std::string(message);
    return rt::Next::Stop;
  }

  gui::Window* oParent_;
  const std::string& cProgram_;
  const std::string& cBaza_;
  const std::string& cOld_;
  gui::Dialog*& oDlg_;
  gui::Window*& oArea_;
  DatabaseOutcome outcome_;
  FirmLoop loop_;
  int firms_ = 0;
};

using U = DatabaseUpgrade;
constexpr rt::Part<U> kDatabaseUpgrade[] = {
    {"lock", &U::takeLock},           {"references", &U::refreshReferences}, {"structure steps", &U::structureSteps},
    {"firm list", &U::firmList},      {"firms", &U::firms},                  {"public steps", &U::publicSteps},
    {"shared indexes", &U::sharedIndexes}, {"stamp", &U::stamp},
};

}  // namespace

DatabaseOutcome UPGRADE_NOWEJ_BAZY(gui::Window* oParent, const std::string& cProgram, const std::string& cBaza,
                                   const std::string& cOld, gui::Dialog*& oDlg, gui::Window*& oArea) {
  FirmNumberScope numFir;
  steps::DriverScope context;
  readWorkstationName(cProgram);
  DatabaseUpgrade upgrade(oParent, cProgram, cBaza, cOld, oDlg, oArea);
  rt::runParts(upgrade, kDatabaseUpgrade);
  return upgrade.exit();
}

}  // namespace engine
