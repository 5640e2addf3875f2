// The one shape of a scope that swaps a hook: Install puts its argument in
// place and returns the hook it replaced, which the scope's end puts back,
// also when an exception leaves it.
#pragma once

#include <utility>

namespace rt {

// Where a service lives: the one installed, else the system's own, made on
// first use. Its install is the setter a ServiceScope takes.
template <class Service, class System>
struct ServiceSlot {
  Service* installed = nullptr;
  Service& get() {
    static System system;
    return installed ? *installed : system;
  }
  Service* install(Service* s) { return std::exchange(installed, s); }
};

// A hook (a handler, a pointer) in force for one scope.
template <class Hook, Hook (*Install)(Hook)>
class HookScope {
 public:
  explicit HookScope(Hook hook) : previous_(Install(std::move(hook))) {}
  ~HookScope() { Install(std::move(previous_)); }
  HookScope(const HookScope&) = delete;
  HookScope& operator=(const HookScope&) = delete;

 private:
  Hook previous_;
};

// A service object installed for one scope; the caller keeps it alive.
template <class Service, Service* (*Install)(Service*)>
class ServiceScope : HookScope<Service*, Install> {
 public:
  explicit ServiceScope(Service& s) : HookScope<Service*, Install>(&s) {}
};

}  // namespace rt
