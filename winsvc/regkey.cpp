// The registry key class and the plain registry readers. Both speak the
// ANSI functions' contract (single-byte names and texts) but call the wide
// functions and convert through our own 1250 table, so the bytes are those a
// Polish Windows gives whatever code page the machine runs under.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "winsvc/winsvc.h"
#include "winsvc/winsvc_internal.h"

namespace winsvc {

namespace {

// A self-referencing variable would make the expansion go on for ever.
constexpr int kMaxExpansionPasses = 256;
// Deeper nesting in stored binary data is taken as damage, not as a value.
constexpr int kMaxSerialDepth = 32;

// Ties the root's spelling in a key text to the number kept in nHKey_; Init searches the table by
// name and KeyName by number.
struct Root {
  const char* name;
  std::uintptr_t value;
};
// In the order the key text is tested.
constexpr Root kRoots[] = {
    {"HKEY_LOCAL_MACHINE", kHkeyLocalMachine}, {"HKEY_CLASSES_ROOT", kHkeyClassesRoot},
    {"HKEY_USERS", kHkeyUsers},                {"HKEY_CURRENT_USER", kHkeyCurrentUser},
    {"HKEY_CURRENT_CONFIG", kHkeyCurrentConfig}, {"HKEY_DYN_DATA", kHkeyDynData},
};

HKEY asHkey(std::uintptr_t n) {
  // The predefined roots are sign-extended on 64-bit Windows.
  if (n >= kHkeyClassesRoot && n <= kHkeyDynData)
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(static_cast<DWORD>(n))));
  // Handles from an earlier opening lie outside the root range and pass through unchanged.
  return reinterpret_cast<HKEY>(n);
}

std::uintptr_t asNumber(HKEY h) { return reinterpret_cast<std::uintptr_t>(h); }

std::wstring W(std::string_view s) { return rt::ansiToWide(s); }

bool isTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Bytes 2C 01 00 00 give 300. Short data counts as if filled up with zeros, so a lone FF is 255
// and empty data is 0.
std::int32_t littleEndian32(const std::string& data) {
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < 4 && i < data.size(); ++i)
    n |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
  return static_cast<std::int32_t>(n);
}

// Takes off one terminator at most; further NULs before it stay part of the text.
std::string textWithoutNul(const std::string& data) {
  if (!data.empty() && data.back() == '\0') return data.substr(0, data.size() - 1);
  return data;
}

// Replaces the first %name% pair in each pass and scans the result from the start, so references
// inside a variable's value are expanded too. An empty pair, %%, disappears.
std::string expandReferences(std::string t) {
  for (int pass = 0; pass < kMaxExpansionPasses && t.find('%') != std::string::npos; ++pass) {
    int p1 = ATNUM("%", t, 1);
    int p2 = ATNUM("%", t, 2);
    // A single percent sign has no partner and stays in the text.
    if (p2 == 0) break;
    // ATNUM counts from 1, so p1 used as an offset from 0 already points past the first percent
    // sign. In "%AB%x" p1 is 1 and p2 is 4: the name is 2 characters from offset 1, and the rest
    // starts at offset 4.
    std::string name = t.substr(static_cast<std::size_t>(p1), static_cast<std::size_t>(p2 - p1 - 1));
    std::string value = name.empty() ? std::string() : rt::getEnv(name);
    t = t.substr(0, static_cast<std::size_t>(p1 - 1)) + value + t.substr(static_cast<std::size_t>(p2));
  }
  return t;
}

// --- serialised form of values in REG_BINARY ------------------------------------------
// "QV1" then one value: a tag letter and its body, all little-endian.
//   U nil | L byte | N 8-byte double | D int32 day number | C uint32 length + bytes
//   A uint32 count + that many values. Objects are stored as nil.
constexpr std::string_view kSerialMagic = "QV1";

// Lowest byte first, the order littleEndian32 reads back: 300 goes out as 2C 01 00 00.
void put32(std::string& out, std::uint32_t n) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
}

