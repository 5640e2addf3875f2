// How long the table engine waits for a lock another user holds before it
// gives up with a runtime error: pauses of 10 ms, each followed by a try.
// The calls above it (storage's REK_ADD, REK_LOCK, ...) wait around their own
// tries as storage/settings.h says; these waits come inside each such try
// only where the engine itself must have the lock.
#pragma once

namespace db {

struct LockWait {
  int pauses;
  int pauseHundredths;
  constexpr int hundredths() const { return pauses * pauseHundredths; }
};

// Writing a shared table's index file (lockIndexForWrite with wait): a try,
// then up to 100 pauses of 10 ms and a try: a wait of 1 s.
inline constexpr LockWait kIndexWriteWait{100, 1};
// Allocating blocks of a shared memo file: up to 100 tries, each failed one
// followed by a pause of 10 ms: a wait of 1 s.
inline constexpr LockWait kMemoAllocWait{100, 1};
// Appending a record with its memos or index keys (a shared table, or one
// with tags or memos): a try, then up to 500 pauses of 10 ms and a try: a
// wait of 5 s.
inline constexpr LockWait kAppendWait{500, 1};

}  // namespace db
