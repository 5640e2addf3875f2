// Whether QOR runs on this machine: a walk over the process list looking
// for the executable name "QOR.EXE".
#include <windows.h>
#include <tlhelp32.h>

#include <cstddef>
#include <cstring>

#include "platform/rt/clock.h"
#include "platform/rt/text.h"
#include "winsvc/settings.h"
#include "winsvc/winsvc.h"

namespace winsvc {

static_assert(sizeof(ProcessEntry32) == sizeof(tagPROCESSENTRY32));
static_assert(offsetof(ProcessEntry32, th32DefaultHeapID) == offsetof(tagPROCESSENTRY32, th32DefaultHeapID));
static_assert(offsetof(ProcessEntry32, pcPriClassBase) == offsetof(tagPROCESSENTRY32, pcPriClassBase));
static_assert(offsetof(ProcessEntry32, szExeFile) == offsetof(tagPROCESSENTRY32, szExeFile));

namespace {

constexpr int kSettleHundredths = 50;

// The wide walk, its record copied into ours with the name in 1250 bytes,
// as a Polish Windows' ANSI walk would give it.
bool walkStep(HANDLE snapshot, ProcessEntry32& record, bool first) {
  PROCESSENTRY32W w{};
  w.dwSize = sizeof w;
  if (!(first ? Process32FirstW(snapshot, &w) : Process32NextW(snapshot, &w))) return false;
  record.cntUsage = w.cntUsage;
  record.th32ProcessID = w.th32ProcessID;
  record.th32DefaultHeapID = static_cast<std::uintptr_t>(w.th32DefaultHeapID);
  record.th32ModuleID = w.th32ModuleID;
  record.cntThreads = w.cntThreads;
  record.th32ParentProcessID = w.th32ParentProcessID;
  record.pcPriClassBase = w.pcPriClassBase;
  record.dwFlags = w.dwFlags;
  std::string name = rt::wideToAnsi(w.szExeFile);
  std::memset(record.szExeFile, 0, sizeof record.szExeFile);
  std::memcpy(record.szExeFile, name.data(), std::min(name.size(), sizeof record.szExeFile - 1));
  return true;
}

}  // namespace

bool IS_QOR_RUN() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ProcessEntry32 record;
  // The second-stage installer pauses whether or not the snapshot works.
  if (settings().processWalkSettlesFirst) rt::clock().pause(kSettleHundredths);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  record.dwSize = sizeof record;
  if (!settings().processWalkSettlesFirst) rt::clock().pause(kSettleHundredths);

  bool found = false;
  bool ok = walkStep(snapshot, record, true);
  while (ok) {
    if (rt::upper(rt::allTrim(record.szExeFile)) == "QOR.EXE") {
      found = true;
      break;
    }
    ok = walkStep(snapshot, record, false);
  }
  CloseHandle(snapshot);
  return found;
}

bool endProcess(long nPid) {
  if (nPid <= 0) return false;
  // Terminate, read process memory, query information.
  constexpr DWORD kAccess = 0x411;
  HANDLE h = OpenProcess(kAccess, FALSE, static_cast<DWORD>(nPid));
  if (!h) return false;
  const bool ended = TerminateProcess(h, 1) != 0;
  CloseHandle(h);
  return ended;
}

}  // namespace winsvc
