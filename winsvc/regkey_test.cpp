// The registry key class and the plain readers against the real registry,
// each test on a key of its own.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "winsvc/registry_testing.h"
#include "winsvc/winsvc_internal.h"
#include "winsvc/winsvc.h"

using namespace rt::literals;
using winsvc::REGKEY;
using winsvc_testing::TestRegistryKey;

namespace {

// Type and ANSI size of a stored value, as the ANSI query reports them.
struct Stored {
  // Starting values that no finished query leaves behind: REG_NONE is 0 in Windows, so a zero type
  // here could pass for a stored one, and the -1 in code marks a key that could not be opened.
  std::uint32_t type = 99;
  std::uint32_t size = 0;
  long code = -1;
};
// Asks twice: the first call gets an empty buffer and brings back the size, the second reads into
// a buffer of that size. Only the second call's result is kept in code, so a missing value shows
// there as ERROR_FILE_NOT_FOUND. The size counts the terminator of a text: "abc" gives 4.
Stored stored(const TestRegistryKey& key, const std::string& name) {
  std::uintptr_t h = 0;
  Stored s;
  // No handle exists yet on this path, so there is nothing to close; the caller sees 99, 0 and -1.
  if (winsvc::REGOPENKEYEXA(winsvc::kHkeyCurrentUser, key.sub(), 0, winsvc::kKeyQueryValue, h) != 0) return s;
  std::string none;
  s.size = 0;
  winsvc::REGQUERYVALUEEXA(h, name, 0, s.type, none, s.size);
  std::string buf(s.size, ' ');
  s.code = winsvc::REGQUERYVALUEEXA(h, name, 0, s.type, buf, s.size);
  winsvc::REGCLOSEKEY(h);
  return s;
}

// Arrays compare as references; this compares their contents.
bool deepEqual(const rt::Value& a, const rt::Value& b) {
  // One array against one plain value also lands here and is left to ==.
  if (!a.isArray() || !b.isArray()) return a == b;
  // The sizes must agree before the loop, because one index runs through both arrays.
  if (a.array().size() != b.array().size()) return false;
  for (std::size_t i = 0; i < a.array().size(); ++i)
    if (!deepEqual(a.array()[i], b.array()[i])) return false;
  return true;
}

}  // namespace

// Software exists in the user's hive, so these cases need no test key. A leading backslash is
// dropped, as is a trailing one. The X in HKEY_CURRENT_USERX disappears too: the root is matched
// by its beginning, and the path resumes at the next backslash. A text without a known root leaves
// the name empty.
TEST(RegKeyName, RootsAndPathsAreRecognisedAsWritten) {
  struct Case {
    const char* text;
    bool status;
    const char* keyName;
  } cases[] = {
      {"\\HKEY_CURRENT_USER\\Software", true, "HKEY_CURRENT_USER\\Software"},
      {"HKEY_CURRENT_USER\\Software", true, "HKEY_CURRENT_USER\\Software"},
      {"hkey_current_user\\Software", false, ""},  // the root test is case-sensitive
      {"HKEY_CURRENT_USER", true, "HKEY_CURRENT_USER"},
      {"HKEY_CURRENT_USER\\", true, "HKEY_CURRENT_USER"},
      {"HKEY_CURRENT_USERX\\Software", true, "HKEY_CURRENT_USER\\Software"},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    REGKEY key(c.text);
    EXPECT_EQ(key.Status(), c.status) << c.text;
    EXPECT_EQ(key.KeyName(), c.keyName) << c.text;
  }
}

// Only names are checked, not Status, because current Windows keeps no HKEY_DYN_DATA to open. The
// name has to survive the constructor and MoveUp whether or not the key can be opened.
TEST(RegKeyName, EveryRootKeepsItsNameForNavigation) {
  REGKEY key("HKEY_CURRENT_CONFIG\\Software");
  EXPECT_EQ(key.KeyName(), "HKEY_CURRENT_CONFIG\\Software");
  key.MoveUp();
  EXPECT_EQ(key.KeyName(), "HKEY_CURRENT_CONFIG");
  REGKEY dyn("HKEY_DYN_DATA\\x");
  EXPECT_EQ(dyn.KeyName(), "HKEY_DYN_DATA\\x");
}

