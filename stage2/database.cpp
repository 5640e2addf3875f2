// velmarch's database upgrade driver and one-firm upgrade. The database's
// version record changes last, after the firms, the public steps and the
// shared indexes, so a run that ends anywhere before leaves the old version
// and the next run goes through every part again (each firm resumes from
// its own record).
#include "dialogs/dialogs.h"
#include "engine/database.h"
#include "engine/structure_steps.h"
#include "platform/rt/chain.h"
#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/num.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "platform/table/table.h"
#include "stage2/internal.h"
#include "stage2/stage2.h"
#include "steps/frame.h"
#include "steps/steps.h"
#include "storage/storage.h"

using namespace rt::literals;

namespace stage2 {

namespace {

using stage2_detail::kCrLf;
// Below it the str\xml\ templates are refreshed and the shared tables repaired.
constexpr std::string_view kXmlAndFullIndexBelow = "025.01.048";

// ",kod,kod," of str\ue.dbf in table order, the codes as stored; "," when
// the table does not open or has no field kod (nothing of this version reads it).
std::string euCountries(const std::string& cBaza) {
  std::string list = ",";
  if (!OTWORZ(cBaza + "str\\", "ue.dbf", "ue")) return list;
  db::WorkArea& ue = db::area();
  if (const int kod = ue.fieldPos("kod"))
    for (ue.goTop(); !ue.eof(); ue.skip()) list += ue.get(kod).text() + ",";
  ZAMKNIJ("ue");
  return list;
}

// " (0007): " + the firm's name, or the firm folder's path when its
// firma.dbf does not open or cannot be read.
std::string firmLabel(const std::string& cFirm, double nr) {
  std::optional<std::string> ident;
  if (rt::trapped([&] { ident = engine::firmIdent(cFirm); })) ident.reset();
  ZAMKNIJ("fir");
  return ident ? " (" + rt::strZero(nr, 4) + "): " + *ident : rt::ansiToOem(cFirm);
}

// Text into a character field, cut to its width as the stored files' engine does.
void putCut(db::WorkArea& a, std::string_view field, std::string_view text) {
  const int pos = a.fieldPos(field);
  if (pos == 0) {
    a.put(field, rt::Value(std::string(text)));  // the missing field's runtime error
    return;
  }
  const auto width = static_cast<std::size_t>(a.structure()[static_cast<std::size_t>(pos - 1)].len);
  a.put(pos, rt::Value(std::string(text.substr(0, width))));
}

struct FirmLoop {
  const std::string& cBaza;
  const std::string& cOld;
  const std::string& cNewDb;
  const std::string& cNewPrg;
  std::vector<std::string>& failedFirms;     // their numbers in four digits
  std::vector<std::string>& untouchedFirms;  // those of them left as they were
  std::vector<std::string> errors;           // the report's entries

  // err is null for a break that carried no error object.
  void recordFailure(const std::string& label, double nr, const rt::Error* err) {
    errors.push_back(std::string("Błąd instalacji: "_852) + label + ";");
    // A firm that no run finishes by itself says so whatever its place.
    const std::string untouched = err ? steps::frame::untouchedFirmReport(*err) : std::string();
    if (!untouched.empty()) {
      errors.back() += untouched.substr(1) + ";";
      untouchedFirms.push_back(rt::strZero(nr, 4));
    }
    // Only the run's first failed firm carries the description.
    if (errors.size() == 1 && err) errors.back() += engine::ERR_PIS(*err);
    failedFirms.push_back(rt::strZero(nr, 4));
  }