// Appends to out, so an array's elements follow its count simply by recursion. The text "ab"
// becomes C, 02 00 00 00, a, b. A change to a tag or body must be matched in SerialReader::value.
void serialise(const rt::Value& v, std::string& out) {
  if (v.isNumber()) {
    out += 'N';
    double d = v.num();
    char b[8];
    std::memcpy(b, &d, 8);
    out.append(b, 8);
  } else if (v.isText()) {
    out += 'C';
    put32(out, static_cast<std::uint32_t>(v.text().size()));
    out += v.text();
  } else if (v.isDate()) {
    out += 'D';
    put32(out, static_cast<std::uint32_t>(v.date().dayNumber()));
  } else if (v.isLogical()) {
    out += 'L';
    out += v.logical() ? '\1' : '\0';
  } else if (v.isArray()) {
    out += 'A';
    put32(out, static_cast<std::uint32_t>(v.array().size()));
    for (const auto& e : v.array()) serialise(e, out);
  } else {
    out += 'U';
  }
}

// Reads one serialised value from a cursor that moves past what has been taken. It holds a
// reference to the data, which must outlive the reader.
class SerialReader {
 public:
  explicit SerialReader(const std::string& data) : d_(data) {}

  // Returns false on damage; v is to be used only after true. The outermost value has depth 0 and
  // array elements are one deeper than their array.
  bool value(rt::Value& v, int depth) {
    if (depth > kMaxSerialDepth || p_ >= d_.size()) return false;
    char tag = d_[p_++];
    std::uint32_t n = 0;
    switch (tag) {
      case 'U': v = rt::Value(); return true;
      case 'L':
        if (p_ + 1 > d_.size()) return false;
        v = rt::Value(d_[p_++] != '\0');
        return true;
      case 'N': {
        if (p_ + 8 > d_.size()) return false;
        double x;
        std::memcpy(&x, d_.data() + p_, 8);
        p_ += 8;
        v = rt::Value(x);
        return true;
      }
      case 'D':
        if (!get32(n)) return false;
        v = rt::Value(rt::Date::fromDayNumber(static_cast<std::int32_t>(n)));
        return true;
      case 'C':
        // Comparing with the bytes left, rather than adding n to the cursor, cannot overflow:
        // get32 has just made sure that the cursor is not past the end.
        if (!get32(n) || n > d_.size() - p_) return false;
        v = rt::Value(d_.substr(p_, n));
        p_ += n;
        return true;
      case 'A': {
        // Every element takes at least one byte, so a count past the rest is damage.
        if (!get32(n) || n > d_.size() - p_) return false;
        rt::Array a;
        a.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
          rt::Value e;
          // One damaged element makes the whole array fail, and the caller's v is not assigned.
          if (!value(e, depth + 1)) return false;
          a.push_back(std::move(e));
        }
        v = rt::Value(std::move(a));
        return true;
      }
      default: return false;
    }
  }
  // Lets the caller refuse data with bytes left over after a complete value.
  bool atEnd() const { return p_ == d_.size(); }

 private:
  bool get32(std::uint32_t& n) {
    if (p_ + 4 > d_.size()) return false;
    n = static_cast<std::uint32_t>(littleEndian32(d_.substr(p_, 4)));
    p_ += 4;
    return true;
  }
  const std::string& d_;
  std::size_t p_ = 0;
};

// NIL for data not in the serialised form.
rt::Value deserialise(const std::string& data) {
  // Data shorter than the mark compares as different too, so it also yields nil.
  if (data.compare(0, kSerialMagic.size(), kSerialMagic) != 0) return {};
  rt::Value v;
  // The reader refers to this copy, so it needs a name and must live as long as the reader.
  std::string body = data.substr(kSerialMagic.size());
  SerialReader reader(body);
  if (!reader.value(v, 0) || !reader.atEnd()) return {};
  return v;
}

// Trailing blanks in the setting do not count, but case does: "A " matches "A" and "a" does not.
bool sameLetter(const std::string& letter, const char* want) { return rt::trimRight(letter) == want; }

}  // namespace

namespace detail {

// The size is in bytes and texts arrive as wide characters, hence the division; an odd last byte
// is dropped. Other types keep their bytes as they are.
std::string ansiData(unsigned long type, const unsigned char* data, unsigned long size) {
  if (isTextType(type))
    return rt::wideToAnsi(std::wstring_view(reinterpret_cast<const wchar_t*>(data), size / sizeof(wchar_t)));
  return std::string(reinterpret_cast<const char*>(data), size);
}

std::string serialiseValue(const rt::Value& v) {
  std::string out(kSerialMagic);
  serialise(v, out);
  return out;
}

}  // namespace detail

