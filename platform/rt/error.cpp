#include "platform/rt/error.h"

#include <cstdio>

#include "platform/rt/clock.h"
#include "platform/rt/files.h"
#include "platform/rt/num.h"
#include "platform/rt/text.h"
#include "platform/rt/ui.h"

#include <windows.h>

namespace rt {

namespace {
ErrorHandler& current() {
  static ErrorHandler h = standardHandler;
  return h;
}
std::function<void()>& exitProc() {
  static std::function<void()> p;
  return p;
}
std::function<void(int)>& terminateHook() {
  static std::function<void(int)> h;
  return h;
}
}  // namespace

const ErrorHandler& errorHandler() { return current(); }

ErrorHandler setErrorHandler(ErrorHandler handler) {
  ErrorHandler prev = std::move(current());
  current() = handler ? std::move(handler) : ErrorHandler(standardHandler);
  return prev;
}

ErrorHandler breakHandler() {
  return [](const ErrorPtr& e) -> Recovery { throw Break{e}; };
}

Recovery raise(const ErrorPtr& err) {
  ++err->tries;
  ErrorHandler h = current();  // a copy: the handler may install another
  return h(err);
}

Recovery raiseError(int genCode, std::string description, std::string operation,
                    std::string filename, int osCode, bool canRetry, bool canDefault, Value args,
                    std::string subSystem, int subCode) {
  auto e = std::make_shared<Error>();
  e->genCode = genCode;
  e->description = std::move(description);
  e->operation = std::move(operation);
  e->filename = std::move(filename);
  e->osCode = osCode;
  e->canRetry = canRetry;
  e->canDefault = canDefault;
  e->args = std::move(args);
  e->subSystem = std::move(subSystem);
  e->subCode = subCode;
  return raise(e);
}

std::string errorMessage(const Error& e) {
  std::string s = "Error " + e.subSystem + "/" + numberText(e.subCode ? e.subCode : e.genCode);
  if (!e.description.empty()) s += "  " + e.description;
  if (!e.operation.empty()) s += ": " + e.operation;
  if (!e.filename.empty()) s += ";" + e.filename;
  if (e.osCode) s += ";(DOS Error " + numberText(e.osCode) + ")";
  return s;
}

namespace {
void appendErrorLog(const std::string& msg) {
  int h = fileOpen(kErrorLogName, kOpenReadWrite);
  if (h < 0) h = fileCreate(kErrorLogName);
  if (h < 0) return;
  fileSeek(h, 0, kSeekEnd);
  std::string line = oemToAnsi(dtoc(clock().today()) + " " + clock().timeOfDay() + " " +
                               strTran(msg, ";", " ")) + "\r\n";
  fileWrite(h, line.data(), line.size());
  fileClose(h);
}
}  // namespace

Recovery standardHandler(const ErrorPtr& err) {
  std::string msg = errorMessage(*err);
  appendErrorLog(msg);
  std::vector<std::string> buttons{"Cancel"};
  if (err->canRetry) buttons.push_back("Retry");
  if (err->canDefault) buttons.push_back("Ignore");
  int pick = ui().choose(msg, "Error", buttons);
  const std::string& b = pick >= 1 && pick <= static_cast<int>(buttons.size()) ? buttons[pick - 1]
                                                                               : buttons[0];
  if (b == "Retry") return Recovery::Retry;
  if (b == "Ignore") return Recovery::Default;
  runExitProcedure();
  terminateProgram(1);
}

void setExitProcedure(std::function<void()> proc) { exitProc() = std::move(proc); }

void runExitProcedure() {
  auto p = std::move(exitProc());
  exitProc() = nullptr;  // at most once
  if (p) p();
}

void terminateProgram(int level) {
  if (terminateHook()) terminateHook()(level);
  ExitProcess(static_cast<UINT>(level));
}

void setTerminateHook(std::function<void(int)> hook) { terminateHook() = std::move(hook); }

}  // namespace rt