  void run(db::WorkArea* ins) {
    for (ins->goTop(); !ins->eof(); ins->skip()) {
      const std::uint32_t recno = ins->recNo();
      const double nr = ins->get("nr").num();
      const std::optional<std::string> number = engine::firmNumberText(nr);
      const std::string cFirm = engine::firmFolder(cBaza, number.value_or(rt::numberText(nr)));
      rt::vars().num_fir = number ? static_cast<int>(nr) : 0;  // a damaged number never becomes an int
      const std::string label = firmLabel(cFirm, nr);
      LICZNIK_STEP(1, label);
      bool withErrorObject = true;
      rt::ErrorPtr err = engine::protectFirm(
          [&] {
            if (!number)
              rt::raiseError(rt::kErrBound, "Firm number " + rt::numberText(nr) + " does not fit the firm folder's name",
                             "firma", cBaza + "install.dbf");
            stage2_detail::passPointOfNoReturn();
            MAKEFIR(cBaza, cFirm, cNewDb, cNewPrg, cOld);
          },
          withErrorObject);
      if (err) CLOSEALL();
      ins = &engine::firmListAt(cBaza, recno);
      putCut(*ins, "gdzie", err ? "Błąd"_852 : std::string_view());
      if (err) recordFailure(label, nr, withErrorObject ? err.get() : nullptr);
    }
  }
};

// public\ins_raport.txt: the stamp line and the entries when something
// failed, the firms the steps changed significantly when there are any.
void writeReport(const std::string& cBaza, const std::string& cNewPrg, const std::vector<std::string>& errors) {
  const std::vector<std::string>& tlist = steps::context().tlist;
  if (errors.empty() && tlist.empty()) return;
  std::string text;
  if (!errors.empty()) {
    text = engine::reportStamp() + "      Raport z instalacji wersji: " + cNewPrg;
    text += std::string(kCrLf) + std::string(59, '-');
    for (const std::string& e : errors) text += std::string(kCrLf) + engine::reportEntry(e);
  }
  if (!tlist.empty()) {
    text += std::string(kCrLf) + "Lista firm w ktorych dokonano istotnych zmian:";
    text += std::string(kCrLf) + std::string(46, '-');
    for (const std::string& firm : tlist) text += std::string(kCrLf) + "Firma: " + firm;
    text += kCrLf;
  }
  WRITEFILE(cBaza + "public\\ins_raport.txt", text);
}

}  // namespace

namespace {

// velmarch's database installation as a chain of parts (kDatabaseInstall
// below); every part goes on, and an error in any of them ends the run
// through the caller's guard.
class DatabaseInstall {
 public:
  DatabaseInstall(const std::string& cBaza, const std::string& cOldDbVersion, const std::string& cNewDbVersion,
                  const std::string& cNewProgramVersion)
      : cBaza_(cBaza), cOld_(cOldDbVersion), cNewProgram_(cNewProgramVersion),
        loop_{cBaza, cOldDbVersion, cNewDbVersion, cNewProgramVersion, outcome_.failedFirms,
              outcome_.untouchedFirms, {}} {}

  // Reads: str\ue.dbf, the kit's str\ reference files and xml\. Writes:
  // kraje_ue, the database's reference files and, for an old database,
  // str\xml\ (a kit without xml\ leaves the database's as they are).
  rt::Next references() {
    LICZNIK_RESTART(35, "Przygotowanie do instalacji (2)...");
    steps::context().kraje_ue = euCountries(cBaza_);
    LICZNIK_STEP();
    engine::refreshReferenceFiles(cBaza_, [] { LICZNIK_STEP(); });
    if (cOld_ < kXmlAndFullIndexBelow && rt::folderExists(".\\xml")) {
      DEL_KAT(cBaza_ + "str\\xml\\");
      COPY_KAT(".\\xml\\", cBaza_ + "str\\xml\\");
    }
    LICZNIK_STEP();
    return rt::Next::Go;
  }

  // Reads: cOld. Writes: what each structure step above it writes; the last
  // run's reports go. The reference files and str\xml\ are the kit's own and
  // come again with the next run; the first step that runs changes what the
  // old program uses.
  rt::Next structureSteps() {
    for (const engine::StructureStep& s : engine::structureSteps()) {
      if (cOld_ < s.version) {
        stage2_detail::passPointOfNoReturn();
        s.velmarch(cBaza_);
      }
      LICZNIK_STEP();
    }
    rt::settings().deletedHidden = true;
    DEL_FILE(cBaza_ + "public\\ins_raport.txt");
    DEL_FILE(cBaza_ + "public\\hif_raport.rtf");
    LICZNIK_STEP();
    return rt::Next::Go;
  }