TEST(RegKeyCreate, MissingKeyIsCreatedOnlyWhenAsked) {
  TestRegistryKey t;
  // Without the second argument the constructor only looks; keyExists confirms through a separate
  // route that it left nothing behind.
  REGKEY missing(t.path() + "\\a");
  EXPECT_FALSE(missing.Status());
  EXPECT_FALSE(winsvc_testing::keyExists(t.sub() + "\\a"));
  missing.Create();
  EXPECT_TRUE(missing.Status());
  EXPECT_TRUE(winsvc_testing::keyExists(t.sub() + "\\a"));

  // Neither b nor c exists yet, so creating the key has to make both levels.
  REGKEY created(t.path() + "\\b\\c", true);
  EXPECT_TRUE(created.Status());
  EXPECT_TRUE(winsvc_testing::keyExists(t.sub() + "\\b\\c"));
}

// At the bare root MoveUp returns false and leaves the name alone, so a loop that climbs until
// false ends at the root instead of with an empty name.
TEST(RegKeyNavigation, MoveUpStopsAtTheRoot) {
  REGKEY key("HKEY_CURRENT_USER\\Software");
  EXPECT_TRUE(key.MoveUp());
  EXPECT_EQ(key.KeyName(), "HKEY_CURRENT_USER");
  EXPECT_FALSE(key.MoveUp());
  EXPECT_EQ(key.KeyName(), "HKEY_CURRENT_USER");
}

// A failed step down must neither create the sub key nor lose the current one. REJESTRY depends on
// this: it calls MoveDown without looking at the result and then writes to whatever key is
// current.
TEST(RegKeyNavigation, MoveDownGoesBackWhenTheSubKeyIsMissing) {
  TestRegistryKey t;
  REGKEY key(t.path());
  EXPECT_FALSE(key.MoveDown(""));
  EXPECT_FALSE(key.MoveDown("nope"));
  EXPECT_EQ(key.KeyName(), t.path());
  EXPECT_TRUE(key.Status());
  EXPECT_FALSE(winsvc_testing::keyExists(t.sub() + "\\nope"));
}

// The second argument decides where the object stands afterwards: left out, it stays on the
// parent; false moves it into the new key. Hence X is made beside Y, not above it.
TEST(RegKeyNavigation, NewKeyCreatesAndStaysOrMoves) {
  TestRegistryKey t;
  REGKEY key(t.path());
  EXPECT_TRUE(key.NewKey("X"));
  EXPECT_EQ(key.KeyName(), t.path());
  EXPECT_TRUE(winsvc_testing::keyExists(t.sub() + "\\X"));
  EXPECT_TRUE(key.NewKey("Y", false));
  EXPECT_EQ(key.KeyName(), t.path() + "\\Y");
  EXPECT_FALSE(key.NewKey(""));
  // The object moved to Y above, and neither the refused NewKey nor this refused MoveDown may
  // shift it.
  EXPECT_TRUE(key.MoveDown("") == false && key.KeyName() == t.path() + "\\Y");
}

// One REGKEY object serves the whole test, and its letters for saving and reading stay set between
// calls. The order therefore matters: the plain text has to be written before SaveStringType
// switches texts to binary.
TEST(RegKeyValues, EachKindIsStoredAsItsRegistryType) {
  TestRegistryKey t;
  REGKEY key(t.path());
  ASSERT_TRUE(key.SetValue("text", "abc"));
  EXPECT_EQ(stored(t, "text").type, winsvc::kRegSz);
  // Three letters and the terminator.
  EXPECT_EQ(stored(t, "text").size, 4u);
  EXPECT_EQ(key.GetValue("text"), rt::Value("abc"));

  // An empty text comes back as a text, not as nil, so it can be told from a missing value.
  ASSERT_TRUE(key.SetValue("empty", ""));
  EXPECT_EQ(key.GetValue("empty"), rt::Value(""));

  ASSERT_TRUE(key.SetValue("five", 5));
  EXPECT_EQ(stored(t, "five").type, winsvc::kRegDword);
  EXPECT_EQ(key.GetValue("five"), rt::Value(5));

  // A logical has no registry type of its own. SetValue still succeeds, but what it stores is a
  // REG_NONE value of zero bytes, and the true is lost on reading.
  ASSERT_TRUE(key.SetValue("flag", true));
  EXPECT_EQ(stored(t, "flag").type, winsvc::kRegNone);
  EXPECT_EQ(stored(t, "flag").size, 0u);
  EXPECT_TRUE(key.GetValue("flag").isNil());

  // From here on texts go out as raw bytes without a terminator, which is why the same "abc" now
  // takes 3 bytes instead of 4.
  EXPECT_EQ(key.SaveStringType(rt::Value("B")), "B");
  ASSERT_TRUE(key.SetValue("bin", "abc"));
  EXPECT_EQ(stored(t, "bin").type, winsvc::kRegBinary);
  EXPECT_EQ(stored(t, "bin").size, 3u);
  // The stored bytes stay the same; the letter only decides how they are read, C as text and N as
  // a number.
  key.ReadBinType(rt::Value("C"));
  EXPECT_EQ(key.GetValue("bin"), rt::Value("abc"));
  key.ReadBinType(rt::Value("N"));
  // The lowest byte comes first: 'a' is 0x61, 'b' 0x62 and 'c' 0x63, which makes 0x636261, or
  // 6513249.
  EXPECT_EQ(key.GetValue("bin"), rt::Value(0x636261));
}

