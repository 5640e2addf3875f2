// Services of Windows itself behind small interfaces, so tests can swap
// them as they swap the clock: the font table (a font file leaves it before
// the file is deleted), the family and build number of the system, and the
// loudspeaker's tones.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/rt/scope.h"

namespace rt {

// --- font registration ---------------------------------------------------------

class Fonts {
 public:
  virtual ~Fonts() = default;
  // Takes the font file at path (1250) out of the system's font table.
  // true when the system removed it; false when it was not registered or the
  // call failed. Nothing is raised or shown.
  virtual bool removeFontResource(std::string_view path) = 0;
};

Fonts& fonts();
// Installs a font service (nullptr: the system's again); returns the previous one.
Fonts* setFonts(Fonts* f);

// GDI's RemoveFontResourceW on the path.
class SystemFonts : public Fonts {
 public:
  bool removeFontResource(std::string_view path) override;
};

using FontsScope = ServiceScope<Fonts, setFonts>;

// --- the system's version ----------------------------------------------------------

struct WindowsVersion {
  std::string family;  // "WIN9X" for Windows 95, 98 and ME, "WINNT" for the others
  int build = 0;       // the build number, e.g. 19045 (Windows 10) or 22631 (Windows 11)
};

class OsInfo {
 public:
  virtual ~OsInfo() = default;
  virtual WindowsVersion windowsVersion() = 0;
};

OsInfo& osInfo();
// Installs a version source (nullptr: the system's again); returns the previous one.
OsInfo* setOsInfo(OsInfo* o);

// The version the system reports of itself (not the one a manifest makes it
// tell the program); build 0 when it cannot be read.
class SystemOsInfo : public OsInfo {
 public:
  WindowsVersion windowsVersion() override;
};

// A fixed answer, for tests that need a given Windows.
class FixedOsInfo : public OsInfo {
 public:
  FixedOsInfo(std::string family, int build) : v_{std::move(family), build} {}
  WindowsVersion windowsVersion() override { return v_; }

 private:
  WindowsVersion v_;
};

using OsInfoScope = ServiceScope<OsInfo, setOsInfo>;

// --- tones ---------------------------------------------------------------------------

class Tones {
 public:
  virtual ~Tones() = default;
  // One tone of frequency Hz; duration counts, as the runtime's does, in 1/18 s.
  virtual void tone(int frequency, double duration) = 0;
};

Tones& tones();
// Installs a tone service (nullptr: the system's again); returns the previous one.
Tones* setTones(Tones* t);

// The system's Beep; rt::tone (files.h) plays through tones().
class SystemTones : public Tones {
 public:
  void tone(int frequency, double duration) override;
};

using TonesScope = ServiceScope<Tones, setTones>;

}  // namespace rt
