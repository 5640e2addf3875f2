// The program-wide variables: each program's start fills them, the library
// reads them. Where the two programs' calls differ is each layer's settings
// (platform/rt/layer_settings.h).
#pragma once

#include <functional>
#include <string>


namespace rt {

struct ProgramVars {
  std::string wersja_p;        // kit's program version (qorsetup)
  std::string wersja_b;        // kit's database version (qorsetup)
  std::string wersja_qor;      // velmarch's counterparts of the two above
  std::string wersja_bazy;
  std::string roczek;          // the installation's year, "2025"
  std::string cProgram;        // program folder, ends in "\"
  std::string cBaza;           // database folder, ends in "\"
  std::string cPulpit;         // desktop folder
  std::string cMenu;           // Start-menu folder
  std::string nazwa_sieciowa;  // workstation name as configured
  std::string lpp_alfabet;     // codes 1..255 in collation order
  int num_fir = 0;

  // velmarch's event pump, run by its progress window at every call.
  std::function<void()> eventPump;
};

ProgramVars& vars();
void resetVars();  // the poll below stays

// The event poll of long waits in the layers beneath the dialogs (the table
// toolkit's append retries): serves the program's pending events, so its
// windows stay live, and says whether Esc was among them. The dialogs set it
// to their NIC as the program starts (dialogs/polls.cpp), in every program and
// test program that links them; without them none is set.
using EscPoll = bool (*)();
// Installs poll (nullptr: none) and returns the one before.
EscPoll setEscPoll(EscPoll poll);
// Runs the poll; false when none is set.
bool pollEsc();

}  // namespace rt
