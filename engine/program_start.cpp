#include "engine/program_start.h"

#include <exception>

#include "platform/rt/chain.h"
#include "platform/rt/error.h"
#include "platform/rt/text.h"
#include "storage/storage.h"

namespace engine {

namespace {

class ProgramRun {
 public:
  ProgramRun(const ProgramSettings& settings, void (*guisys)(), const std::function<int()>& main)
      : settings_(settings), guisys_(guisys), main_(main) {}

  // Reads: the program's settings. Writes: every layer's installed settings,
  // the table engines, the program's GUISYS, APPEXIT as the exit procedure.
  rt::Next start() {
    installSettings(settings_);
    TABSYS();
    guisys_();
    rt::setExitProcedure(APPEXIT);
    return rt::Next::Go;
  }

  // Reads and writes what the program's MAIN does; level_.
  rt::Next main() {
    level_ = main_();
    return rt::Next::Go;
  }

  // Writes: every table committed and closed.
  rt::Next exitProcedure() {
    rt::runExitProcedure();
    return rt::Next::Go;
  }

  int level() const { return level_; }

 private:
  const ProgramSettings& settings_;
  void (*guisys_)();
  const std::function<int()>& main_;
  int level_ = 0;
};

using R = ProgramRun;
constexpr rt::Part<R> kProgramRun[] = {
    {"program start", &R::start}, {"main", &R::main}, {"exit procedure", &R::exitProcedure}};

}  // namespace

int runProgram(const ProgramSettings& settings, void (*guisys)(), const std::function<int()>& main,
               const std::function<int(const std::function<int()>& run)>& lastCatch) {
  ProgramRun run(settings, guisys, main);
  const int level = lastCatch([&] {
    rt::runParts(run, kProgramRun);
    return run.level();
  });
  // The run's one way out: the exit procedure runs once, so after a failure
  // that left it behind it runs here.
  const int ending = lastCatch([] {
    rt::runExitProcedure();
    return 0;
  });
  return level != 0 ? level : ending;
}

std::optional<std::string> failureOf(const std::function<void()>& fn) {
  try {
    fn();
    return std::nullopt;
  } catch (const rt::Break& b) {
    return b.error ? rt::strTran(rt::userMessage(*b.error), ";", "\r\n") : std::string("?");
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "?";
  }
}

}  // namespace engine
