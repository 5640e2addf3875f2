/*
 * Sends font, version and tone requests to the installed service or, without one, to the Windows
 * service made on first use. Each kind has its own slot, and the getters look into it at every
 * call, so a swap takes effect at once.
 */
#include "platform/rt/system.h"

#include <windows.h>

#include "platform/rt/files.h"
#include "platform/rt/text.h"

namespace rt {

namespace {

ServiceSlot<Fonts, SystemFonts> g_fonts;
ServiceSlot<OsInfo, SystemOsInfo> g_osInfo;
ServiceSlot<Tones, SystemTones> g_tones;

// The layout of the system's own version record, read through ntdll, which
// reports the real version whatever the program's manifest claims.
struct OsVersionRecord {
  ULONG size;
  ULONG major, minor, build, platform;
  WCHAR servicePack[128];
};
using RtlGetVersionFn = LONG(WINAPI*)(OsVersionRecord*);

}  // namespace

Fonts& fonts() { return g_fonts.get(); }
Fonts* setFonts(Fonts* f) { return g_fonts.install(f); }

bool SystemFonts::removeFontResource(std::string_view path) {
  return RemoveFontResourceW(ansiToWide(path).c_str()) != 0;
}

OsInfo& osInfo() { return g_osInfo.get(); }
OsInfo* setOsInfo(OsInfo* o) { return g_osInfo.install(o); }

WindowsVersion SystemOsInfo::windowsVersion() {
  // This answer stands when ntdll's function is not found or fails.
  WindowsVersion v{"WINNT", 0};
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto get = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                         reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                   : nullptr;
  OsVersionRecord r{};
  // The size must be filled in before the call, as it tells the system which record layout it is
  // given.
  r.size = sizeof r;
  if (get && get(&r) == 0) {
    v.build = static_cast<int>(r.build);
    if (r.platform == VER_PLATFORM_WIN32_WINDOWS) v.family = "WIN9X";
  }
  return v;
}

Tones& tones() { return g_tones.get(); }
Tones* setTones(Tones* t) { return g_tones.install(t); }

void SystemTones::tone(int frequency, double duration) {
  // Converts 1/18 s to the nearest millisecond: 9 gives 500 and 1 gives 56. Beep returns only when
  // the tone has ended.
  Beep(static_cast<DWORD>(frequency), static_cast<DWORD>(duration * 1000.0 / 18.0 + 0.5));
}

void tone(int frequency, double duration) { tones().tone(frequency, duration); }

}  // namespace rt