// --- REGKEY -------------------------------------------------------------------------

REGKEY::REGKEY(std::string_view cPath, bool lCreate, bool lKeepTypes) { Init(cPath, lCreate, lKeepTypes); }

// The methods close the key before they return, so a handle is left here only when a closing
// failed.
REGKEY::~REGKEY() {
  if (nKeyHandle_ != 0) regCloseKey();
}

// Points the object at another key and finds out whether it exists. The handle is not kept: later
// methods open the key again from nHKey_ and cKey_. Moves within the registry pass lKeepTypes so
// that the chosen letters survive.
REGKEY& REGKEY::Init(std::string_view cPath, bool lCreate, bool lKeepTypes) {
  lStatus_ = false;
  nSubKeys_ = nMaxSubKeyLen_ = 0;
  nValues_ = nMaxValueNameLen_ = nMaxValueLen_ = 0;
  if (!lKeepTypes) {
    cReadBinaryTypeAs_ = "A";
    cSaveStringTypeAs_ = "C";
  }
  // The status is already false here, but the previous root and key remain in place.
  if (cPath.empty()) return *this;
  if (cPath.front() == '\\') cPath.remove_prefix(1);
  std::size_t slash = cPath.find('\\');

  nHKey_ = 0;
  for (const auto& root : kRoots) {
    if (cPath.substr(0, std::strlen(root.name)) == root.name) {
      nHKey_ = root.value;
      break;
    }
  }
  // With no root, later openings fail with code 1 without calling the registry.
  if (nHKey_ == 0) return *this;
  // "HKEY_CURRENT_USER\Software\X" has its first backslash at offset 17, so the key is
  // "Software\X". A bare root gives an empty key, which stands for the root itself.
  cKey_ = slash == std::string_view::npos ? std::string() : std::string(cPath.substr(slash + 1));

  if (regOpenKeyEx(cKey_, kKeyQueryValue) == 0) {
    lStatus_ = true;
  } else if (lCreate && regCreateKeyEx(cKey_) == 0) {
    lStatus_ = true;
  }
  // Needed after a failure as well, because an opening can fail in its information query and still
  // hold a handle.
  regCloseKey();
  return *this;
}

// Does nothing when the key is known to exist or has no valid root. Otherwise it tries an opening
// first, and creates the key only if that fails.
REGKEY& REGKEY::Create() {
  if (lStatus_ || nHKey_ == 0) return *this;
  if (regOpenKeyEx(cKey_, kKeyCreateSubKey) == 0) {
    lStatus_ = true;
  } else if (regCreateKeyEx(cKey_) == 0) {
    lStatus_ = true;
  }
  regCloseKey();
  return *this;
}

bool REGKEY::NewKey(std::string_view cSubKey, bool lBack) {
  // Taken before Init overwrites the root and key, as the way back.
  std::string old = KeyName();
  if (cSubKey.empty()) return false;
  // Creates the subkey if it is missing; an existing one is opened and counts as success too.
  Init(old + "\\" + std::string(cSubKey), true, true);
  if (!lStatus_) {
    Init(old, false, true);
    return false;
  }
  // Returns to the parent on request; without lBack the object stays on the new key.
  if (lBack) Init(old, false, true);
  return true;
}

// The name is relative to the current key. Windows refuses to delete a key that still has subkeys,
// and the result is then false.
bool REGKEY::DelKey(std::string_view cSubKey) {
  return change(kKeyAllAccess, [&](std::uintptr_t key) { return RegDeleteKeyW(asHkey(key), W(cSubKey).c_str()); });
}

