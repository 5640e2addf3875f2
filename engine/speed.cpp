#include "engine/speed.h"

namespace engine {

int& wskaznik_czasu() {
  static int value = 4;
  return value;
}

}  // namespace engine