TEST(RegKeyValues, NumbersThatNoDwordHoldsAreRefused) {
  TestRegistryKey t;
  REGKEY key(t.path());
  EXPECT_TRUE(key.SetValue("big", 4294967295.0));
  // 4294967295 is 0xFFFFFFFF. All 32 bits are stored, but reading takes them as signed, so the
  // largest DWORD returns as -1.
  EXPECT_EQ(key.GetValue("big"), rt::Value(-1));
  EXPECT_TRUE(key.SetValue("frac", 7.9));
  // The fraction is cut off, not rounded: 7.9 becomes 7.
  EXPECT_EQ(key.GetValue("frac"), rt::Value(7));
  // 1e12 is beyond 32 bits, and SetValue refuses it rather than storing its low part.
  EXPECT_FALSE(key.SetValue("huge", 1e12));
  EXPECT_EQ(stored(t, "huge").code, ERROR_FILE_NOT_FOUND);  // nothing was written
}

TEST(RegKeyValues, TextBytesPassThroughAsAPolishWindowsStoresThem) {
  TestRegistryKey t;
  REGKEY key(t.path());
  // The literal is in 852 and is turned into 1250 first, since SetValue hands text bytes on as
  // they are.
  const std::string ansi = rt::oemToAnsi("Łąka żółć"_852);
  ASSERT_TRUE(key.SetValue("pl", ansi));
  EXPECT_EQ(key.GetValue("pl"), rt::Value(ansi));
  wchar_t buf[64] = {};
  // RegGetValueW counts bytes, not characters: 64 wide characters are 128 bytes. Reading in UTF-16
  // past the class shows which letters Windows itself understood, which a round trip through
  // GetValue could not prove.
  DWORD size = sizeof buf;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, rt::ansiToWide(t.sub()).c_str(), L"pl", RRF_RT_REG_SZ, nullptr, buf,
                         &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(buf), L"Łąka żółć");
  // 852 bytes are not converted either: they come back as given.
  ASSERT_TRUE(key.SetValue("oem", "Łąka"_852));
  EXPECT_EQ(key.GetValue("oem").text(), "Łąka"_852);
}

TEST(RegKeyValues, ArraysComeBackEqual) {
  TestRegistryKey t;
  REGKEY key(t.path());
  rt::Array inner{rt::Value("x"), rt::Value(false)};
  // One element of each kind, among them nil, an array in the array and an empty array, so both
  // the nesting and the zero length pass through the serialised form.
  rt::Array a{rt::Value(1.5), rt::Value("Łąka"_852), rt::Value(rt::Date::fromYmd(2025, 1, 15)), rt::Value(true),
              rt::Value(), rt::Value(inner), rt::Value(rt::Array{})};
  ASSERT_TRUE(key.SetValue("arr", rt::Value(a)));
  // Arrays go to REG_BINARY without any call of SaveStringType.
  EXPECT_EQ(stored(t, "arr").type, winsvc::kRegBinary);
  rt::Value back = key.GetValue("arr");
  ASSERT_TRUE(back.isArray());
  // With == this would compare two different array references and fail although the contents
  // agree.
  EXPECT_TRUE(deepEqual(back, rt::Value(a)));
}