// Turns stored bytes into a value by registry type; types without a case, REG_MULTI_SZ among them,
// give nil. For binary data the letter set through ReadBinType decides: A a serialised value, C
// the raw bytes, N a number from the first four.
rt::Value REGKEY::decode(std::uint32_t type, const std::string& data) const {
  switch (type) {
    case kRegSz: return rt::Value(textWithoutNul(data));
    case kRegExpandSz: return rt::Value(expandReferences(textWithoutNul(data)));
    case kRegBinary:
      if (sameLetter(cReadBinaryTypeAs_, "A")) return deserialise(data);
      if (sameLetter(cReadBinaryTypeAs_, "C")) return rt::Value(data);
      if (sameLetter(cReadBinaryTypeAs_, "N")) return rt::Value(littleEndian32(data));
      return {};
    // The number is signed, so a stored 4294967295 is read as -1.
    case kRegDword: return rt::Value(littleEndian32(data));
    default: return {};
  }
}

rt::Value REGKEY::GetValue(std::string_view cName) {
  nCallSuccess_ = 1;
  // Cleared first, so a failed opening or query returns nil and not the previous value.
  xValue_ = rt::Value();
  if (regOpenKeyEx(cKey_, kKeyRead) == 0) {
    // Sized by the key's longest value as this opening saw it: a value that
    // has grown since reads as no value.
    std::vector<unsigned char> buf(nMaxValueLen_ + 1);
    DWORD type = 0;
    DWORD size = nMaxValueLen_;
    nCallSuccess_ = RegQueryValueExW(asHkey(nKeyHandle_), W(cName).c_str(), nullptr, &type, buf.data(), &size);
    if (nCallSuccess_ == 0) xValue_ = decode(type, detail::ansiData(type, buf.data(), size));
  }
  // The closing puts its own code into nCallSuccess_, so that field no longer tells how the query
  // went.
  regCloseKey();
  return xValue_;
}

// Picks the registry type from the kind of value. Kinds without a branch, such as nil, dates and
// logicals, are written as REG_NONE with no data, which GetValue reads as nil.
bool REGKEY::SetValue(std::string_view cName, const rt::Value& xData) {
  nCallSuccess_ = 1;
  DWORD type = REG_NONE;
  std::string data;
  if (xData.isText()) {
    if (sameLetter(cSaveStringTypeAs_, "C")) {
      type = REG_SZ;
      std::wstring w = W(xData.text());
      // The size is in bytes and includes the terminator: "ab" takes 6.
      data.assign(reinterpret_cast<const char*>(w.c_str()), (w.size() + 1) * sizeof(wchar_t));
    } else if (sameLetter(cSaveStringTypeAs_, "B")) {
      type = REG_BINARY;
      data = xData.text();
    }
  } else if (xData.isNumber()) {
    // A number that no DWORD holds is refused rather than stored as another one.
    double n = std::trunc(xData.num());
    // The range joins signed and unsigned 32-bit numbers, from -2147483648 to 4294967295.
    if (!std::isfinite(n) || n < -2147483648.0 || n > 4294967295.0) return false;
    // Goes through a 64-bit integer because converting a negative double straight to an unsigned
    // type is undefined. So -1 becomes 4294967295, which decode turns back into -1.
    auto d = static_cast<std::uint32_t>(static_cast<std::int64_t>(n));
    type = REG_DWORD;
    put32(data, d);
  } else if (xData.isArray()) {
    type = REG_BINARY;
    // An array ignores the string letter; it is read back as an array only while the binary letter
    // is A.
    data = detail::serialiseValue(xData);
  }
  return change(kKeyWriteQuery, [&](std::uintptr_t key) {
    return RegSetValueExW(asHkey(key), W(cName).c_str(), 0, type,
                          data.empty() ? nullptr : reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size()));
  });
}

bool REGKEY::DelValue(std::string_view cName) {
  return change(kKeyAllAccess, [&](std::uintptr_t key) { return RegDeleteValueW(asHkey(key), W(cName).c_str()); });
}

// Shared frame of the writing methods: open with the wanted access, make one call, close. The call
// receives the open handle and must not keep it.
bool REGKEY::change(std::uint32_t nAccess, const std::function<long(std::uintptr_t)>& call) {
  bool result = false;
  nCallSuccess_ = 1;
  if (regOpenKeyEx(cKey_, nAccess) == 0) {
    nCallSuccess_ = call(nKeyHandle_);
    // Saved before the closing, which overwrites nCallSuccess_.
    result = nCallSuccess_ == 0;
  }
  regCloseKey();
  return result;
}

