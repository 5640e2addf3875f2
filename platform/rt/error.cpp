/*
 * Brings a runtime error to the installed handler and hands its verdict back to the code that
 * raised it. raiseError fills in an Error and passes it to raise, which calls the handler; the
 * standard one logs, asks the user, and on cancel runs the exit procedure and ends the process.
 * The handler, exit procedure and terminate hook are each a single function shared by the whole
 * process.
 */
#include "platform/rt/error.h"

#include <cstdio>

#include "platform/rt/clock.h"
#include "platform/rt/files.h"
#include "platform/rt/num.h"
#include "platform/rt/text.h"
#include "platform/rt/ui.h"

#include <windows.h>

namespace rt {

using namespace literals;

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
  // An empty handler brings back the standard one, so raise has something to call.
  current() = handler ? std::move(handler) : ErrorHandler(standardHandler);
  return prev;
}

ErrorHandler breakHandler() {
  // Throws instead of returning, so raise never gives a verdict under this handler.
  return [](const ErrorPtr& e) -> Recovery { throw Break{e}; };
}

Recovery raise(const ErrorPtr& err) {
  // Counts on the error object itself, so raising the same one again shows how often it was tried.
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
  // A nonzero subCode takes precedence over genCode.
  std::string s = "Error " + e.subSystem + "/" + numberText(e.subCode ? e.subCode : e.genCode);
  if (!e.description.empty()) s += "  " + e.description;
  if (!e.operation.empty()) s += ": " + e.operation;
  if (!e.filename.empty()) s += ";" + e.filename;
  if (e.osCode) s += ";(DOS Error " + numberText(e.osCode) + ")";
  return s;
}

std::string userMessage(const Error& e) { return e.message.empty() ? errorMessage(e) : e.message; }

namespace {
void appendErrorLog(const std::string& msg) {
  int h = fileOpen(kErrorLogName, kOpenReadWrite);
  // Creates the log only if it cannot be opened; if both fail, the entry is dropped without
  // raising a second error.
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
  // Logged before the box opens, so the entry exists whatever the user picks.
  appendErrorLog(errorMessage(*err));
  // The roles of the buttons, in the box's order.
  enum Role { kCancel, kRetry, kIgnore };
  std::vector<Role> roles{kCancel};
  if (err->canRetry) roles.push_back(kRetry);
  if (err->canDefault) roles.push_back(kIgnore);
  // A cause the programs know is told in their words.
  const bool told = !err->message.empty();
  static constexpr std::string_view kRuntime[] = {"Cancel", "Retry", "Ignore"};
  static constexpr std::string_view kPolish[] = {"Przerwij", "Ponów"_852, "Ignoruj"};
  std::vector<std::string> buttons;
  for (Role r : roles) buttons.emplace_back(told ? kPolish[r] : kRuntime[r]);
  const int pick = ui().choose(userMessage(*err), told ? "Błąd!"_852 : std::string_view("Error"), buttons);
  // pick counts from 1 and indexes roles, not the enum: without Retry, button 2 is Ignore.
  // Anything out of range, such as a closed box giving 0, means cancel.
  const Role role = pick >= 1 && pick <= static_cast<int>(roles.size()) ? roles[static_cast<std::size_t>(pick - 1)] : kCancel;
  if (role == kRetry) return Recovery::Retry;
  if (role == kIgnore) return Recovery::Default;
  runExitProcedure();
  terminateProgram(1);
}

void setExitProcedure(std::function<void()> proc) { exitProc() = std::move(proc); }

void runExitProcedure() {
  auto p = std::move(exitProc());
  // Cleared before the call, so an exit procedure that fails and leads back here is not run again;
  // a moved-from function is not sure to be empty.
  exitProc() = nullptr;  // at most once
  if (p) p();
}

void terminateProgram(int level) {
  // A hook that returns still lets the process end; only one that throws gets past ExitProcess.
  if (terminateHook()) terminateHook()(level);
  ExitProcess(static_cast<UINT>(level));
}

void setTerminateHook(std::function<void(int)> hook) { terminateHook() = std::move(hook); }

}  // namespace rt
