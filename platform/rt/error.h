// Runtime errors and error traps. A raised error goes to the current handler
// (the "error block"): a local trap leaves its protected block by throwing
// Break; the standard handler asks Cancel / Retry / Ignore.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/rt/scope.h"
#include "platform/rt/value.h"

namespace rt {

enum class Severity { Warning = 1, Error = 2, Catastrophic = 3 };

// Generic error codes of the runtime (genCode).
enum GenCode {
  kErrArg = 1, kErrBound = 2, kErrNoVar = 5, kErrNoFunc = 7, kErrZeroDiv = 9, kErrNumeric = 10,
  kErrSyntax = 11, kErrDataType = 12, kErrWidth = 15, kErrCreate = 20, kErrOpen = 21,
  kErrClose = 22, kErrRead = 23, kErrWrite = 24, kErrPrint = 25, kErrUnsupported = 30,
  kErrLimit = 31, kErrCorruption = 32, kErrDataWidth = 33, kErrNoAlias = 35, kErrShared = 36,
  kErrAppendLock = 40, kErrLock = 41,
};

struct Error {
  Value args;  // NIL or an array of the failed operation's arguments
  bool canDefault = false;
  bool canRetry = false;
  bool canSubstitute = false;
  Value cargo;
  std::string description;
  std::string filename;
  int genCode = 0;
  std::string operation;
  int osCode = 0;
  Severity severity = Severity::Error;
  int subCode = 0;
  std::string subSystem = "BASE";
  int tries = 0;
  // The cause as the programs tell it to the user (852, ";" breaks lines),
  // set where it is known; "" leaves the boxes to errorMessage.
  std::string message;
};
using ErrorPtr = std::shared_ptr<Error>;

// What a handler asks of the failing operation when it returns.
enum class Recovery { Retry, Default };

using ErrorHandler = std::function<Recovery(const ErrorPtr&)>;

// Thrown to leave the innermost protected block with the error that caused it.
struct Break {
  ErrorPtr error;
};

// The handler in force; starts as the standard handler.
const ErrorHandler& errorHandler();
// Installs a handler and returns the previous one.
ErrorHandler setErrorHandler(ErrorHandler handler);

// Installs a handler for one scope and puts the previous one back on every exit.
using ErrorHandlerScope = HookScope<ErrorHandler, setErrorHandler>;

// The handler of a local trap: any error leaves the protected block.
ErrorHandler breakHandler();

// Hands err to the current handler. Returns when the handler asks for a
// retry or the default; throws Break when it leaves the block.
Recovery raise(const ErrorPtr& err);

// Builds and raises an error in one call; returns what the handler asked.
Recovery raiseError(int genCode, std::string description, std::string operation = {},
                    std::string filename = {}, int osCode = 0, bool canRetry = false,
                    bool canDefault = false, Value args = {}, std::string subSystem = "BASE",
                    int subCode = 0);

// Runs fn as a protected block: the error that broke out of it, or null.
template <class F>
ErrorPtr protect(F&& fn) {
  try {
    fn();
    return nullptr;
  } catch (const Break& b) {
    return b.error ? b.error : std::make_shared<Error>();
  }
}

// A local trap around fn: errors inside leave fn; the caller's handler is in
// force again on every return. Returns the error, or null when fn finished.
template <class F>
ErrorPtr trapped(F&& fn) {
  ErrorHandlerScope scope(breakHandler());
  return protect(std::forward<F>(fn));
}

// --- the standard handler -----------------------------------------------------

// Shows the error with "Cancel", "Retry" (when the error allows it) and
// "Ignore" (when it allows a default), writes the error log, and on Cancel
// runs the exit procedure and ends the program with error level 1. An error
// that carries its message is shown in the programs' Polish instead: that
// message, titled "Błąd!", with "Przerwij", "Ponów" and "Ignoruj" in the
// same roles; the log still gets errorMessage.
Recovery standardHandler(const ErrorPtr& err);

// The error in the runtime's words, as the log and the reports keep it.
std::string errorMessage(const Error& err);
// What a box tells the user: the error's message when it has one, else errorMessage.
std::string userMessage(const Error& err);

// The platform's own error log, in the current folder (never error.log,
// which belongs to the programs).
inline constexpr const char* kErrorLogName = "qorrterr.log";

// The procedure run before the program ends (the tables' exit procedure).
void setExitProcedure(std::function<void()> proc);
void runExitProcedure();

// Ends the program with an error level. Tests replace the ending.
[[noreturn]] void terminateProgram(int level);
void setTerminateHook(std::function<void(int)> hook);  // must not return

}  // namespace rt
