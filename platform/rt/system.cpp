#include "platform/rt/system.h"

#include <windows.h>

#include "platform/rt/text.h"

namespace rt {

namespace {

Fonts* g_fonts = nullptr;
OsInfo* g_osInfo = nullptr;

// The layout of the system's own version record, read through ntdll, which
// reports the real version whatever the program's manifest claims.
struct OsVersionRecord {
  ULONG size;
  ULONG major, minor, build, platform;
  WCHAR servicePack[128];
};
using RtlGetVersionFn = LONG(WINAPI*)(OsVersionRecord*);

}  // namespace

Fonts& fonts() {
  static SystemFonts system;
  return g_fonts ? *g_fonts : system;
}

Fonts* setFonts(Fonts* f) {
  Fonts* previous = g_fonts;
  g_fonts = f;
  return previous;
}

bool SystemFonts::removeFontResource(std::string_view path) {
  return RemoveFontResourceW(ansiToWide(path).c_str()) != 0;
}

OsInfo& osInfo() {
  static SystemOsInfo system;
  return g_osInfo ? *g_osInfo : system;
}

OsInfo* setOsInfo(OsInfo* o) {
  OsInfo* previous = g_osInfo;
  g_osInfo = o;
  return previous;
}

WindowsVersion SystemOsInfo::windowsVersion() {
  WindowsVersion v{"WINNT", 0};
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto get = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                         reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                   : nullptr;
  OsVersionRecord r{};
  r.size = sizeof r;
  if (get && get(&r) == 0) {
    v.build = static_cast<int>(r.build);
    if (r.platform == VER_PLATFORM_WIN32_WINDOWS) v.family = "WIN9X";
  }
  return v;
}

}  // namespace rt
