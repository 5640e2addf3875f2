// A program that crashes at once (a write through a null pointer), for the
// check that a crash in the test prefix ends the program with its code.
#include <cstdio>

int main() {
  std::fputs("harness_crash: writing through a null pointer\n", stderr);
  std::fflush(stderr);
  // Read back through volatile, so the compiler can neither drop the write
  // nor turn it into a trap of its own.
  int* volatile nowhere = nullptr;
  *static_cast<volatile int*>(nowhere) = 1;
  return 0;
}
