#include "platform/rt/chain.h"

#include <functional>
#include <utility>

#include "platform/rt/testing.h"

namespace rt {

namespace {

std::function<void(std::string_view)>& partsObserver() {
  static std::function<void(std::string_view)> observer;
  return observer;
}

}  // namespace

void partEnded(std::string_view name) {
  if (partsObserver()) partsObserver()(name);
}

}  // namespace rt

namespace rt_testing {

PartsScope::PartsScope(std::function<void(std::string_view)> observer)
    : previous_(std::exchange(rt::partsObserver(), std::move(observer))) {}
PartsScope::~PartsScope() { rt::partsObserver() = std::move(previous_); }

}  // namespace rt_testing
