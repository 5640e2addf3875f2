// Export into a new table and import from a table file, by field name.
#include "platform/table/area/work_area.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/rt/clock.h"
#include "platform/rt/date.h"
#include "platform/rt/files.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "platform/table/format/errors.h"

namespace db {

namespace {

// The table an import reads: this run's open of it, or a shared read-only one.
std::shared_ptr<TableFile> importSource(const std::string& path, const char* op) {
  if (std::shared_ptr<TableFile> open = findOpenTable(path)) return open;
  if (!rt::fileExists(path)) fail(rt::kErrOpen, "Table " + path + " does not exist", path, 2, op);
  return TableFile::open(path, true, true);
}

// The digits of a number field as the engine writes them for its own value
// (right-aligned, no needless zero or sign, dec decimals) and few enough (15)
// that reading and writing them again gives the same digits; false for
// anything else (blanks, "+1", "-0.00", "007"), which must go the long way.
bool canonicalNumber(std::string_view raw, int dec, std::string_view& body) {
  // With two decimals "    1.50" passes and gives the body "1.50", without its leading blanks. "
  // 01.50" fails at its leading zero.
  std::size_t i = 0;
  while (i < raw.size() && raw[i] == ' ') ++i;
  body = raw.substr(i);
  const bool minus = i < raw.size() && raw[i] == '-';
  if (minus) ++i;
  const std::size_t intFrom = i;
  while (i < raw.size() && raw[i] >= '0' && raw[i] <= '9') ++i;
  const std::size_t intDigits = i - intFrom;
  // A blank field has no digits and fails here; a single "0" passes.
  if (intDigits == 0 || (intDigits > 1 && raw[intFrom] == '0')) return false;
  if (dec > 0) {
    // The decimals must run to the very end of the field. In "1.5     " six characters follow the
    // point where two are wanted, so a left-aligned number fails.
    if (i >= raw.size() || raw[i] != '.' || raw.size() - i - 1 != static_cast<std::size_t>(dec)) return false;
    for (std::size_t k = i + 1; k < raw.size(); ++k)
      if (raw[k] < '0' || raw[k] > '9') return false;
  } else if (i != raw.size()) {
    return false;
  }
  if (intDigits + static_cast<std::size_t>(dec) > 15) return false;
  // A minus needs a digit other than zero somewhere: "-0.05" passes, "-0.00" does not, as its sign
  // would be lost on the way through the value.
  if (minus) return body.find_first_of("123456789") != std::string_view::npos;
  return true;
}

}  // namespace

// --- export and import ---------------------------------------------------------------------------------

void Area::copyTo(std::string_view pathView, const std::vector<std::string>& fields) {
  const std::string path(pathView);
  guarded([&] {
    flush();
    const auto& h = t_->header();
    std::vector<int> idx;
    if (fields.empty()) {
      for (std::size_t i = 0; i < h.fields.size(); ++i) idx.push_back(static_cast<int>(i));
    } else {
      // The names given also set the order of the fields in the new table.
      for (const auto& n : fields) {
        const int i = h.fieldIndex(n);
        if (i < 0) fail(rt::kErrArg, "Export from " + alias_ + ": no field " + n, t_->path(), 0, "copyTo");
        idx.push_back(i);
      }
    }
    Structure s;
    for (int i : idx) {
      FieldDef d = h.fields[static_cast<std::size_t>(i)].def;
      if (d.type == 'M') d.len = 10;
      s.push_back(d);
    }
    // Checked before the file is created, as creating it would replace a table an area still works
    // on, this area's own included.
    if (findOpenTable(path)) fail(rt::kErrCreate, "Table " + path + " is open and cannot be replaced", path, 32, "copyTo");
    createTableWith(path, s, h.codePage);
    auto target = TableFile::open(path, false, false);
    const auto& th = target->header();
    std::string rec(static_cast<std::size_t>(th.recordLen), ' ');
    // The export walks this same area, so its place is noted and taken up again at the end.
    const std::uint32_t here = recno_;
    const bool wasEof = eof_;
    // The walk is the area's own: the controlling order sets the order of the new records, and the
    // filter and hidden deleted rows decide which are left out.
    for (goTop(); !eof_; skip(1)) {
      // Moving to a record does not read it, so buf_ must be filled before it is used.
      fetch();
      rec[0] = buf_[0];
      for (std::size_t k = 0; k < idx.size(); ++k) {
        const auto& sf = h.fields[static_cast<std::size_t>(idx[k])];
        const auto& tf = th.fields[k];
        if (sf.memo) {
          const std::string text = t_->memoText(sf, buf_.data(), recno_);
          // A block number means something only in its own memo file, so the text is written to
          // the target's and the new number stored; 0 stands for no text.
          dbf::setMemoBlock(tf, rec.data(), text.empty() ? 0 : target->memo()->write(text));
        } else {
          // Source and target fields have the same definition here, so the bytes can be copied.
          // Each field of rec is written for each record, so nothing is left over from the one
          // before.
          std::memcpy(rec.data() + tf.offset, buf_.data() + sf.offset, static_cast<std::size_t>(tf.def.len));
        }
      }
      target->appendRecord(rec.data());
    }
    target->flushAll(true);
    target.reset();
    // Past the end, recno_ is one more than the record count. In shared use go() could find a
    // record another user has since appended under that number, so the blank record is restored
    // directly.
    if (wasEof) phantom(); else go(here);
  });
}

// The loop both imports share. plan sees the source once and may refuse it before anything is
// stored; row then fills one blank record at a time from the source bytes p, with memo texts set
// aside in memos by field index. An error in row ends the import with the earlier rows already
// appended.
template <class Plan, class Row>
void Area::importRows(const std::string& path, const char* op, Plan&& plan, Row&& row) {
  flush();
  if (readOnly_) fail(rt::kErrUnsupported, "Table " + t_->path() + " is open read only", t_->path(), 0, "append");
  std::shared_ptr<TableFile> src = importSource(path, op);
  plan(*src);
  const bool hidden = rt::settings().deletedHidden;
  // The count is taken once, before the first append. The source may be the very table being
  // filled, and the loop must not go on into the rows it adds itself.
  const std::uint32_t n = src->count();
  std::string srcRec(static_cast<std::size_t>(src->header().recordLen), ' ');
  std::string rec = blank_;
  std::map<int, std::string> memos;
  for (std::uint32_t r = 1; r <= n; ++r) {
    // When the record cannot be had in place, it is read into srcRec; row sees the same bytes
    // either way.
    const char* p = src->peekRecord(r, true);
    if (!p) {
      src->readRecord(r, srcRec.data());
      p = srcRec.data();
    }
    if (hidden && p[0] == dbf::kDeleted) continue;
    // rec is reused, so it is blanked for each row: a target field that row does not write stays
    // blank instead of keeping the previous row's bytes.
    std::memcpy(rec.data(), blank_.data(), rec.size());
    // Any flag byte other than the deleted one becomes the active one.
    rec[0] = p[0] == dbf::kDeleted ? dbf::kDeleted : dbf::kActive;
    memos.clear();
    row(*src, p, r, rec.data(), memos);
    appendRaw(rec.data(), memos.empty() ? nullptr : &memos);
  }
  if (src->shared()) src->dropCache();
}

void Area::appendFrom(std::string_view pathView, const std::vector<std::string>& fields) {
  const std::string path(pathView);
  guarded([&] {
    const auto& th = t_->header();
    enum class Mode { Raw, Text, Widen, Memo, Value };
    struct Map {
      int s, t;
      Mode mode;
    };
    std::vector<Map> map;
    const auto plan = [&](const TableFile& src) {
      const auto& sh = src.header();
      std::vector<std::string> wanted;
      for (const auto& n : fields) {
        const std::string u = rt::upper(rt::allTrim(n));
        // A listed name must exist in both tables. Without a list, fields found on one side only
        // are passed over silently.
        if (th.fieldIndex(u) < 0 || sh.fieldIndex(u) < 0)
          fail(rt::kErrArg, "Import into " + alias_ + ": field " + u + " is not in both tables", path, 0, "appendFrom");
        wanted.push_back(u);
      }
      for (std::size_t i = 0; i < th.fields.size(); ++i) {
        const auto& tf = th.fields[i];
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), tf.def.name) == wanted.end()) continue;
        const int s = sh.fieldIndex(tf.def.name);
        if (s < 0) continue;
        const auto& sf = sh.fields[static_cast<std::size_t>(s)];
        Mode m = Mode::Value;
        // Tested first, because two memo fields of equal width would otherwise count as Raw, and
        // the block number of the source's memo file would be copied into this table.
        if (sf.memo && tf.memo) m = Mode::Memo;
        else if (sf.def.type == tf.def.type && sf.def.len == tf.def.len && sf.def.dec == tf.def.dec) m = Mode::Raw;
        else if (sf.def.type == 'C' && tf.def.type == 'C') m = Mode::Text;
        else if ((sf.def.type == 'N' || sf.def.type == 'F') && (tf.def.type == 'N' || tf.def.type == 'F') &&
                 sf.def.dec == tf.def.dec && sf.def.len < tf.def.len)
          m = Mode::Widen;  // the same digits, more room on the left
        map.push_back(Map{s, static_cast<int>(i), m});
      }
    };
    const auto row = [&](TableFile& src, const char* p, std::uint32_t r, char* rec, std::map<int, std::string>& memos) {
      const auto& sh = src.header();
      for (const auto& m : map) {
        const auto& sf = sh.fields[static_cast<std::size_t>(m.s)];
        const auto& tf = th.fields[static_cast<std::size_t>(m.t)];
        switch (m.mode) {
          case Mode::Raw:
            std::memcpy(rec + tf.offset, p + sf.offset, static_cast<std::size_t>(tf.def.len));
            break;
          case Mode::Text: {
            // Only blanks may be cut off. Six characters into four: "ab    " fits, while "jeden "
            // is refused because its tail is "n ".
            if (sf.def.len > tf.def.len && !rt::isBlank(std::string_view(p + sf.offset + tf.def.len,
                                                                          static_cast<std::size_t>(sf.def.len - tf.def.len))))
              fail(rt::kErrDataWidth, "Record " + std::to_string(r) + " of " + path + ": field " + tf.def.name +
                                          " does not fit " + std::to_string(tf.def.len) + " characters",
                   t_->path(), 0, "appendFrom");
            const std::size_t k = static_cast<std::size_t>(std::min(sf.def.len, tf.def.len));
            // A shorter source needs no padding, as the rest of the field is blank already.
            std::memcpy(rec + tf.offset, p + sf.offset, k);
            break;
          }
          case Mode::Widen: {
            const auto pad = static_cast<std::size_t>(tf.def.len - sf.def.len);
            // Eight characters into twelve become four blanks and the eight as they stand. A text
            // like "   01.50" keeps its zero here, unlike in the import by position.
            std::memset(rec + tf.offset, ' ', pad);
            std::memcpy(rec + tf.offset + pad, p + sf.offset, static_cast<std::size_t>(sf.def.len));
            break;
          }
          case Mode::Memo: {
            std::string text = src.memoText(sf, p, r);
            if (!text.empty()) memos[m.t] = std::move(text);
            break;
          }
          case Mode::Value:
            // Whatever no other mode covers goes through its value, for instance a number with two
            // decimals into a field with three.
            dbf::encode(tf, sf.memo ? rt::Value(src.memoText(sf, p, r)) : dbf::decode(sf, p, src.path()), rec, t_->path());
            break;
        }
      }
    };
    importRows(path, "appendFrom", plan, row);
  });
}

