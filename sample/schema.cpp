// Field notation, key-field extraction, and the structure changes of the firm
// data steps as the generator replays them.
#include "sample/schema.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "platform/rt/text.h"

namespace sample::schema {

namespace {

// Trims, then folds the case. parseFields stores names through it and findField looks them up
// through it, so "dok_l" in the change list meets DOK_L by a plain ==.
std::string upperName(std::string_view s) { return rt::upper(rt::allTrim(s)); }

// Keeps empty pieces: "a;;b" gives three, and an empty text gives one empty piece. The pieces are
// views into s, whose characters must outlive the result.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= s.size()) {
    const std::size_t end = s.find(sep, start);
    out.push_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

// The type letter is matched as written, so D, L and M must be upper case; those three take fixed
// lengths whatever follows. Other types need digits: "N12.2" splits at the dot into len 12 and dec
// 2, "C40" leaves dec 0, and a bare "C" makes std::stoi throw.
db::FieldDef parseType(const std::string& name, std::string_view t) {
  db::FieldDef f{name, t.empty() ? 'C' : t[0], 0, 0};
  const std::string_view size = t.size() > 1 ? t.substr(1) : std::string_view{};
  switch (f.type) {
    case 'D': f.len = 8; break;
    case 'L': f.len = 1; break;
    case 'M': f.len = 10; break;
    default: {
      const std::size_t dot = size.find('.');
      f.len = std::stoi(std::string(size.substr(0, dot)));
      if (dot != std::string_view::npos) f.dec = std::stoi(std::string(size.substr(dot + 1)));
    }
  }
  return f;
}

// Goes by the name alone, which must already be upper case. Some rules take a prefix and some the
// whole name: NIP gets 20, but NIP_S falls through to the closing 10.
int textWidth(const std::string& name) {
  auto starts = [&](std::string_view p) { return name.compare(0, p.size(), p) == 0; };
  if (starts("LPP")) return 10;
  if (starts("RMC") || name == "ZMC" || name == "WMC" || name == "Z_RMC") return 6;
  if (name == "MC") return 2;
  if (starts("ROK")) return 4;
  if (name == "NIP") return 20;
  if (name == "UE" || starts("KRAJ") || name == "PCZK_KOD") return 2;
  if (starts("NAZWA") || name == "SNAZW" || name == "SKROT") return 40;
  if (name == "MIASTO") return 30;
  if (name == "SDATA" || name == "DATA") return 8;
  return 10;
}

bool looksLikeDate(const std::string& name) {
  return name.compare(0, 4, "DATA") == 0 || name.compare(0, 2, "D_") == 0 || name == "OD_DATY";
}

// Positions count from 1, and len replaces the old length whether it is larger or smaller.
void applyLengths(db::Structure& s, const std::vector<std::pair<int, int>>& lengths) {
  for (const auto& [pos, len] : lengths) {
    if (pos < 1 || pos > static_cast<int>(s.size()))
      throw std::logic_error("sample: no field " + std::to_string(pos) + " to widen");
    s[static_cast<std::size_t>(pos - 1)].len = len;
  }
}

// Returns an index from 0, unlike the positions from 1 in Placed and the change list, or -1 when
// there is no such field. Only the wanted name is folded, so the structure's names must be upper
// case already.
int findField(const db::Structure& s, std::string_view name) {
  const std::string u = upperName(name);
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i].name == u) return static_cast<int>(i);
  return -1;
}

}  // namespace

std::vector<Placed> parseFields(std::string_view text) {
  std::vector<Placed> out;
  for (std::string_view item : split(text, ';')) {
    std::string one = rt::allTrim(item);
    if (one.empty()) continue;
    Placed p;
    if (one[0] == '@') {
      const std::size_t sp = one.find(' ');
      p.pos = std::stoi(one.substr(1, sp - 1));
      one = rt::allTrim(one.substr(sp + 1));
    }
    const std::size_t sp = one.find(' ');
    p.def = parseType(upperName(one.substr(0, sp)), sp == std::string::npos ? "C10" : rt::allTrim(one.substr(sp + 1)));
    out.push_back(p);
  }
  return out;
}

