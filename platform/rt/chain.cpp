/*
 * Passes each ended part's name to one replaceable observer kept in a function-local static; while
 * it is empty, partEnded does nothing.
 */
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

PartsObserver setPartsObserver(PartsObserver observer) {
  // Returning the old observer lets a caller restore it.
  return std::exchange(rt::partsObserver(), std::move(observer));
}

}  // namespace rt_testing