  // Reads: install.dbf, each firm. Writes: every firm's upgrade, each firm
  // row's gdzie, the report's entries and the failures (loop_). A firm list
  // that is missing (perhaps for a moment, on a network) or does not open is
  // an error here, before any firm, with the database unstamped.
  rt::Next firms() {
    if (!OTWORZ(cBaza_, "install.dbf", "ins"))
      rt::raiseError(rt::kErrOpen, "The firm list cannot be opened", "OTWORZ", cBaza_ + "install.dbf");
    int firms = 0;
    for (db::area().goTop(); !db::area().eof(); db::area().skip()) ++firms;
    LICZNIK_STEP();
    LICZNIK_RESTART(firms, "Przygotowanie do instalacji (3)...");
    db::select("ins");
    loop_.run(&db::area());
    ZAMKNIJ("ins");
    return rt::Next::Go;
  }

  // Reads: cOld, the shared tables. Writes: what each public step above cOld
  // writes, public\ins_raport.txt, the shared indexes (unindexed_ the tables
  // left without theirs). The failed firms are on record before the shared
  // indexes, which may end the run with an error.
  rt::Next sharedTables() {
    stage2_detail::passPointOfNoReturn();
    DEL_KAT(cBaza_ + "str\\", "*.cdx");
    DEL_KAT(cBaza_ + "str\\", "*.ntx");
    DEL_KAT(cBaza_ + "public\\", "*.cdx");
    for (const engine::PublicStep& s : engine::publicSteps())
      if (cOld_ < s.version) s.velmarch(cBaza_);
    writeReport(cBaza_, cNewProgram_, loop_.errors);
    unindexed_ = engine::NTX_PUB(cBaza_, !(cOld_ < kXmlAndFullIndexBelow));
    return rt::Next::Go;
  }

  // Reads: unindexed_, the kit's wb.dbf. Writes: the database's wersja.dbf
  // as the kit's with ok "T" when every firm was done, else "N", only after
  // every shared index was built; the report again when this part added to it.
  rt::Next stamp() {
    const std::size_t reported = loop_.errors.size();
    if (!unindexed_.empty()) {
      // Left unstamped: the next run repeats the public steps and the rebuild.
      std::string entry("Nie udało się utworzyć indeksów tabel wspólnych:;"_852);
      for (const std::string& t : unindexed_) entry += t + ".cdx;";
      loop_.errors.push_back(entry);
      outcome_.sharedIndexesFailed = true;
    } else {
      // The work copy of the stamp lies in the program folder's temp\.
      MKDIR("..\\temp");
      if (!engine::stampDatabase(cBaza_, "..\\", outcome_.failedFirms.empty())) {
        loop_.errors.push_back(std::string(
            "Nie udało się zapisać wersji bazy danych w pliku \"wersja.dbf\".;Uruchom instalację jeszcze raz!;"_852));
        outcome_.stampFailed = true;
      }
    }
    if (loop_.errors.size() != reported) writeReport(cBaza_, cNewProgram_, loop_.errors);
    return rt::Next::Go;
  }

  // The run's one way out: what failed.
  engine::DatabaseOutcome exit() { return std::move(outcome_); }

 private:
  const std::string& cBaza_;
  const std::string& cOld_;
  const std::string& cNewProgram_;
  engine::DatabaseOutcome outcome_;
  FirmLoop loop_;
  std::vector<std::string> unindexed_;
};

using D = DatabaseInstall;
constexpr rt::Part<D> kDatabaseInstall[] = {
    {"references", &D::references},      {"structure steps", &D::structureSteps}, {"firms", &D::firms},
    {"shared tables", &D::sharedTables}, {"stamp", &D::stamp},
};

}  // namespace

engine::DatabaseOutcome INSTALUJ_BAZE(const std::string& cBaza, const std::string& cOldDbVersion,
                                      const std::string& cNewDbVersion, const std::string& cNewProgramVersion) {
  steps::DriverScope context;
  engine::FirmNumberScope numFir;
  DatabaseInstall install(cBaza, cOldDbVersion, cNewDbVersion, cNewProgramVersion);
  rt::runParts(install, kDatabaseInstall);
  return install.exit();
}

void MAKEFIR(const std::string& cBaza, const std::string& cFirm, const std::string& cNewDbVersion,
             const std::string&, const std::string& cOldDbVersion) {
  engine::upgradeFirm(cFirm, std::string(), cBaza, cOldDbVersion, cNewDbVersion);
}

}  // namespace stage2