// Pinned fields are placed first, so they hold their slots whatever the order of the list. With
// count 4, "a C1; @2 b C1; c C1" puts B in slot 2, then A in 1 and C in 3, and slot 4 becomes the
// filler QP004, a C20.
db::Structure build(const Layout& layout) {
  const auto n = static_cast<std::size_t>(layout.count);
  std::vector<std::optional<db::FieldDef>> slots(n);
  std::vector<db::FieldDef> loose;
  for (const Placed& p : layout.fields) {
    if (p.pos == 0) {
      loose.push_back(p.def);
      continue;
    }
    if (p.pos > layout.count || slots[static_cast<std::size_t>(p.pos - 1)])
      throw std::logic_error("sample: layout of " + layout.name + " places two fields at " + std::to_string(p.pos));
    slots[static_cast<std::size_t>(p.pos - 1)] = p.def;
  }
  std::size_t next = 0;
  for (const db::FieldDef& f : loose) {
    while (next < n && slots[next]) ++next;
    if (next == n) throw std::logic_error("sample: layout of " + layout.name + " has more fields than its count");
    slots[next] = f;
  }
  static const db::FieldDef kFiller[] = {{"", 'C', 10, 0}, {"", 'N', 10, 2}, {"", 'D', 8, 0}, {"", 'C', 20, 0},
                                         {"", 'L', 1, 0}, {"", 'N', 6, 0}};
  db::Structure s;
  for (std::size_t i = 0; i < n; ++i) {
    if (slots[i]) {
      s.push_back(*slots[i]);
      continue;
    }
    // The filler's type follows its position, not the number of fillers so far, so pinning a field
    // in one slot leaves the other fillers' types alone. Position 7 starts the pattern again with
    // C10.
    db::FieldDef f = kFiller[i % std::size(kFiller)];
    char name[8];
    std::snprintf(name, sizeof name, "QP%03zu", i + 1);
    f.name = name;
    s.push_back(f);
  }
  return s;
}

// Splits at the plus signs first and looks for a call inside each term afterwards:
// "dtos(data)+nip" gives DATA as D8 and NIP as C20. A field that occurs in two terms is listed
// twice.
std::vector<db::FieldDef> keyFields(std::string_view keyExpr, bool lone) {
  std::vector<db::FieldDef> out;
  for (std::string_view term : split(keyExpr, '+')) {
    std::string t = rt::upper(rt::allTrim(term));
    const std::size_t open = t.find('(');
    if (open == std::string::npos) {
      const std::string name = t;
      if (lone && looksLikeDate(name)) out.push_back({name, 'D', 8, 0});
      else out.push_back({name, 'C', textWidth(name), 0});
      continue;
    }
    const std::string fn = t.substr(0, open);
    const std::vector<std::string_view> args =
        split(std::string_view(t).substr(open + 1, t.rfind(')') - open - 1), ',');
    const std::string name = rt::allTrim(args[0]);
    // STRZERO(LP,5,0) gives N5; the third argument is ignored. For LEFT the larger of the name's
    // usual width and the prefix length wins, so LEFT(MIASTO,5) stays at 30 while LEFT(NIP,25)
    // gets 25.
    if (fn == "DTOS") out.push_back({name, 'D', 8, 0});
    else if (fn == "STR" || fn == "STRZERO") out.push_back({name, 'N', std::stoi(std::string(args[1])), 0});
    else if (fn == "LEFT") out.push_back({name, 'C', std::max(textWidth(name), std::stoi(std::string(args[1]))), 0});
    else out.push_back({name, 'C', textWidth(name), 0});  // upper, descend
  }
  return out;
}

