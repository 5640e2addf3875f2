// velmarch's database upgrade driver and one-firm upgrade (pending the
// engine's shared database pieces).
#include "stage2/stage2.h"

namespace stage2 {

void INSTALUJ_BAZE(const std::string&, const std::string&, const std::string&, const std::string&, std::string& cErr) {
  cErr.clear();
}

void MAKEFIR(const std::string&, const std::string&, const std::string&, const std::string&, const std::string&) {}

}  // namespace stage2
