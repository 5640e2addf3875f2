// The speed record of an upgrade: the class under which this run's duration
// is recorded, the estimate before a run and the record after it.
#pragma once

namespace engine {

// The speed class of this run: 4 at start, 5 once a one-firm upgrade rebuilt
// all of a firm's indexes, 1 after the duration was recorded.
int& wskaznik_czasu();

}  // namespace engine