namespace {
// Names that differ only in case compare as equal, and the stable sorts below leave those in the
// order the registry listed them.
bool caseBlindLess(const std::string& a, const std::string& b) {
  return rt::collate(rt::upper(a), rt::upper(b)) < 0;
}
}  // namespace

std::vector<std::string> REGKEY::KeyList() {
  std::vector<std::string> list;
  nCallSuccess_ = 1;
  if (regOpenKeyEx(cKey_, kKeyRead) == 0) {
    // The count dates from the opening; a subkey removed since then gives an empty name and is
    // skipped.
    for (std::uint32_t i = 0; i < nSubKeys_; ++i) {
      std::string name = regEnumKeyEx(i);
      if (!name.empty()) list.push_back(std::move(name));
    }
  }
  regCloseKey();
  std::stable_sort(list.begin(), list.end(), caseBlindLess);
  return list;
}

// Gives {name, value} pairs sorted by name. Without lValues the second element is nil, but the
// pair still has two elements.
std::vector<rt::Array> REGKEY::ValueList(bool lValues) {
  std::vector<rt::Array> list;
  nCallSuccess_ = 1;
  if (regOpenKeyEx(cKey_, kKeyRead) == 0) {
    for (std::uint32_t i = 0; i < nValues_; ++i) {
      rt::Array pair = regEnumValue(i, lValues);
      // An empty pair means that the reading failed. The key's default value has an empty name but
      // a full pair, so it is listed.
      if (!pair.empty()) list.push_back(std::move(pair));
    }
  }
  regCloseKey();
  std::stable_sort(list.begin(), list.end(), [](const rt::Array& a, const rt::Array& b) {
    return caseBlindLess(a[0].text(), b[0].text());
  });
  return list;
}

bool REGKEY::MoveUp() {
  std::string name = KeyName();
  std::size_t p = rt::rat("\\", name);
  // The position counts from 1: in "HKEY_CURRENT_USER\Software" it is 18, and the first 17
  // characters name the root. A bare root has no backslash, so the object stays where it is.
  if (p <= 1) return false;
  Init(name.substr(0, p - 1), false, true);
  return lStatus_;
}

// Enters an existing subkey only; if it cannot be opened, the object goes back to the key it was
// on.
bool REGKEY::MoveDown(std::string_view cSubKey) {
  std::string old = KeyName();
  if (cSubKey.empty()) return false;
  Init(old + "\\" + std::string(cSubKey), false, true);
  if (!lStatus_) {
    Init(old, false, true);
    return false;
  }
  return true;
}

rt::Value REGKEY::Standard() { return GetValue(""); }

rt::Value REGKEY::Standard(const rt::Value& xValue) {
  // Nil writes nothing, so this form can also be used just to read.
  if (!xValue.isNil()) SetValue("", xValue);
  // Reads the value back, so the caller gets what the registry now holds, not the argument.
  return GetValue("");
}

// Returns the letter in force after the call; an argument that is not text only asks for it.
std::string REGKEY::ReadBinType(const rt::Value& xLetter) {
  if (xLetter.isText()) cReadBinaryTypeAs_ = xLetter.text();
  return cReadBinaryTypeAs_;
}

std::string REGKEY::SaveStringType(const rt::Value& xLetter) {
  if (xLetter.isText()) cSaveStringTypeAs_ = xLetter.text();
  return cSaveStringTypeAs_;
}

// Rebuilds the full text that Init took apart, so that it can be passed to Init again. A root
// alone gets no trailing backslash.
std::string REGKEY::KeyName() const {
  std::string name;
  for (const auto& root : kRoots)
    if (root.value == nHKey_) name = root.name;
  if (!cKey_.empty()) name += "\\" + cKey_;
  return name;
}

// --- hidden methods ------------------------------------------------------------------

long REGKEY::regOpenKeyEx(std::string_view cSubKey, std::uint32_t nAccess) {
  nCallSuccess_ = 1;
  if (nHKey_ != 0) {
    HKEY h = nullptr;
    nCallSuccess_ = RegOpenKeyExW(asHkey(nHKey_), W(cSubKey).c_str(), 0, nAccess, &h);
    if (nCallSuccess_ == 0) {
      nKeyHandle_ = asNumber(h);
      // This overwrites nCallSuccess_, so the opening succeeds only if the query does. On a
      // refused query the handle stays set, and callers must close whatever the result.
      regQueryInfoKey();
    }
  }
  return nCallSuccess_;
}

