// Operators and functions of the expression evaluator. Numbers become text
// through rt::str/rt::strZero, the same code the numeric fields use.
#include "platform/table/expr/funcs.h"

#include <cmath>
#include <cstring>

#include "platform/rt/date.h"
#include "platform/rt/error.h"
#include "platform/rt/num.h"
#include "platform/rt/text.h"

namespace db::expr_detail {

using rt::Value;

namespace {

// Carries out the operators and named functions of expressions on runtime values. findFunction
// turns an upper-case name into a row of kFunctions, whose minArgs and maxArgs state the argument
// count its impl expects; the implementations read the required arguments without looking at n.
// Operand types are tested here, and a mismatch goes to typeError, whose result then stands as the
// result of the operation. A zero divisor takes a similar path through zeroDivide. The code here
// keeps no state of its own beyond the constant table.
Value zeroDivide() {
  auto err = std::make_shared<rt::Error>();
  err->genCode = rt::kErrZeroDiv;
  err->description = "Zero divisor";
  err->operation = "/";
  err->canDefault = true;
  rt::raise(err);
  // Reached only if raise returns: the division or remainder then yields 0 and evaluation goes on.
  return Value(0.0);
}

// Clamps to plus or minus 1,000,000,000 before the cast, because converting a double beyond int's
// range is undefined in C++. Within the limits the fraction is cut toward zero: 2.9 gives 2 and
// -2.9 gives -2.
int toInt(const Value& v) {
  double d = v.num();
  if (d > 1e9) return 1000000000;
  if (d < -1e9) return -1000000000;
  return static_cast<int>(d);
}

// An argument left out and one passed as NIL both give nullopt, so STR(x, NIL, 2) can set the
// third argument and leave the second to rt::str. Testing i against n first keeps a[i] unread when
// it was not passed.
std::optional<int> optInt(Value* a, int n, int i) {
  if (i >= n || a[i].isNil()) return std::nullopt;
  return toInt(a[i]);
}

// Looks at no more than n arguments, so with fewer than count it vouches only for those passed.
bool needText(Value* a, int n, int count) {
  for (int i = 0; i < count && i < n; ++i)
    if (!a[i].isText()) return false;
  return true;
}

// Returns from the enclosing function, so it fits only functions that return a Value. It has to
// stand before the first text(), num() or date() that relies on the type.
#define REQUIRE(cond, name) \
  if (!(cond)) return typeError(name)

Value fDtos(Value* a, int) { REQUIRE(a[0].isDate(), "DTOS"); return Value(rt::dtos(a[0].date())); }
Value fDtoc(Value* a, int) { REQUIRE(a[0].isDate(), "DTOC"); return Value(rt::dtoc(a[0].date())); }
Value fCtod(Value* a, int) { REQUIRE(a[0].isText(), "CTOD"); return Value(rt::ctod(a[0].text())); }
Value fStod(Value* a, int) { REQUIRE(a[0].isText(), "STOD"); return Value(rt::stod(a[0].text())); }

Value fStr(Value* a, int n) {
  // The tests on n come first in each group, so short-circuiting leaves a[1] and a[2] unread when
  // they were not passed.
  REQUIRE(a[0].isNumber() && (n < 2 || a[1].isNumber() || a[1].isNil()) && (n < 3 || a[2].isNumber() || a[2].isNil()), "STR");
  return Value(rt::str(a[0].num(), optInt(a, n, 1), optInt(a, n, 2)));
}
Value fStrZero(Value* a, int n) {
  REQUIRE(a[0].isNumber() && (n < 2 || a[1].isNumber() || a[1].isNil()) && (n < 3 || a[2].isNumber() || a[2].isNil()), "STRZERO");
  return Value(rt::strZero(a[0].num(), optInt(a, n, 1), optInt(a, n, 2)));
}

Value fLeft(Value* a, int) {
  REQUIRE(a[0].isText() && a[1].isNumber(), "LEFT");
  int k = toInt(a[1]);
  // Zero and negative counts are caught before the cast, since -1 as a size_t would become a huge
  // length.
  return Value(k <= 0 ? std::string() : rt::left(a[0].text(), static_cast<std::size_t>(k)));
}
Value fRight(Value* a, int) {
  REQUIRE(a[0].isText() && a[1].isNumber(), "RIGHT");
  int k = toInt(a[1]);
  return Value(k <= 0 ? std::string() : rt::right(a[0].text(), static_cast<std::size_t>(k)));
}
Value fSubstr(Value* a, int n) {
  REQUIRE(a[0].isText() && a[1].isNumber() && (n < 3 || a[2].isNumber()), "SUBSTR");
  const std::string& s = a[0].text();
  long start = toInt(a[1]);
  // For "ABCDE" a start of -2 becomes -2 + 5 + 1 = 4, the D. A start of -9 becomes -3, and the
  // next line raises that to 1, as it does a start of 0.
  if (start < 0) start += static_cast<long>(s.size()) + 1;  // counted from the end
  if (start <= 0) start = 1;
  if (n < 3) return Value(rt::substr(s, static_cast<std::size_t>(start)));
  int count = toInt(a[2]);
  if (count <= 0) return Value(std::string());
  return Value(rt::substr(s, static_cast<std::size_t>(start), static_cast<std::size_t>(count)));
}

Value fUpper(Value* a, int) { REQUIRE(a[0].isText(), "UPPER"); return Value(rt::upper(a[0].text())); }
Value fLower(Value* a, int) { REQUIRE(a[0].isText(), "LOWER"); return Value(rt::lower(a[0].text())); }
Value fTrim(Value* a, int) { REQUIRE(a[0].isText(), "TRIM"); return Value(rt::trimRight(a[0].text())); }
Value fLTrim(Value* a, int) { REQUIRE(a[0].isText(), "LTRIM"); return Value(rt::trimLeft(a[0].text())); }
Value fAllTrim(Value* a, int) { REQUIRE(a[0].isText(), "ALLTRIM"); return Value(rt::allTrim(a[0].text())); }

// Reverses the order of its argument: bytes complemented, numbers negated,
// dates turned into a falling number, logicals inverted.
Value fDescend(Value* a, int) {
  const Value& v = a[0];
  if (v.isText()) {
    std::string s = v.text();
    // 'A' (65) becomes 191 and 'B' (66) becomes 190, so the later letter now has the smaller byte.
    // The mask turns 256 back into 0, so byte 0 maps to itself, and applying the step twice
    // restores the text.
    for (char& c : s) c = static_cast<char>((256 - static_cast<unsigned char>(c)) & 0xFF);
    return Value(std::move(s));
  }
  if (v.isNumber()) return Value(-v.num());
  if (v.isDate()) return Value(5231808.0 - v.date().dayNumber());
  if (v.isLogical()) return Value(!v.logical());
  return typeError("DESCEND");
}

Value fVal(Value* a, int) { REQUIRE(a[0].isText(), "VAL"); return Value(rt::val(a[0].text())); }
Value fLen(Value* a, int) {
  // Counts bytes, not characters, so text in a multi-byte encoding measures longer than it looks.
  if (a[0].isText()) return Value(static_cast<double>(a[0].text().size()));
  if (a[0].isArray()) return Value(static_cast<double>(a[0].array().size()));
  return typeError("LEN");
}
Value fEmpty(Value* a, int) { return Value(rt::isEmpty(a[0])); }
Value fSpace(Value* a, int) {
  REQUIRE(a[0].isNumber(), "SPACE");
  int k = toInt(a[0]);
  return Value(std::string(static_cast<std::size_t>(k > 0 ? k : 0), ' '));
}
Value fReplicate(Value* a, int) {
  REQUIRE(a[0].isText() && a[1].isNumber(), "REPLICATE");
  int k = toInt(a[1]);
  return Value(rt::replicate(a[0].text(), static_cast<std::size_t>(k > 0 ? k : 0)));
}

// One body serves three table rows: Kind 0 is PADR, 1 is PADL and 2 is PADC. Kind is a template
// parameter so that each instance keeps the plain signature that Function::impl needs.
template <int Kind>
Value fPad(Value* a, int n) {
  REQUIRE(a[1].isNumber() && (n < 3 || a[2].isText()), "PAD");
  // The value itself is not type-checked: whatever is not text is padded in its textForm.
  std::string s = a[0].isText() ? a[0].text() : rt::textForm(a[0]);
  int k = toInt(a[1]);
  std::size_t w = static_cast<std::size_t>(k > 0 ? k : 0);
  // Only the first byte of the fill text is used; a missing or empty third argument means a blank.
  char fill = n >= 3 && !a[2].text().empty() ? a[2].text()[0] : ' ';
  if (Kind == 0) return Value(rt::padRight(s, w, fill));
  if (Kind == 1) return Value(rt::padLeft(s, w, fill));
  return Value(rt::padCenter(s, w, fill));
}

// An empty date gives 0 and is never asked for its parts; fMonth and fDay follow the same rule.
Value fYear(Value* a, int) { REQUIRE(a[0].isDate(), "YEAR"); return Value(a[0].date().empty() ? 0 : a[0].date().year()); }
Value fMonth(Value* a, int) { REQUIRE(a[0].isDate(), "MONTH"); return Value(a[0].date().empty() ? 0 : a[0].date().month()); }
Value fDay(Value* a, int) { REQUIRE(a[0].isDate(), "DAY"); return Value(a[0].date().empty() ? 0 : a[0].date().day()); }
Value fInt(Value* a, int) { REQUIRE(a[0].isNumber(), "INT"); return Value(std::trunc(a[0].num())); }
Value fAbs(Value* a, int) { REQUIRE(a[0].isNumber(), "ABS"); return Value(std::fabs(a[0].num())); }
Value fRound(Value* a, int) {
  REQUIRE(a[0].isNumber() && a[1].isNumber(), "ROUND");
  return Value(rt::roundHalfAway(a[0].num(), toInt(a[1])));
}
Value fAt(Value* a, int n) {
  REQUIRE(needText(a, n, 2), "AT");
  return Value(static_cast<double>(rt::at(a[0].text(), a[1].text())));
}
// Only the low eight bits count: 321 gives the same byte as 65, and -1 gives byte 255.
Value fChr(Value* a, int) { REQUIRE(a[0].isNumber(), "CHR"); return Value(std::string(1, static_cast<char>(toInt(a[0]) & 0xFF))); }
Value fAsc(Value* a, int) {
  REQUIRE(a[0].isText(), "ASC");
  // Going through unsigned char keeps high bytes positive: 200 stays 200 where a signed char would
  // give -56. Empty text gives 0.
  return Value(a[0].text().empty() ? 0 : static_cast<int>(static_cast<unsigned char>(a[0].text()[0])));
}
// Leaves the type rules to compare, so dates and text work as well as numbers. On a tie the second
// argument is returned, here and in fMin.
Value fMax(Value* a, int) {
  Value gt = compare(CmpOp::Gt, a[0], a[1]);
  return gt.logical() ? a[0] : a[1];
}
Value fMin(Value* a, int) {
  Value lt = compare(CmpOp::Lt, a[0], a[1]);
  return lt.logical() ? a[0] : a[1];
}

#undef REQUIRE

// Names must be in upper case, because findFunction compares them exactly. The alphabetical order
// is only for the reader, as the lookup scans the whole table. Rows may share an implementation,
// as TRIM and RTRIM do.
const Function kFunctions[] = {
    {"ABS", 1, 1, fAbs},         {"ALLTRIM", 1, 1, fAllTrim}, {"ASC", 1, 1, fAsc},
    {"AT", 2, 2, fAt},           {"CHR", 1, 1, fChr},         {"CTOD", 1, 1, fCtod},
    {"DAY", 1, 1, fDay},         {"DESCEND", 1, 1, fDescend}, {"DTOC", 1, 1, fDtoc},
    {"DTOS", 1, 1, fDtos},       {"EMPTY", 1, 1, fEmpty},     {"INT", 1, 1, fInt},
    {"LEFT", 2, 2, fLeft},       {"LEN", 1, 1, fLen},         {"LOWER", 1, 1, fLower},
    {"LTRIM", 1, 1, fLTrim},     {"MAX", 2, 2, fMax},         {"MIN", 2, 2, fMin},
    {"MONTH", 1, 1, fMonth},     {"PADC", 2, 3, fPad<2>},     {"PADL", 2, 3, fPad<1>},
    {"PADR", 2, 3, fPad<0>},     {"REPLICATE", 2, 2, fReplicate}, {"RIGHT", 2, 2, fRight},
    {"ROUND", 2, 2, fRound},     {"RTRIM", 1, 1, fTrim},      {"SPACE", 1, 1, fSpace},
    {"STOD", 1, 1, fStod},       {"STR", 1, 3, fStr},         {"STRZERO", 1, 3, fStrZero},
    {"SUBSTR", 2, 3, fSubstr},   {"TRIM", 1, 1, fTrim},       {"UPPER", 1, 1, fUpper},
    {"VAL", 1, 1, fVal},         {"YEAR", 1, 1, fYear},
};

// Gives the -1, 0 or 1 that the final switch of compare reads; day numbers of dates pass through
// it as doubles.
int order(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

const Function* findFunction(std::string_view name) {
  // The exact pass has to come first: short names such as STR or AT can only be found here, since
  // the prefix pass refuses anything under four letters.
  for (const Function& f : kFunctions)
    if (name == f.name) return &f;
  if (name.size() < 4) return nullptr;
  const Function* found = nullptr;
  // REPL finds REPLICATE and SUBS finds SUBSTR. No two rows share their first four letters at
  // present, so the ambiguous exit matters once a new row does.
  for (const Function& f : kFunctions)
    if (std::string_view(f.name).substr(0, name.size()) == name) {
      if (found) return nullptr;  // ambiguous
      found = &f;
    }
  return found;
}

Value add(const Value& a, const Value& b) {
  if (a.isText() && b.isText()) return Value(a.text() + b.text());
  if (a.isNumber() && b.isNumber()) return Value(a.num() + b.num());
  // The fraction of the day count is dropped, so adding 1.9 moves the date by one day. Date and
  // number may come in either order.
  if (a.isDate() && b.isNumber()) return Value(a.date() + static_cast<int>(b.num()));
  if (a.isNumber() && b.isDate()) return Value(b.date() + static_cast<int>(a.num()));
  return typeError("+");
}

Value subtract(const Value& a, const Value& b) {
  if (a.isText() && b.isText()) {
    // The left text's trailing blanks move to the end of the result.
    std::string l = rt::trimRight(a.text());
    // "AB  " minus "CD" counts two blanks and gives "ABCD  ": the length is still the sum of both
    // operands.
    std::size_t blanks = a.text().size() - l.size();
    l += b.text();
    l.append(blanks, ' ');
    return Value(std::move(l));
  }
  if (a.isNumber() && b.isNumber()) return Value(a.num() - b.num());
  if (a.isDate() && b.isNumber()) return Value(a.date() - static_cast<int>(b.num()));
  // Two dates give the days between them as a number. A number minus a date has no case and ends
  // in typeError, unlike in add.
  if (a.isDate() && b.isDate()) return Value(static_cast<double>(a.date() - b.date()));
  return typeError("-");
}

Value arithmetic(char op, const Value& a, const Value& b) {
  const char name[2] = {op, '\0'};
  if (!a.isNumber() || !b.isNumber()) return typeError(op == '^' ? "**" : name);
  double x = a.num(), y = b.num();
  switch (op) {
    case '*': return Value(x * y);
    case '/': return y == 0 ? zeroDivide() : Value(x / y);
    // fmod keeps the sign of the left operand: -7 % 3 gives -1, not 2.
    case '%': return y == 0 ? zeroDivide() : Value(std::fmod(x, y));
    // Every operator but the three above is taken as a power, so callers must pass only * / % or
    // ^.
    default: return Value(std::pow(x, y));
  }
}

// Reduces a pair of like types to a sign in c, which the last switch turns into the answer for op.
// On text, Contains and Same return early, because Same wants identical bytes while Eq follows
// rt::textCompare.
Value compare(CmpOp op, const Value& a, const Value& b) {
  int c = 0;
  if (a.isText() && b.isText()) {
    if (op == CmpOp::Contains) return Value(rt::at(a.text(), b.text()) > 0);
    if (op == CmpOp::Same) return Value(a.text() == b.text());
    c = rt::textCompare(a.text(), b.text());
  } else if (op == CmpOp::Contains) {
    return typeError("$");
  } else if (a.isNumber() && b.isNumber()) {
    c = order(a.num(), b.num());
  } else if (a.isDate() && b.isDate()) {
    c = order(a.date().dayNumber(), b.date().dayNumber());
  } else if (a.isLogical() && b.isLogical()) {
    // False counts as 0 and true as 1, so false sorts before true.
    c = int(a.logical()) - int(b.logical());
  } else if (a.isNil() || b.isNil()) {
    // NIL equals only NIL: against 5, Eq gives false and Ne gives true, while an ordering such as
    // Lt is a type error.
    bool same = a.isNil() && b.isNil();
    if (op == CmpOp::Eq || op == CmpOp::Same) return Value(same);
    if (op == CmpOp::Ne) return Value(!same);
    return typeError("<");
  } else {
    return typeError(op == CmpOp::Eq ? "=" : op == CmpOp::Same ? "==" : op == CmpOp::Ne ? "<>" : "<");
  }
  switch (op) {
    case CmpOp::Eq: case CmpOp::Same: return Value(c == 0);
    case CmpOp::Ne: return Value(c != 0);
    case CmpOp::Lt: return Value(c < 0);
    case CmpOp::Le: return Value(c <= 0);
    case CmpOp::Gt: return Value(c > 0);
    case CmpOp::Ge: return Value(c >= 0);
    // Contains does not get this far: it has returned or raised above. The case only completes the
    // switch.
    default: return Value(false);
  }
}

}  // namespace db::expr_detail
