// The shared index catalogue's payment passes in the progress window.
#include <gtest/gtest.h>

#include <map>

#include "dialogs/dialogs.h"
#include "engine/database.h"
#include "engine/ntx_pub_testing.h"

using engine_testing::Fields;
using namespace rt::literals;

namespace {

using NtxPub = engine_testing::NtxPubTest;

}  // namespace

// Each payment pass restarts the progress window with its caption and a total
// of its rows / 100, and moves it once per 100 rows: qorsetup before rows 1,
// 101, 201 ..., velmarch after rows 100, 200 .... The window's state is read
// whenever a shared table is opened (the next pass opens its tables before it
// restarts the window) and after the call.
TEST_F(NtxPub, PaymentPassesShowTheirCaptionsAndMoveOncePerHundredRows) {
  auto rows = [](const char* prefix, int n, const std::function<Fields(int, const std::string&)>& row) {
    std::vector<Fields> out;
    for (int i = 1; i <= n; ++i) out.push_back(row(i, prefix + std::to_string(i)));
    return out;
  };
  append(pub("wpit"), rows("W", 250, [](int, const std::string& id) {
           return Fields{{"LPP", id}, {"PIT", "4"}, {"LPP_O", id}, {"RMC", "202501"}};
         }));
  append(pub("fpit"), rows("F", 100, [](int, const std::string& id) {
           return Fields{{"LPP", id}, {"PIT", "36"}, {"RMC", "202501"}, {"NRFIR", id}};
         }));
  append(pub("pit_zap"), rows("Z", 201, [](int, const std::string& id) { return Fields{{"LPP", id}}; }));

  // caption: total, most advances seen
  std::map<std::string, std::pair<double, double>> seen;
  const auto note = [&] {
    const LicznikState s = LICZNIK_STATE();
    if (!s.box) return;
    auto& [total, done] = seen[s.box->caption()];
    total = s.total;
    done = std::max(done, s.done);
  };
  engine_testing::WatchedFiles watch([&](std::string_view path) {
    if (rt::lower(path).find("\\public\\") != std::string::npos) note();
  });
  gui::DialogOptions o;
  o.size = {500, 300};
  gui::Dialog* owner = gui::createDialog(o);
  for (const bool velmarch : {false, true}) {
    SCOPED_TRACE(velmarch ? "velmarch" : "qorsetup");
    if (velmarch) asVelmarch();
    LICZNIK_OPEN(gui::Vec{10, 10}, 400, 15, std::string(), owner);
    seen.clear();
    {
      rt::FileSystemScope scope(watch);
      EXPECT_TRUE(engine::NTX_PUB(base).empty());
      note();
    }
    const std::map<std::string, std::pair<double, double>> expected{
        {std::string("Tworzenie indeksów..."_852), {15, velmarch ? 19 : 18}},
        {std::string("Sumowanie zapłat (1)..."_852), {2.5, velmarch ? 2 : 3}},
        {std::string(" Sumowanie zapłat (2)..."_852), {1, 1}},
        {std::string(" Sumowanie zapłat (3)..."_852), {2.01, velmarch ? 2 : 3}},
    };
    seen.erase("");
    EXPECT_EQ(expected, seen);
    LICZNIK_CLOSE();
  }
  owner->destroy();
}