// The first source field goes to the first target field and so on, whatever their names, up to the
// end of the shorter structure. The fill then sets its positions in each row, over a value already
// copied there.
void Area::appendByPosition(std::string_view pathView, const std::vector<std::pair<int, rt::Value>>& fill) {
  const std::string path(pathView);
  guarded([&] {
    const auto& th = t_->header();
    // Each field is stored as put(get()) would store it; the kinds below give
    // the same bytes without the value in between, and fall back to it
    // wherever the bytes are not the ones the value would be written as.
    enum class Kind { Text, Number, Date, Logical, Value };
    std::vector<Kind> kinds;
    const auto plan = [&](const TableFile& src) {
      const auto& sh = src.header();
      const std::size_t n = std::min(sh.fields.size(), th.fields.size());
      for (std::size_t i = 0; i < n; ++i) {
        const auto& sf = sh.fields[i];
        const auto& tf = th.fields[i];
        const char a = sf.def.type, b = tf.def.type;
        Kind k = Kind::Value;
        // A memo on either side goes by its value, since its text has to travel in memos and not
        // in the record's bytes.
        if (sf.memo || tf.memo || !tf.writable) k = Kind::Value;
        else if (a == 'C' && b == 'C') k = Kind::Text;
        else if ((a == 'N' || a == 'F') && (b == 'N' || b == 'F') && sf.def.dec == tf.def.dec) k = Kind::Number;
        else if (a == 'D' && b == 'D') k = Kind::Date;
        else if (a == 'L' && b == 'L') k = Kind::Logical;
        kinds.push_back(k);
      }
      // Positions are checked even for a source without rows, and before any row is stored; the
      // code below indexes the fields with them unchecked.
      for (const auto& [pos, value] : fill)
        if (pos < 1 || pos > static_cast<int>(th.fields.size()))
          fail(rt::kErrBound, "Field " + std::to_string(pos) + " does not exist in " + alias_, t_->path(), 0, "put");
    };
    // The fill's bytes, made at the first row (put would refuse a value there).
    std::string filled;
    bool fillReady = false;
    const auto row = [&](TableFile& src, const char* p, std::uint32_t r, char* rec, std::map<int, std::string>& memos) {
      const auto& sh = src.header();
      for (std::size_t i = 0; i < kinds.size(); ++i) {
        const auto& sf = sh.fields[i];
        const auto& tf = th.fields[i];
        const std::string_view raw(p + sf.offset, static_cast<std::size_t>(sf.def.len));
        char* out = rec + tf.offset;
        const auto tlen = static_cast<std::size_t>(tf.def.len);
        // In this switch continue means the field is done, while break goes on to the value path
        // below it. A fast case that cannot give the right bytes must break, so that the
        // conversion, or the refusal, is the one put would make.
        switch (kinds[i]) {
          case Kind::Text:
            // "ab " fits into two characters because its tail is blank. "jeden " into four does
            // not, and is left to storeField to refuse.
            if (raw.size() <= tlen || rt::isBlank(raw.substr(tlen))) {
              const std::size_t k = std::min(raw.size(), tlen);
              std::memcpy(out, raw.data(), k);
              std::memset(out + k, ' ', tlen - k);
              continue;
            }
            break;
          case Kind::Number: {
            std::string_view body;
            // The body is what has to fit, not the field: "    1.50" goes into four characters as
            // "1.50", and into twelve after eight blanks. "9999" for two characters falls through
            // to the value path.
            if (canonicalNumber(raw, sf.def.dec, body) && body.size() <= tlen) {
              std::memset(out, ' ', tlen - body.size());
              std::memcpy(out + tlen - body.size(), body.data(), body.size());
              continue;
            }
            break;
          }
          case Kind::Date:
            // A date that does not exist, such as 20240231, reads as the empty date and is
            // therefore stored as blanks.
            if (rt::stod(raw).empty())
              std::memset(out, ' ', 8);
            else
              std::memcpy(out, raw.data(), 8);
            continue;
          case Kind::Logical:
            // Anything but the four letters for true is stored as F, so '?' and a blank do not
            // survive as they are.
            out[0] = raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y' ? 'T' : 'F';
            continue;
          case Kind::Value:
            break;
        }
        const rt::Value v = sf.memo ? rt::Value(src.memoText(sf, p, r)) : dbf::decode(sf, p, src.path());
        storeField(tf, static_cast<int>(i), v, rec, memos);
      }
      // The fill is converted once, after the first row's own fields are stored. An error in those
      // fields therefore comes before one in the fill, and a source without rows raises neither.
      if (!fillReady) {
        filled = blank_;
        for (const auto& [pos, value] : fill)
          storeField(th.fields[static_cast<std::size_t>(pos - 1)], pos - 1, value, filled.data(), memos);
        fillReady = true;
      }
      for (const auto& [pos, value] : fill) {
        // Other fields take their bytes from the prepared record. A memo's text is handed over for
        // each row instead, since storeField put it only into the first row's memos.
        const auto& tf = th.fields[static_cast<std::size_t>(pos - 1)];
        if (tf.memo)
          memos[pos - 1] = value.text();
        else
          std::memcpy(rec + tf.offset, filled.data() + tf.offset, static_cast<std::size_t>(tf.def.len));
      }
      // Empty texts are dropped, so they get no memo block; when none remains, importRows passes
      // no memos at all. erase gives the next entry, which keeps the loop valid.
      for (auto it = memos.begin(); it != memos.end();) it = it->second.empty() ? memos.erase(it) : std::next(it);
    };
    importRows(path, "appendByPosition", plan, row);
  });
}

}  // namespace db
