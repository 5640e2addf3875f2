// A procedure as a chain of named parts, walked by one runner. The order of
// the work reads at a glance from the chain's table, each part carries its
// own contract (what it reads, what it writes), and a part's name in the
// table is the one place where observers see it.
//
//   const rt::Part<Upgrade> kUpgrade[] = {{"lock", &Upgrade::lock}, {"firms", &Upgrade::firms}};
//   rt::runParts(upgrade, kUpgrade);
//   return upgrade.exit();
//
// A part returns Go to hand on to the next, or Stop to end the run there
// (having noted in the run why). After the parts the run's one exit follows:
// the run's own exit(), which closes what the run opened and turns how it
// ended into its reply, whatever part ended it.
#pragma once

#include <cstddef>
#include <string_view>

namespace rt {

enum class Next { Go, Stop };

template <class Run>
struct Part {
  std::string_view name;
  Next (Run::*body)();
};

// Tells the test's observer (rt_testing::PartsScope) that the work named
// `name` has ended and the run goes on; nothing without an observer. The
// runner calls it for each part; long parts may call it for their own
// pieces (the firm loop per firm). An exception the observer throws leaves
// from here as one the part itself had thrown.
void partEnded(std::string_view name);

// Runs the parts on run in their order until one returns Stop, each part
// that returns Go told by its name (partEnded). Returns the name of the part
// that stopped the run, "" when every part went on. Catches nothing: a
// runtime error's break or any other exception leaves at once, and the
// caller's exit follows only on a return.
template <class Run, std::size_t N>
std::string_view runParts(Run& run, const Part<Run> (&parts)[N]) {
  for (const Part<Run>& part : parts) {
    if ((run.*part.body)() == Next::Stop) return part.name;
    partEnded(part.name);
  }
  return {};
}

}  // namespace rt
