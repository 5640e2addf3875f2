// The written traces of an upgrade: the installation report of the database
// and each firm's own report, plain text in 1250 with CR LF line ends.
#include "engine/database.h"
#include "engine/settings.h"
#include "platform/rt/clock.h"
#include "platform/rt/date.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"

namespace engine {

namespace {
constexpr std::string_view kCrLf = "\r\n";
}

std::string reportStamp() {
  rt::Clock& c = rt::clock();
  return "(" + rt::dtoc(c.today()) + "/" + rt::left(c.timeOfDay(), 5) + ")";
}

std::string reportEntry(std::string_view entry852) { return rt::strTran(rt::oemToAnsi(entry852), ";", kCrLf); }

bool writeInstallReport(const std::string& cBaza, const std::vector<std::string>& entries) {
  std::string text = reportStamp() + "  Raport z instalacji wersji: " + rt::vars().wersja_p;
  text += std::string(kCrLf) + std::string(48, '-');
  for (const std::string& e : entries) text += std::string(kCrLf) + reportEntry(e);
  return WRITEFILE(cBaza + "public\\ins_raport.txt", text);
}

bool writeFirmReport(const std::string& cFirm, const std::vector<std::string>& lines) {
  std::string text = reportStamp() + std::string(settings().reportTitleIndent, ' ') + "Raport z przetwarzania danych";
  text += std::string(kCrLf) + std::string(settings().reportRuleLength, '-');
  for (const std::string& line : lines) text += std::string(kCrLf) + rt::oemToAnsi(line);
  return WRITEFILE(cFirm + "ins_raport.txt", text);
}

}  // namespace engine
