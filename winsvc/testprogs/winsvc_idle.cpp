// Stays alive so a test can see it in the process list; ends on its own
// after a minute should the test not end it.
#include <windows.h>

int main() {
  Sleep(60000);
  return 0;
}
