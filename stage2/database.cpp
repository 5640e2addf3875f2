// velmarch's database upgrade driver and one-firm upgrade. The database's
// version record changes last, after the firms, the public steps and the
// shared indexes, so a run that ends anywhere before leaves the old version
// and the next run goes through every part again (each firm resumes from
// its own record).
#include "dialogs/dialogs.h"
#include "engine/database.h"
#include "engine/structure_steps.h"
#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/num.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "platform/table/table.h"
#include "stage2/stage2.h"
#include "steps/steps.h"
#include "storage/storage.h"

using namespace rt::literals;

namespace stage2 {

namespace {

constexpr std::string_view kCrLf = "\r\n";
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
  std::string& cErr;
  std::vector<std::string> errors;  // the report's entries
  bool allDone = true;

  void recordFailure(const std::string& label, double nr, const rt::Error& err) {
    errors.push_back(std::string("Błąd instalacji: "_852) + label + ";");
    // Only the run's first failed firm carries the description.
    if (errors.size() == 1) errors.back() += engine::ERR_PIS(err);
    cErr += "Nie przetworzono firmy nr " + rt::strZero(nr, 4);
    allDone = false;
  }

  void run(db::WorkArea* ins) {
    for (ins->goTop(); !ins->eof(); ins->skip()) {
      const std::uint32_t recno = ins->recNo();
      const double nr = ins->get("nr").num();
      const std::optional<std::string> number = engine::firmNumberText(nr);
      const std::string cFirm = engine::firmFolder(cBaza, number.value_or(rt::numberText(nr)));
      rt::vars().num_fir = number ? static_cast<int>(nr) : 0;  // a damaged number never becomes an int
      const std::string label = firmLabel(cFirm, nr);
      LICZNIK(1, nullptr, nullptr, label);
      rt::ErrorPtr err = engine::protectFirm([&] {
        if (!number)
          rt::raiseError(rt::kErrBound, "Firm number " + rt::numberText(nr) + " does not fit the firm folder's name",
                         "firma", cBaza + "install.dbf");
        MAKEFIR(cBaza, cFirm, cNewDb, cNewPrg, cOld);
      });
      if (err) CLOSEALL();
      ins = &engine::firmListAt(cBaza, recno);
      putCut(*ins, "gdzie", err ? "Błąd"_852 : std::string_view());
      if (err) recordFailure(label, nr, *err);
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

void INSTALUJ_BAZE(const std::string& cBaza, const std::string& cOldDbVersion, const std::string& cNewDbVersion,
                   const std::string& cNewProgramVersion, std::string& cErr) {
  steps::DriverScope context;
  engine::FirmNumberScope numFir;
  cErr.clear();
  LICZNIK("NEW", 35, "Przygotowanie do instalacji (2)...");

  steps::context().kraje_ue = euCountries(cBaza);
  LICZNIK();
  engine::refreshReferenceFiles(cBaza, [] { LICZNIK(); });
  // A kit without xml\ leaves the database's templates as they are.
  if (cOldDbVersion < kXmlAndFullIndexBelow && rt::folderExists(".\\xml")) {
    DEL_KAT(cBaza + "str\\xml\\");
    COPY_KAT(".\\xml\\", cBaza + "str\\xml\\");
  }
  LICZNIK();
  for (const engine::StructureStep& s : engine::structureSteps()) {
    if (cOldDbVersion < s.version) s.velmarch(cBaza);
    LICZNIK();
  }
  rt::settings().deletedHidden = true;
  DEL_FILE(cBaza + "public\\ins_raport.txt");
  DEL_FILE(cBaza + "public\\hif_raport.rtf");
  LICZNIK();

  // A database without a firm list has no firm; one that does not open
  // stops the run here, before any firm, with the database unstamped.
  FirmLoop loop{cBaza, cOldDbVersion, cNewDbVersion, cNewProgramVersion, cErr, {}};
  const bool hasFirms = rt::fileExists(cBaza + "install.dbf");
  int firms = 0;
  if (hasFirms) {
    if (!OTWORZ(cBaza, "install.dbf", "ins"))
      rt::raiseError(rt::kErrOpen, "The firm list cannot be opened", "OTWORZ", cBaza + "install.dbf");
    for (db::area().goTop(); !db::area().eof(); db::area().skip()) ++firms;
  }
  LICZNIK();
  LICZNIK("NEW", firms, "Przygotowanie do instalacji (3)...");
  if (hasFirms) {
    db::select("ins");
    loop.run(&db::area());
    ZAMKNIJ("ins");
  }

  DEL_KAT(cBaza + "str\\", "*.cdx");
  DEL_KAT(cBaza + "str\\", "*.ntx");
  DEL_KAT(cBaza + "public\\", "*.cdx");
  for (const engine::PublicStep& s : engine::publicSteps())
    if (cOldDbVersion < s.version) s.velmarch(cBaza);
  const std::vector<std::string> unindexed = engine::NTX_PUB(cBaza, !(cOldDbVersion < kXmlAndFullIndexBelow));

  if (!unindexed.empty()) {
    // Left unstamped: the next run repeats the public steps and the rebuild.
    std::string entry("Nie udało się utworzyć indeksów tabel wspólnych:;"_852);
    for (const std::string& t : unindexed) entry += t + ".cdx;";
    loop.errors.push_back(entry);
    cErr += std::string("Nie utworzono indeksów tabel wspólnych"_852);
  } else {
    // The work copy of the stamp lies in the program folder's temp\.
    MKDIR("..\\temp");
    if (!engine::stampDatabase(cBaza, "..\\", loop.allDone)) {
      loop.errors.push_back(std::string(
          "Nie udało się zapisać wersji bazy danych w pliku \"wersja.dbf\".;Uruchom instalację jeszcze raz!;"_852));
      cErr += std::string("Nie zapisano wersji bazy danych"_852);
    }
  }
  writeReport(cBaza, cNewProgramVersion, loop.errors);
}

void MAKEFIR(const std::string& cBaza, const std::string& cFirm, const std::string& cNewDbVersion,
             const std::string&, const std::string& cOldDbVersion) {
  engine::upgradeFirm(cFirm, std::string(), cBaza, cOldDbVersion, cNewDbVersion);
}

}  // namespace stage2
