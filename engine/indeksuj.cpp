#include "engine/indeksuj.h"

namespace engine {

void INDEKSUJ(const std::string&) {}

}  // namespace engine