long REGKEY::regCreateKeyEx(std::string_view cSubKey) {
  // An opening whose information query was refused still holds its handle.
  if (nKeyHandle_ != 0) regCloseKey();
  nCallSuccess_ = 1;
  HKEY h = nullptr;
  DWORD disposition = 0;
  // Opens the key if it exists already, and creates missing keys along the path.
  nCallSuccess_ = RegCreateKeyExW(asHkey(nHKey_), W(cSubKey).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  kKeyAllAccess, nullptr, &h, &disposition);
  if (nCallSuccess_ == 0) {
    nKeyHandle_ = asNumber(h);
    regQueryInfoKey();
    // The key is not left open for the caller, and the code returned below is that of this
    // closing.
    regCloseKey();
  }
  return nCallSuccess_;
}

long REGKEY::regQueryInfoKey() {
  DWORD subKeys = 0, maxSubKeyLen = 0, values = 0, maxValueNameLen = 0, maxValueLen = 0;
  nCallSuccess_ = RegQueryInfoKeyW(asHkey(nKeyHandle_), nullptr, nullptr, nullptr, &subKeys, &maxSubKeyLen,
                                   nullptr, &values, &maxValueNameLen, &maxValueLen, nullptr, nullptr);
  // After a failure the earlier counts and lengths stay. Name lengths are in characters without
  // the terminator, the value length in bytes.
  if (nCallSuccess_ == 0) {
    nSubKeys_ = subKeys;
    nMaxSubKeyLen_ = maxSubKeyLen;
    nValues_ = values;
    nMaxValueNameLen_ = maxValueNameLen;
    nMaxValueLen_ = maxValueLen;
  }
  return nCallSuccess_;
}

long REGKEY::regCloseKey() {
  // Having nothing to close is reported as an error code but is otherwise harmless, so callers
  // close without checking first.
  if (nKeyHandle_ == 0) {
    nCallSuccess_ = ERROR_INVALID_HANDLE;
    return nCallSuccess_;
  }
  nCallSuccess_ = RegCloseKey(asHkey(nKeyHandle_));
  // A handle that could not be closed is kept, and the destructor tries once more.
  if (nCallSuccess_ == 0) nKeyHandle_ = 0;
  return nCallSuccess_;
}

std::string REGKEY::regEnumKeyEx(std::uint32_t nIndex) {
  // One more than the longest name, for the terminator. The size goes in with that place counted
  // and comes back without it.
  std::vector<wchar_t> buf(nMaxSubKeyLen_ + 1);
  DWORD size = static_cast<DWORD>(buf.size());
  nCallSuccess_ = RegEnumKeyExW(asHkey(nKeyHandle_), nIndex, buf.data(), &size, nullptr, nullptr, nullptr, nullptr);
  if (nCallSuccess_ != 0) return {};
  return rt::trimRight(rt::wideToAnsi(std::wstring_view(buf.data(), size)));
}

rt::Array REGKEY::regEnumValue(std::uint32_t nIndex, bool lValues) {
  std::vector<wchar_t> name(nMaxValueNameLen_ + 1);
  std::vector<unsigned char> data(nMaxValueLen_ + sizeof(wchar_t));
  DWORD nameSize = static_cast<DWORD>(name.size());
  DWORD dataSize = static_cast<DWORD>(data.size());
  DWORD type = 0;
  xValue_ = rt::Value();
  nCallSuccess_ =
      RegEnumValueW(asHkey(nKeyHandle_), nIndex, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize);
  // The empty array tells ValueList to leave this entry out.
  if (nCallSuccess_ != 0) return {};
  rt::Array pair;
  pair.emplace_back(rt::trimRight(rt::wideToAnsi(std::wstring_view(name.data(), nameSize))));
  if (lValues) xValue_ = decode(type, detail::ansiData(type, data.data(), dataSize));
  // The value was cleared above, so this adds nil when values are not wanted.
  pair.push_back(xValue_);
  return pair;
}

// --- ATNUM -----------------------------------------------------------------------------

