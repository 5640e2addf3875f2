// A table file as a broken copy or a careless hand leaves it: gone, of no
// bytes, cut short inside its last record, or text under a table's name.
#pragma once

#include <string>

#include "platform/rt/files.h"

namespace roads {

enum class Damage { Missing, Empty, Cut, NotATable };

inline const char* damageName(Damage d) {
  switch (d) {
    case Damage::Missing: return "missing";
    case Damage::Empty: return "empty";
    case Damage::Cut: return "cut";
    case Damage::NotATable: return "not a table";
  }
  return "";
}

// path: 1250. The file must exist unless the damage is Missing.
inline void damage(const std::string& path, Damage d) {
  switch (d) {
    case Damage::Missing:
      rt::fileErase(path);
      break;
    case Damage::Empty:
      rt::writeWholeFile(path, "");
      break;
    case Damage::Cut: {
      std::string whole;
      rt::readWholeFile(path, whole);
      rt::writeWholeFile(path, whole.substr(0, whole.size() > 6 ? whole.size() - 6 : 0));
      break;
    }
    case Damage::NotATable:
      rt::writeWholeFile(path, std::string(40, 'x') + " to nie jest tabela, tylko tekst skopiowany pod jej nazwą " +
                                   std::string(40, 'x'));
      break;
  }
}

inline constexpr Damage kDamages[] = {Damage::Missing, Damage::Empty, Damage::Cut, Damage::NotATable};

}  // namespace roads