const std::vector<Change>& changes() {
  using G = Change::Guard;
  // evolve applies rows in list order, so the rows of one table must stay in ascending version
  // order. Rows of different tables need no order among themselves, as wpit near the end shows.
  static const std::vector<Change> list{
      {"025.01.001", "ks_kor", G::None, 0, {}, "MAJATEK C1; TYP_P C1; LP N10", {}},
      {"025.01.001", "ks_kora", G::None, 0, {}, "LP N10", {}},
      {"025.01.004", "st_en", G::FewerFields, 62, {}, "SN C1", {}},
      {"025.01.004", "st_gn", G::FewerFields, 57, {}, "dok_l C40; typ_l C1; NR_OT C40", {}},
      {"025.01.004", "st_dok", G::FewerFields, 21, {}, "dok_l C40; typ_l C1", {}},
      {"025.01.005", "st_gn", G::FewerFields, 58, {}, "NR_OT C40", {}},
      {"025.01.011", "wspolnik", G::ShorterField, 9, "adres_nrd", {}, {{15, 10}}},
      {"025.01.021", "p_us", G::FewerFields, 22, {},
       "Koszty N12.2; Podatek N12.2; wyplata N12.2; is_k C1; is_p C1; is_r C1; zus52 N12.2; is_z52 C1", {}},
      {"025.01.023", "ks_kor", G::None, 0, {}, {}, {{30, 40}}},
      {"025.01.024", "p_us", G::FewerFields, 24, {}, "zus52 N12.2; is_z52 C1", {}},
      {"025.01.030", "firma", G::FewerFields, 146, {}, "metoda_zd N1", {}},
      {"025.01.031", "p_skld", G::ShorterField, 160, "r1", {}, {{16, 165}, {17, 165}, {18, 165}, {19, 165}}},
      {"025.01.032", "ks_dok", G::FewerFields, 92, {}, "Wal C3; Dwal D; Kwal N12.2; Kurs N12.8", {}},
      {"025.01.036", "p_fcfg", G::ShorterField, 180, "pimp", {}, {{5, 200}}},
      // The template merge of p_alu: the template's structure is the old one with przelew.
      {"025.01.038", "p_alu", G::None, 0, {}, "PRZELEW C1", {}},
      {"025.01.038", "p_pa", G::FewerFields, 68, {}, "REF_OD C6; REF_DO C6; REF_KW N10.2", {}},
      {"025.01.040", "p_f", G::FewerFields, 236, {}, "SWY_DK N10; SWY_DR N10; SWY_GN N10.2; SWY_WYN N10.2", {}},
      {"025.01.042", "sam_rej", G::FewerFields, 80, {}, "CO2 N10.2", {}},
      {"025.01.043", "v_oss", G::FewerFields, 49, {}, "NR_KSEF C36; KSEF_SERW C1", {}},
      {"025.01.044", "v_data", G::FewerFields, 82, {}, "DATA0_ML D; DATA1_ML D; REPLY_ML D", {}},
      {"025.01.044", "rk_dok", G::FewerFields, 27, {}, "R_TO_R C1; lpp_rach C10; lpp_dokp C10", {}},
      {"025.01.045", "sam_dok", G::ShorterField, 80, "firma", {}, {{26, 80}, {29, 80}}},
      {"025.01.045", "sam_rej", G::ShorterField, 80, "firma", {}, {{27, 80}, {28, 80}}},
      {"025.01.045", "ks_fw", G::ShorterField, 80, "nazwa_kli",
       "IL_TER N5; DATA_VAT D; D_KURS_QOR D; D_KURS_VAT D; F_kURS N10.4", {{14, 80}, {34, 40}}},
      {"025.01.045", "p_uz", G::FewerFields, 25, {}, "komornik N10.2", {}},
      {"025.01.045", "ks_auto", G::FewerFields, 32, {},
       "NR_KSEFZ C36; FIR_S C80; ADR_S C80; NIP_S C20; UE_S C2; FIR_Z C80; ADR_Z C80; NIP_Z C20; UE_Z C2; "
       "LPP_KLIS C2; LPP_KLIZ C2",
       {{7, 40}, {8, 40}}},
      {"025.01.046", "p_dat", G::FewerFields, 76, {},
       "PRPL N10.2; LICZYC C12; K01 N10; K02 N10; K03 N10; K04 N10; K05 N10; K06 N10; K07 N10; K08 N10; "
       "K09 N10; K10 N10; K11 N10; K12 N10; P01 N10; P02 N10; P03 N10; P04 N10; P05 N10; P06 N10; P07 N10; "
       "P08 N10; P09 N10; P10 N10; P11 N10; P12 N10",
       {}},
      // The public tables' new structures, as their templates bring them.
      {"025.01.002", "wpit", G::FewerFields, 18, {}, "KW_NAL N12.2", {}},
      {"025.01.048", "puter", G::None, 0, {}, "KAT C10; DATA D", {}},
      {"025.01.048", "st_fn", G::ShorterField, 80, "firma", {}, {{12, 80}, {13, 80}}},
  };
  return list;
}

// Works on its own copy, and each row judges the structure that the rows before it left. An st_gn
// of 54 fields without the three names grows to 57 at 025.01.004; at 025.01.005 that is still
// below 58, but NR_OT is found and not added again.
db::Structure evolve(std::string_view table, db::Structure s, std::string_view version) {
  for (const Change& c : changes()) {
    // Versions compare as text, which orders them rightly only because their parts are zero-padded
    // to equal width: "025.01.009" sorts before "025.01.010".
    if (c.table != table || c.version > version) continue;
    bool holds = true;
    // Tested once for the whole row, not before each field: a p_us of 21 fields passes the limit
    // of 22 and, lacking all eight names, ends with 29.
    if (c.guard == Change::Guard::FewerFields) holds = static_cast<int>(s.size()) < c.limit;
    if (c.guard == Change::Guard::ShorterField) {
      const int i = findField(s, c.field);
      if (i < 0) throw std::logic_error("sample: " + std::string(table) + " lacks " + std::string(c.field));
      holds = s[static_cast<std::size_t>(i)].len < c.limit;
    }
    if (!holds) continue;
    if (c.add.empty()) {
      applyLengths(s, c.lengths);
      continue;
    }
    bool added = false;
    for (const Placed& p : parseFields(c.add)) {
      if (findField(s, p.def.name) >= 0) continue;
      s.push_back(p.def);
      added = true;
    }
    // Comes after the appending, so a position may also count the new fields. When every name was
    // there already, the lengths stay as they are.
    if (added) applyLengths(s, c.lengths);
  }
  return s;
}

}  // namespace sample::schema
