// qordemo: the demo's own program (scripts/demo.sh runs it under Wine). It
// writes the sample installations, then walks the roads of the real
// qorsetup.exe and velmarch.exe as a user would, with pictures of their
// windows. Never part of the shipped programs.
//   qordemo generate <folder>   both sample installations under folder
//   qordemo upgrade <folder>    qorsetup's upgrade road on the first
//   qordemo velmarch <folder>   velmarch's road on the second
#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "storage/storage.h"
#include "testsupport/harness/prefix.h"
#include "testsupport/harness/process.h"
#include "testsupport/harness/unix.h"
#include "testsupport/roads/installation.h"
#include "testsupport/roads/user.h"

namespace {

// Where one road's installation lies: its files under the demo's folder,
// its database on the prefix's mapped drive, in a folder with a blank.
struct Places {
  std::string root, kit, program, database, desktop, menu, shots;
};

Places places(const std::string& folder, const std::string& road) {
  Places p;
  p.root = folder + road + "\\";
  p.program = p.root + "QOR2025\\";
  p.kit = road == "velmarch" ? p.program + "install\\" : p.root + "kit\\";
  p.database = harness::mappedDrive() + road + "\\Dane QOR\\";
  p.desktop = p.root + "Pulpit\\";
  p.menu = p.root + "Menu Start\\";
  p.shots = folder + "shots\\" + road + "\\";
  return p;
}

void makeFolder(const std::string& f) {
  if (!rt::folderExists(f) && !MAKEDIR(f)) throw std::runtime_error("cannot make " + f);
}

void say(const std::string& text852) { std::printf("%s\n", rt::oemToUtf8(text852).c_str()); }

void generate(const std::string& folder) {
  if (harness::mappedDrive().empty()) throw std::runtime_error("the prefix has no mapped drive X:");
  for (const std::string road : {"upgrade", "velmarch"}) {
    const Places p = places(folder, road);
    for (const std::string& f : {p.desktop, p.menu, p.shots}) makeFolder(f);
    roads::writeKit(p.kit);
    roads::InstallationSpec recipe;
    recipe.program = p.program;
    recipe.database = p.database;
    recipe.fillerRows = 150;
    roads::writeInstallation(recipe);
    if (road == "velmarch") {
      // The update as QOR unpacks it: the kit's files beside its own archive.
      const std::string zipName = std::string(roads::kKitQor) + ".zip";
      const harness::UnixResult z = harness::runUnix(
          "t=$(mktemp -u /tmp/qorkitXXXXXX.zip) && zip -q -X -r \"$t\" . && mv \"$t\" " + zipName, p.kit, 120000);
      if (!z.ran || z.exitCode != 0) throw std::runtime_error("zip of the update failed: " + z.output);
    }
    say("generated " + road + ": kit " + p.kit + ", program folder " + p.program + ", database " + p.database);
  }
}

void printLog(const roads::RoadLog& log, const roads::Camera& camera) {
  say(roads::describe(log));
  if (!log.firmLabels.empty()) {
    std::string labels = "  firm labels in the progress window:";
    for (const std::string& l : log.firmLabels) labels += " " + l;
    say(labels);
  }
  for (const std::string& f : camera.taken) say("  picture " + f);
  for (const std::string& f : camera.failed) say("  no picture " + f);
}

int upgrade(const std::string& folder) {
  const Places p = places(folder, "upgrade");
  harness::ShellFoldersScope shell(p.desktop, p.menu);
  roads::Camera camera(p.shots);
  roads::QorsetupRoad road;
  road.exe = harness::builtProgram("qorsetup");
  road.kit = p.kit;
  road.arguments = roads::qorsetupArguments();
  road.camera = &camera;
  say("qorsetup.exe " + road.arguments + " in " + p.kit + ", upgrading " + p.program);
  const roads::RoadLog log = roads::upgradeRoad(road, rt::ansiToOem(p.program));
  printLog(log, camera);
  return log.ok() ? 0 : 1;
}

int velmarch(const std::string& folder) {
  const Places p = places(folder, "velmarch");
  harness::ShellFoldersScope shell(p.desktop, p.menu);
  roads::Camera camera(p.shots);
  roads::VelmarchRoad road;
  road.exe = p.kit + "velmarch.exe";
  road.folder = p.kit;
  road.arguments = roads::velmarchArguments(p.database);
  road.camera = &camera;
  say("velmarch.exe " + road.arguments + " in " + p.kit);
  roads::RoadLog log = roads::velmarchRoad(road);
  // velmarch starts QOR without waiting for it: its record may follow a moment later.
  const std::vector<harness::QorStart> starts = harness::awaitQorStarts(p.program);
  if (starts.empty() && log.ok()) log.failure = "velmarch ended without starting QOR again";
  for (const harness::QorStart& s : starts) say("  QOR started in " + rt::ansiToOem(s.folder) + " with " + rt::ansiToOem(s.commandLine));
  printLog(log, camera);
  return log.ok() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: qordemo generate|upgrade|velmarch <folder>\n", stderr);
    return 2;
  }
  const std::string command = argv[1];
  std::string folder = argv[2];
  if (folder.back() != '\\') folder += '\\';
  try {
    TABSYS();
    STARTINIT();
    if (command == "generate") {
      generate(folder);
      return 0;
    }
    if (command == "upgrade") return upgrade(folder);
    if (command == "velmarch") return velmarch(folder);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qordemo %s: %s\n", command.c_str(), e.what());
    return 1;
  }
  std::fputs("usage: qordemo generate|upgrade|velmarch <folder>\n", stderr);
  return 2;
}
