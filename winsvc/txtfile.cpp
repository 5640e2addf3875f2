// The text-file class: lines or delimited pieces read through a fixed
// window, key=value helpers over the last line, delimited-line splitting,
// and appends at the end. Errors are texts in err, never dialogs.
#include <cctype>
#include <cstdlib>

#include "domain/domain.h"
#include "platform/rt/date.h"
#include "platform/rt/files.h"
#include "platform/rt/num.h"
#include "platform/rt/text.h"
#include "storage/storage.h"
#include "winsvc/winsvc.h"
#include "winsvc/winsvc_internal.h"

namespace winsvc {

using namespace rt::literals;

namespace {

constexpr std::size_t kWindow = 5000;
constexpr char kEndOfFileMark = 26;

std::string tabsAsBlanks(std::string s) {
  for (char& c : s)
    if (c == '\t') c = ' ';
  return s;
}

}  // namespace

TXT_FILE::TXT_FILE(const std::string& cFile, const std::optional<std::string>& cMode) { init(cFile, cMode); }

TXT_FILE::~TXT_FILE() {
  if (open_) rt::fileClose(*fl);
}

TXT_FILE& TXT_FILE::init(const std::string& cFile, const std::optional<std::string>& cMode) {
  if (open_) {
    rt::fileClose(*fl);
    open_ = false;
  }
  eof_ = true;
  err.clear();
  name = cFile;
  nl_ = "\r\n";
  chr9 = true;
  fl.reset();
  // Letters compared as the runtime does with exact on: trailing blanks do not count.
  const std::string mode = rt::trimRight(cMode.value_or("R"));
  if (!rt::fileExists(cFile) && mode != "C") {
    err = "Brak pliku " + cFile;
    return *this;
  }
  if (mode == "C") {
    DEL_FILE(cFile);
    fl = rt::fileCreate(cFile);
  } else if (mode == "R") {
    fl = rt::fileOpen(cFile, rt::kOpenRead);
  } else if (mode == "W" || mode == "WR" || mode == "RW") {
    fl = rt::fileOpen(cFile, rt::kOpenWrite);
  } else {
    fl = rt::fileOpen(cFile, rt::kOpenReadWrite);
  }
  if (*fl < 0) {
    err = std::string("Brak możliwości otwarcia pliku (err="_852) + std::to_string(*fl) + ");" + rt::ansiToOem(cFile);
    return *this;
  }
  open_ = true;
  eof_ = false;
  buf_len_ = kWindow;
  pos_ = 0;
  buff_.assign(buf_len_, ' ');
  last_st_.clear();
  kod_pl = "OEM";
  separator = ",";
  return *this;
}

// The next line or piece from the handle's position. A line or piece longer
// than the window is gathered over as many windows as it takes, so nothing
// after it is lost.
std::string TXT_FILE::nextPiece(std::string_view delim, bool lineMode) {
  if (eof_ || !open_) {
    eof_ = true;
    return {};
  }
  std::string gathered;
  for (;;) {
    buff_.assign(buf_len_, ' ');
    std::int64_t got = rt::fileRead(*fl, buff_.data(), buf_len_);
    if (got < 1) {
      eof_ = true;
      return gathered;
    }
    std::size_t n = static_cast<std::size_t>(got);
    std::size_t searchFrom = gathered.size() >= delim.size() ? gathered.size() - delim.size() + 1 : 0;
    gathered.append(buff_, 0, n);
    std::size_t d = delim.empty() ? std::string::npos : gathered.find(delim, searchFrom);
    if (d != std::string::npos) {
      std::string piece = gathered.substr(0, d);
      pos_ += static_cast<std::int64_t>(d + delim.size());
      rt::fileSeek(*fl, pos_, rt::kSeekSet);
      if (lineMode && !piece.empty() && piece.back() == '\r') piece.pop_back();
      return piece;
    }
    std::size_t mark = gathered.find(kEndOfFileMark, gathered.size() - n);
    if (mark != std::string::npos) {
      eof_ = true;
      return gathered.substr(0, mark);
    }
    if (n < buf_len_) {
      eof_ = true;
      return gathered;
    }
  }
}

std::string TXT_FILE::readln(bool keepComments) {
  last_st_.clear();
  // A line ends at LF; the CR of a CR LF is dropped with it.
  std::string line = nextPiece("\n", true);
  if (!keepComments) {
    std::size_t c = line.find("//");
    if (c != std::string::npos && line.find("://") == std::string::npos) line.resize(c);
  }
  last_st_ = line;
  if (!chr9) line = tabsAsBlanks(line);
  return rt::trimRight(line);
}

std::string TXT_FILE::read(std::string_view cDelim) {
  std::string piece = nextPiece(cDelim, false);
  if (!chr9) return rt::trimRight(tabsAsBlanks(piece));
  return piece;
}

bool TXT_FILE::write(const std::optional<std::string>& cText) {
  if (!cText) return true;
  std::int64_t put = -1;
  if (open_ && rt::fileSeek(*fl, 0, rt::kSeekEnd) >= 0)
    put = cText->empty() ? 0 : rt::fileWrite(*fl, cText->data(), cText->size());
  if (put != static_cast<std::int64_t>(cText->size())) {
    err = std::string("Błąd zapisu danych do pliku;"_852) + name;
    return false;
  }
  return true;
}

bool TXT_FILE::writeln(const std::optional<std::string>& cText) { return write(cText.value_or("") + "\r\n"); }

void TXT_FILE::close() {
  // Handle numbers start at 0 here, so whether the file is open is kept apart
  // from fl: a second close must not close another object's file.
  if (open_) {
    if (rt::fileClose(*fl)) fl = 0;
    else err = "Błąd zamknięcia pliku"_852;
    open_ = false;
  } else if (!fl) {
    err = "Błąd zamknięcia pliku"_852;
  } else {
    fl = 0;  // a failed open: nothing to close, but closed all the same
  }
  buff_.clear();
}

void TXT_FILE::gotop() {
  if (open_) rt::fileSeek(*fl, 0, rt::kSeekSet);
  eof_ = false;
  err.clear();
  pos_ = 0;
  last_st_.clear();
}

std::string TXT_FILE::afterFirstEquals() const {
  std::size_t eq = last_st_.find('=');
  if (eq == std::string::npos) return {};
  return rt::trimRight(std::string_view(last_st_).substr(eq + 1));
}

std::string TXT_FILE::wez_c(const std::optional<std::string>& cKey, bool xUtf8) const {
  if (!cKey) return afterFirstEquals();
  std::size_t k = rt::lower(last_st_).find(" " + rt::lower(*cKey));
  if (k == std::string::npos) return {};
  std::size_t eq = last_st_.find('=', k);
  if (eq == std::string::npos) return {};
  std::string value = rt::allTrim(std::string_view(last_st_).substr(eq + 1));
  if (value.empty()) return {};
  if (value.front() == '"') {
    value.front() = ' ';
    std::size_t q = value.find('"');
    if (q != std::string::npos) value = rt::allTrim(std::string_view(value).substr(0, q));
  }
  return xUtf8 ? UTF8_TO_OEM(value) : value;
}

double TXT_FILE::wez_n() const {
  std::string t = rt::allTrim(afterFirstEquals());
  return t.empty() ? 0.0 : rt::val(t);
}

rt::Date TXT_FILE::wez_d() const { return rt::textToDate(rt::allTrim(afterFirstEquals()), "yyyy.mm.dd"); }

bool TXT_FILE::wez_l() const { return rt::lower(rt::allTrim(afterFirstEquals())) == "true"; }

std::int64_t TXT_FILE::size() const { return open_ ? rt::fileHandleSize(*fl) : -1; }

namespace {

// Replaces from by to until none is left (from is longer than to).
std::string tranAll(std::string s, std::string_view from, std::string_view to) {
  while (s.find(from) != std::string::npos) s = rt::strTran(s, from, to);
  return s;
}

constexpr char kBar = 2;        // a "|" of the text while "|" splits the fields
constexpr char kQuotedSep = 3;  // a separator inside quotes

// Marks the separators inside quoted fields that follow a separator: from
// each separator with a quote after it to the next quote with a separator
// after it.
void protectQuotedSeparators(std::string& line, const std::string& sep) {
  const std::string opening = sep + '"';
  const std::string closing = '"' + sep;
  std::size_t from = 0;
  for (;;) {
    const std::size_t open = line.find(opening, from);
    if (open == std::string::npos) return;
    const std::size_t quote = open + sep.size();
    std::size_t close = line.find(closing, quote);  // the opening quote itself may close
    if (close == std::string::npos) return;
    if (close > quote) {
      const std::string inner =
          rt::strTran(line.substr(quote + 1, close - quote - 1), sep, std::string(1, kQuotedSep));
      line.replace(quote + 1, close - quote - 1, inner);
      close = quote + 1 + inner.size();
    }
    from = close + 1;
  }
}

}  // namespace

// Fields of a delimited line, read as QOR's text files have always been read:
// blanks beside separators go (inside quotes too, and runs of a blank
// separator count as one), doubled quotes become one before quoted fields are
// looked at, and a separator inside quotes is text only in a field that
// follows a separator.
std::optional<std::vector<std::string>> TXT_FILE::csv_to_tab(const std::optional<std::string>& cLine) const {
  std::string line = rt::allTrim(cLine ? *cLine : last_st_);
  if (line.empty()) return std::nullopt;
  const std::string& sep = separator;
  if (sep.empty()) return std::vector<std::string>{line};  // nothing to split at
  if (!line.ends_with(sep)) line += sep;
  if (rt::trimRight(kod_pl) == "ANSI") line = rt::ansiToOem(line);

  line = tranAll(line, " " + sep, sep);
  line = tranAll(line, sep + " ", sep);
  // An empty quoted field is an empty field.
  if (line.starts_with("\"\"" + sep)) line.erase(0, 2);
  line = rt::strTran(line, sep + "\"\"" + sep, sep + sep);
  line = tranAll(line, "\"\"", "\"");
  if (line.starts_with('"')) line.erase(0, 1);
  protectQuotedSeparators(line, sep);
  line = rt::strTran(line, sep + '"', sep);
  line = rt::strTran(line, '"' + sep, sep);
  line = rt::strTran(line, "|", std::string(1, kBar));
  line = rt::strTran(line, sep, "|");

  std::vector<std::string> fields = TOKEN(line);
  for (std::string& f : fields) {
    for (char& c : f)
      if (c == kBar) c = '|';
    f = rt::allTrim(rt::strTran(f, std::string(1, kQuotedSep), sep));
  }
  return fields;
}

}  // namespace winsvc