TEST(RegKeyValues, BinaryDataIsDecodedWithinTheBytesRead) {
  TestRegistryKey t;
  REGKEY key(t.path());
  // A serialised array claiming more elements or longer text than stored.
  std::string full = winsvc::detail::serialiseValue(rt::Value(rt::Array{rt::Value("abcdef"), rt::Value(2)}));
  // Each proper beginning of the serialised bytes is stored under its own name, from cut0 with no
  // bytes to one byte short of the whole. None of them may decode to a partial array; each has to
  // read as nil.
  for (std::size_t cut = 0; cut < full.size(); ++cut)
    winsvc_testing::writeRaw(t.sub(), L"cut" + std::to_wstring(cut), REG_BINARY, full.data(), static_cast<DWORD>(cut));
  for (std::size_t cut = 0; cut < full.size(); ++cut)
    EXPECT_TRUE(key.GetValue("cut" + std::to_string(cut)).isNil()) << cut;
  const char junk[] = "\x01\x02\x03";
  // The literal also holds a terminator, so the length is given as 3 to keep it out of the value.
  winsvc_testing::writeRaw(t.sub(), L"junk", REG_BINARY, junk, 3);
  EXPECT_TRUE(key.GetValue("junk").isNil());
  key.ReadBinType(rt::Value("N"));
  // What is no serialised value is still a number under N: 3 * 65536 + 2 * 256 + 1 = 197121.
  EXPECT_EQ(key.GetValue("junk"), rt::Value(0x030201));
  const unsigned char ff[] = {0xFF, 0xFF, 0xFF, 0xFF};
  winsvc_testing::writeRaw(t.sub(), L"dw", REG_DWORD, ff, 4);
  EXPECT_EQ(key.GetValue("dw"), rt::Value(-1));
}

// A letter that is not text is ignored, while an unknown letter is accepted and changes what later
// calls do. Both setters return the letter in force.
TEST(RegKeyValues, ReadLettersAreTakenOnlyAsText) {
  TestRegistryKey t;
  REGKEY key(t.path());
  key.SaveStringType(rt::Value("B"));
  key.SetValue("bin", "abc");
  // The number 5 leaves the setting alone, so the answer is the A that a new object starts with.
  EXPECT_EQ(key.ReadBinType(rt::Value(5)), "A");
  EXPECT_EQ(key.ReadBinType(rt::Value("X")), "X");
  // With X in force no reading applies to binary data, and the stored "abc" comes back as nil.
  EXPECT_TRUE(key.GetValue("bin").isNil());
  key.SaveStringType(rt::Value("Q"));
  // An unknown saving letter does not fail the write; the value is made, but as REG_NONE.
  EXPECT_TRUE(key.SetValue("none", "abc"));
  EXPECT_EQ(stored(t, "none").type, winsvc::kRegNone);
}

TEST(RegKeyValues, ExpandableTextsTakeTheEnvironment) {
  TestRegistryKey t;
  REGKEY key(t.path());
  rt::setEnv("QOR_T_DIR", "C:\\tmp");
  rt::setEnv("QOR_T_SELF", "%QOR_T_SELF%y");
  // A variable that is not set turns into nothing, a single percent sign stays, and the empty name
  // in "a%%b" vanishes. ExpandEnvironmentStrings of Windows would leave an unset name standing, so
  // it cannot simply replace this expansion.
  struct Case {
    const wchar_t* stored;
    std::string expected;
  } cases[] = {
      {L"%QOR_T_DIR%\\x", "C:\\tmp\\x"},
      {L"%QOR_T_NOT_SET%x", "x"},
      {L"50%", "50%"},
      {L"a%%b", "ab"},
      {L"%QOR_T_DIR%%QOR_T_DIR%", "C:\\tmpC:\\tmp"},
  };
  // Each round overwrites the same value "e", so the list further down holds exactly one entry.
  for (const auto& c : cases) {
    ASSERT_TRUE(winsvc_testing::writeRawText(t.sub(), L"e", REG_EXPAND_SZ, c.stored));
    EXPECT_EQ(key.GetValue("e"), rt::Value(c.expected)) << rt::wideToAnsi(c.stored);
  }
  // The value list expands as GetValue does.
  ASSERT_TRUE(winsvc_testing::writeRawText(t.sub(), L"e", REG_EXPAND_SZ, L"%QOR_T_DIR%\\v"));
  auto listed = key.ValueList();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0][1], rt::Value("C:\\tmp\\v"));
  // A variable that names itself ends after a bounded number of passes.
  ASSERT_TRUE(winsvc_testing::writeRawText(t.sub(), L"e", REG_EXPAND_SZ, L"%QOR_T_SELF%"));
  std::string self = key.GetValue("e").text();
  // Each pass puts the name back and adds one y: after two passes the text is %QOR_T_SELF%yy. The
  // test asks for at least two passes and, by the length, for an end to them, without fixing their
  // number.
  EXPECT_EQ(self.rfind("%QOR_T_SELF%yy", 0), 0u);
  EXPECT_LT(self.size(), 1000u);
  rt::setEnv("QOR_T_DIR", "");
  // A null value removes the variable from the process, so tests that run later do not find it.
  SetEnvironmentVariableW(L"QOR_T_DIR", nullptr);
  SetEnvironmentVariableW(L"QOR_T_SELF", nullptr);
}

