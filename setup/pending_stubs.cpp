// TEMPORARY: the procedures until the engine lands.
#include "setup/setup.h"
namespace setup {
void INSTALUJ_UPGRADE(gui::Dialog*, gui::Entry*, bool&) {}
void INSTALUJ_PIERWSZA(gui::Dialog*, gui::Entry*, gui::Entry*, bool&) {}
}
