// Export into a new table and import from a table file, by field name.
#include "platform/table/area/work_area.h"

#include <algorithm>
#include <cstring>

#include "platform/rt/clock.h"
#include "platform/rt/files.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "platform/table/format/errors.h"

namespace db {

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
    if (findOpenTable(path)) fail(rt::kErrCreate, "Table " + path + " is open and cannot be replaced", path, 32, "copyTo");
    createTableWith(path, s, h.codePage);
    auto target = TableFile::open(path, false, false);
    const auto& th = target->header();
    std::string rec(static_cast<std::size_t>(th.recordLen), ' ');
    const std::uint32_t here = recno_;
    const bool wasEof = eof_;
    for (goTop(); !eof_; skip(1)) {
      fetch();
      rec[0] = buf_[0];
      for (std::size_t k = 0; k < idx.size(); ++k) {
        const auto& sf = h.fields[static_cast<std::size_t>(idx[k])];
        const auto& tf = th.fields[k];
        if (sf.memo) {
          const std::string text = t_->memoText(sf, buf_.data(), recno_);
          dbf::setMemoBlock(tf, rec.data(), text.empty() ? 0 : target->memo()->write(0, text));
        } else {
          std::memcpy(rec.data() + tf.offset, buf_.data() + sf.offset, static_cast<std::size_t>(tf.def.len));
        }
      }
      target->appendRecord(rec.data());
    }
    target->flushAll(true);
    target.reset();
    if (wasEof) phantom(); else go(here);
  });
}

void Area::appendFrom(std::string_view pathView, const std::vector<std::string>& fields) {
  const std::string path(pathView);
  guarded([&] {
    flush();
    if (readOnly_) fail(rt::kErrUnsupported, "Table " + t_->path() + " is open read only", t_->path(), 0, "append");
    std::shared_ptr<TableFile> src = findOpenTable(path);
    if (!src) {
      if (!rt::fileExists(path)) fail(rt::kErrOpen, "Table " + path + " does not exist", path, 2, "appendFrom");
      src = TableFile::open(path, true, true);
    }
    const auto& sh = src->header();
    const auto& th = t_->header();
    enum class Mode { Raw, Text, Widen, Memo, Value };
    struct Map {
      int s, t;
      Mode mode;
    };
    std::vector<Map> map;
    std::vector<std::string> wanted;
    for (const auto& n : fields) {
      const std::string u = rt::upper(rt::allTrim(n));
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
      if (sf.memo && tf.memo) m = Mode::Memo;
      else if (sf.def.type == tf.def.type && sf.def.len == tf.def.len && sf.def.dec == tf.def.dec) m = Mode::Raw;
      else if (sf.def.type == 'C' && tf.def.type == 'C') m = Mode::Text;
      else if ((sf.def.type == 'N' || sf.def.type == 'F') && (tf.def.type == 'N' || tf.def.type == 'F') &&
               sf.def.dec == tf.def.dec && sf.def.len < tf.def.len)
        m = Mode::Widen;  // the same digits, more room on the left
      map.push_back(Map{s, static_cast<int>(i), m});
    }
    const bool hidden = rt::settings().deletedHidden;
    const std::uint32_t n = src->count();
    std::string srcRec(static_cast<std::size_t>(sh.recordLen), ' ');
    std::string rec = blank_;
    std::map<int, std::string> memos;
    for (std::uint32_t r = 1; r <= n; ++r) {
      const char* p = src->peekRecord(r, true);
      if (!p) {
        src->readRecord(r, srcRec.data());
        p = srcRec.data();
      }
      if (hidden && p[0] == dbf::kDeleted) continue;
      std::memcpy(rec.data(), blank_.data(), rec.size());
      rec[0] = p[0] == dbf::kDeleted ? dbf::kDeleted : dbf::kActive;
      memos.clear();
      for (const auto& m : map) {
        const auto& sf = sh.fields[static_cast<std::size_t>(m.s)];
        const auto& tf = th.fields[static_cast<std::size_t>(m.t)];
        switch (m.mode) {
          case Mode::Raw:
            std::memcpy(rec.data() + tf.offset, p + sf.offset, static_cast<std::size_t>(tf.def.len));
            break;
          case Mode::Text: {
            if (sf.def.len > tf.def.len && !rt::isBlank(std::string_view(p + sf.offset + tf.def.len,
                                                                          static_cast<std::size_t>(sf.def.len - tf.def.len))))
              fail(rt::kErrDataWidth, "Record " + std::to_string(r) + " of " + path + ": field " + tf.def.name +
                                          " does not fit " + std::to_string(tf.def.len) + " characters",
                   t_->path(), 0, "appendFrom");
            const std::size_t k = static_cast<std::size_t>(std::min(sf.def.len, tf.def.len));
            std::memcpy(rec.data() + tf.offset, p + sf.offset, k);
            break;
          }
          case Mode::Widen: {
            const auto pad = static_cast<std::size_t>(tf.def.len - sf.def.len);
            std::memset(rec.data() + tf.offset, ' ', pad);
            std::memcpy(rec.data() + tf.offset + pad, p + sf.offset, static_cast<std::size_t>(sf.def.len));
            break;
          }
          case Mode::Memo: {
            std::string text = src->memoText(sf, p, r);
            if (!text.empty()) memos[m.t] = std::move(text);
            break;
          }
          case Mode::Value:
            dbf::encode(tf, sf.memo ? rt::Value(src->memoText(sf, p, r)) : dbf::decode(sf, p, src->path()), rec.data(), t_->path());
            break;
        }
      }
      appendRaw(rec.data(), memos.empty() ? nullptr : &memos);
    }
    if (src->shared()) src->dropCache();
  });
}


}  // namespace db