TEST(RegKeyLists, KeysAndValuesSortCaseBlind) {
  TestRegistryKey t;
  REGKEY key(t.path());
  // NewKey stays on the parent here, which makes the three keys siblings.
  for (const char* k : {"b", "A", "c"}) key.NewKey(k);
  EXPECT_EQ(key.KeyList(), (std::vector<std::string>{"A", "b", "c"}));
  key.SetValue("zeta", "1");
  key.SetValue("Alpha", 2);
  key.Standard(rt::Value("def"));
  auto values = key.ValueList();
  ASSERT_EQ(values.size(), 3u);
  // The unnamed value is listed under an empty name, and that sorts before the others.
  EXPECT_EQ(values[0][0], rt::Value(""));
  EXPECT_EQ(values[0][1], rt::Value("def"));
  EXPECT_EQ(values[1][0], rt::Value("Alpha"));
  EXPECT_EQ(values[1][1], rt::Value(2));
  EXPECT_EQ(values[2][1], rt::Value("1"));
  // False lists the names alone; the pairs keep their shape with nil in second place.
  for (const auto& pair : key.ValueList(false)) EXPECT_TRUE(pair[1].isNil());

  // The loop above made this key and put nothing into it. A key without content and one that does
  // not exist both give empty lists.
  REGKEY empty(t.path() + "\\c");
  EXPECT_TRUE(empty.KeyList().empty());
  EXPECT_TRUE(empty.ValueList().empty());
  REGKEY missing(t.path() + "\\none");
  EXPECT_TRUE(missing.KeyList().empty());
}

TEST(RegKeyValues, StandardIsTheUnnamedValue) {
  TestRegistryKey t;
  REGKEY key(t.path());
  EXPECT_TRUE(key.Standard().isNil());
  // Given a value, Standard writes it and returns what the key then holds. REJESTRY compares that
  // answer with its title to learn whether the write took.
  EXPECT_EQ(key.Standard(rt::Value("x")), rt::Value("x"));
  EXPECT_EQ(key.GetValue(""), rt::Value("x"));
  EXPECT_EQ(key.Standard(rt::Value()), rt::Value("x"));  // no value writes nothing
}

TEST(RegKeyDelete, ValuesAndLeafKeysGo) {
  TestRegistryKey t;
  REGKEY key(t.path());
  key.SetValue("v", "1");
  EXPECT_TRUE(key.DelValue("v"));
  EXPECT_TRUE(key.GetValue("v").isNil());
  // Deleting what is already gone counts as a failure.
  EXPECT_FALSE(key.DelValue("v"));
  key.NewKey("leaf");
  EXPECT_TRUE(key.DelKey("leaf"));
  EXPECT_FALSE(winsvc_testing::keyExists(t.sub() + "\\leaf"));
  // One call makes both deep and er, which gives deep a sub key and so makes it undeletable for
  // DelKey.
  key.NewKey("deep\\er");
  EXPECT_FALSE(key.DelKey("deep"));  // only one level is deleted
  EXPECT_TRUE(winsvc_testing::keyExists(t.sub() + "\\deep\\er"));
}

