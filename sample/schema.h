// The generator's knowledge of QOR's tables: each table's layout before any
// step of the 25.01 series and the structure changes the firm data steps make
// to it, in version order. Internal to sample/.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/table/table.h"

namespace sample::schema {

// A field list in a short notation: "lpp C10; kwota N12.2; data D; @14 nazwa C60",
// "@n" fixing the field's position. Names are stored upper case.
struct Placed {
  int pos = 0;  // 1-based; 0: the next free position
  db::FieldDef def;
};
std::vector<Placed> parseFields(std::string_view text);

// The layout a table starts from: the named fields at their places, filler
// fields (QP + position) in the others up to count.
struct Layout {
  std::string name;
  int count = 0;
  std::vector<Placed> fields;
};
db::Structure build(const Layout& layout);

// The key fields a tag's key expression names, typed as the expression uses
// them: dtos(x) a date, strzero(x,n,0) and str(x,n,0) numbers of n digits, a
// lone field named like a date ("data...", "d_...", "od_daty") a date, the
// rest text.
std::vector<db::FieldDef> keyFields(std::string_view keyExpr, bool lone);

// What one step does to a table's structure.
struct Change {
  std::string_view version;
  std::string_view table;
  enum class Guard { None, FewerFields, ShorterField } guard = Guard::None;
  int limit = 0;
  std::string_view field;                    // ShorterField
  std::string_view add;                      // fields added when missing (names compared without regard to case)
  std::vector<std::pair<int, int>> lengths;  // with add: only when a field was added
};
const std::vector<Change>& changes();

// The layouts of the firm tables in writing order: the version record and the
// marker tables first, then the firm index catalogue's tables, then the other
// tables the firm data steps touch. A catalogue table's layout holds every key
// field its tags name.
const std::vector<Layout>& firmLayouts();
// The layouts of the templates and tables of the database's str\ and
// public\ that are no firm tables (rnf_fir, wpit, pt, nazwy, ue, ...).
const std::vector<Layout>& databaseLayouts();
const Layout* findLayout(const std::vector<Layout>& layouts, std::string_view name);

// Applies every change of the table up to and including version.
db::Structure evolve(std::string_view table, db::Structure s, std::string_view version);

}  // namespace sample::schema
