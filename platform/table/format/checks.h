// Whether reads check what they meet for damage: always, but for the bench
// that shows what the checks cost (testing.h).
#pragma once

namespace db {

extern bool gReadChecks;
inline bool readChecks() { return gReadChecks; }

}  // namespace db
