// qorsample: writes generated sample installations (kit, program folder,
// database with firms) for tests, benches and the demo.
#include <cstdio>

int main() {
  std::fputs("usage: qorsample <what> <folder> [options]\n", stderr);
  return 2;
}