int ATNUM(std::string_view cSearch, std::string_view cString, int nNth) {
  // A negative count gives -1. A count of 0 is not matched by the counter, which starts at 1, so
  // it ends in 0 like a text not found.
  if (nNth < 0) return -1;
  std::size_t start = 1;
  int count = 0;
  for (;;) {
    // Positions count from 1 and p is relative to start, hence the -1 in the result below.
    std::size_t p = start > cString.size() ? 0 : rt::at(cSearch, cString.substr(start - 1));
    if (p == 0) return 0;
    if (++count == nNth) return static_cast<int>(start + p - 1);
    // Moves on by one character past the start of the match, so overlapping matches count: the
    // second "aa" in "aaa" is at 2.
    start += p;
  }
}

// --- plain readers ---------------------------------------------------------------------

long REGOPENKEYEXA(std::uintptr_t nHandle, std::string_view cSubKey, std::uint32_t nOptions,
                   std::uint32_t nAccess, std::uintptr_t& nResult) {
  HKEY h = nullptr;
  long code = RegOpenKeyExW(asHkey(nHandle), W(cSubKey).c_str(), nOptions, nAccess, &h);
  // The caller's handle is changed only on success.
  if (code == 0) nResult = asNumber(h);
  return code;
}

long REGQUERYVALUEEXA(std::uintptr_t nHandle, std::string_view cName, std::uint32_t nReserved,
                      std::uint32_t& nType, std::string& cData, std::uint32_t& nSize) {
  if (nReserved != 0) return ERROR_INVALID_PARAMETER;
  std::wstring name = W(cName);
  std::vector<unsigned char> buf;
  DWORD type = 0;
  DWORD size = 0;
  long code = RegQueryValueExW(asHkey(nHandle), name.c_str(), nullptr, &type, nullptr, &size);
  // The value may change between the size query and the read: a few rounds.
  for (int round = 0; code == 0 && round < 4; ++round) {
    // The spare room keeps the buffer non-empty even for a value without data.
    buf.resize(size + sizeof(wchar_t));
    size = static_cast<DWORD>(buf.size());
    code = RegQueryValueExW(asHkey(nHandle), name.c_str(), nullptr, &type, buf.data(), &size);
    // Success and other errors end the rounds; only a value that has outgrown the buffer goes
    // round again, with the new size.
    if (code != ERROR_MORE_DATA) break;
    code = 0;
  }
  if (code != 0) return code;
  std::string bytes = detail::ansiData(type, buf.data(), size);
  nType = type;
  // The string must already have its full length, since it is filled in place; the smaller of its
  // length and nSize is the limit.
  std::size_t room = std::min<std::size_t>(nSize, cData.size());
  std::uint32_t need = static_cast<std::uint32_t>(bytes.size());
  // Set before the room is checked, so a call with too little room still learns the size. It
  // counts converted bytes, not the registry's wide ones.
  nSize = need;
  if (room < bytes.size()) return ERROR_MORE_DATA;
  std::copy(bytes.begin(), bytes.end(), cData.begin());
  return 0;
}

long REGCLOSEKEY(std::uintptr_t nHandle) { return RegCloseKey(asHkey(nHandle)); }

std::string QUERYREGISTRY(std::uintptr_t nRoot, std::string_view cKeyPath, std::string_view cValueName) {
  std::uintptr_t handle = 0;
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  std::string result;
  if (REGOPENKEYEXA(nRoot, cKeyPath, 0, kKeyQueryValue, handle) != 0) return result;
  std::string none;
  // Called with no room just to learn the size, so its code is not looked at. If the value is
  // missing, size stays 0 and the result is empty.
  REGQUERYVALUEEXA(handle, cValueName, 0, type, none, size);
  if (size > 0) {
    std::string buf(size, ' ');
    if (REGQUERYVALUEEXA(handle, cValueName, 0, type, buf, size) == 0) {
      // The second reading sets size anew; a value that has shrunk meanwhile must not keep the
      // filler blanks.
      buf.resize(size);
      // Only a text ends in a terminator; other data is all value.
      result = isTextType(type) ? textWithoutNul(buf) : buf;
    }
  }
  REGCLOSEKEY(handle);
  return result;
}

}  // namespace winsvc