// An unknown root can't be mended by Create, and each later call answers with false, nil or an
// empty list.
TEST(RegKeyFailures, NothingWorksWithoutARoot) {
  REGKEY key("NOWHERE\\x");
  EXPECT_FALSE(key.Status());
  key.Create();
  EXPECT_FALSE(key.Status());
  EXPECT_TRUE(key.GetValue("a").isNil());
  EXPECT_FALSE(key.SetValue("a", "b"));
  EXPECT_FALSE(key.DelValue("a"));
  EXPECT_FALSE(key.DelKey("a"));
  EXPECT_TRUE(key.KeyList().empty());
}

// Positions count from 1, and 0 means not found. Matches may overlap: "aa" starts at 1, 2 and 3 in
// "aaaa", so the second is at 2. An occurrence number of zero or less comes back unchanged, and an
// empty search text finds nothing.
TEST(Atnum, FindsTheNthOccurrence) {
  struct Case {
    const char* search;
    const char* text;
    int nth;
    int expected;
  } cases[] = {
      {"%", "a%b%c", 2, 4}, {"aa", "aaaa", 2, 2}, {"x", "abc", 1, 0}, {"a", "aaa", 0, 0},
      {"a", "aaa", -1, -1}, {"a", "aaa", 3, 3},   {"a", "aaa", 4, 0}, {"", "abc", 1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(winsvc::ATNUM(c.search, c.text, c.nth), c.expected) << c.search << " in " << c.text << " #" << c.nth;
}

// An empty value, a missing value and a missing key all give "", so a caller cannot tell them
// apart by the result.
TEST(QueryRegistry, ReadsValuesAsTheirBytes) {
  TestRegistryKey t;
  winsvc_testing::writeRawText(t.sub(), L"name", REG_SZ, L"PC-01");
  winsvc_testing::writeRawText(t.sub(), L"empty", REG_SZ, L"");
  winsvc_testing::writeRawText(t.sub(), L"exp", REG_EXPAND_SZ, L"%TEMP%\\x");
  const unsigned char dw[] = {1, 2, 3, 4};
  winsvc_testing::writeRaw(t.sub(), L"dw", REG_DWORD, dw, 4);
  using winsvc::QUERYREGISTRY;
  EXPECT_EQ(QUERYREGISTRY(winsvc::kHkeyCurrentUser, t.sub(), "name"), "PC-01");
  EXPECT_EQ(QUERYREGISTRY(winsvc::kHkeyCurrentUser, t.sub(), "empty"), "");
  // Unlike GetValue of REGKEY, this reader leaves the variables of an expandable text as stored.
  EXPECT_EQ(QUERYREGISTRY(winsvc::kHkeyCurrentUser, t.sub(), "exp"), "%TEMP%\\x");
  // A DWORD is data to its last byte, not a text with a terminator.
  EXPECT_EQ(QUERYREGISTRY(winsvc::kHkeyCurrentUser, t.sub(), "dw"), std::string("\1\2\3\4", 4));
  EXPECT_EQ(QUERYREGISTRY(winsvc::kHkeyCurrentUser, t.sub(), "missing"), "");
  EXPECT_EQ(QUERYREGISTRY(winsvc::kHkeyCurrentUser, t.sub() + "\\missing", "name"), "");
}

// The text needs 7 bytes, six letters and the terminator, and the buffer has 3. The call must
// report the 7 and leave the buffer untouched, so that a caller can enlarge it and ask again.
TEST(QueryRegistry, SmallBufferGetsTheNeededSize) {
  TestRegistryKey t;
  winsvc_testing::writeRawText(t.sub(), L"v", REG_SZ, L"abcdef");
  std::uintptr_t h = 0;
  ASSERT_EQ(winsvc::REGOPENKEYEXA(winsvc::kHkeyCurrentUser, t.sub(), 0, winsvc::kKeyQueryValue, h), 0);
  std::uint32_t type = 0, size = 3;
  std::string buf(3, '#');
  EXPECT_EQ(winsvc::REGQUERYVALUEEXA(h, "v", 0, type, buf, size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(buf, "###");
  // A size larger than the buffer given is held to the buffer.
  size = 100;
  EXPECT_EQ(winsvc::REGQUERYVALUEEXA(h, "v", 0, type, buf, size), ERROR_MORE_DATA);
  EXPECT_EQ(winsvc::REGCLOSEKEY(h), 0);
}
