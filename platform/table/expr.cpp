// The expression evaluator of key texts, filters and relations. Text is
// parsed once into a tree of nodes; evaluating a record walks the tree.
// Grammar, loosest first:
//   or      := and { .OR. and }
//   and     := not { .AND. not }
//   not     := (.NOT. | !) not | compare
//   compare := sum [ (= == != <> # < <= > >= $) sum ]
//   sum     := product { (+ | -) product }
//   product := unary { (* | / | %) unary }
//   unary   := (- | +) unary | power
//   power   := primary [ (** | ^) unary ]
//   primary := number | string | .T. | .F. | ( or ) | name ( args ) | alias -> field | field
#include "platform/table/expr.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/rt/date.h"
#include "platform/rt/error.h"
#include "platform/rt/num.h"
#include "platform/rt/text.h"
#include "platform/table/expr/funcs.h"

namespace db {

namespace exprd = expr_detail;
using rt::Value;

namespace expr_detail {

// Callers return this call directly in place of a value. If raise comes back, its answer is
// ignored and the empty Value becomes the result of the operator or function named by op.
Value typeError(const char* op) {
  auto err = std::make_shared<rt::Error>();
  err->genCode = rt::kErrDataType;
  err->description = "Argument error";
  err->operation = op;
  err->canDefault = true;
  err->subSystem = "BASE";
  rt::raise(err);
  return Value{};
}

}  // namespace expr_detail

namespace {

// Each node owns its operands, so dropping the root frees the whole tree. Operand types are
// checked in eval, because resolve gives the parser only a handle and not the type of a field.
struct Node {
  virtual ~Node() = default;
  virtual Value eval() = 0;
};
using NodeP = std::unique_ptr<Node>;

struct Const final : Node {
  explicit Const(Value v) : v(std::move(v)) {}
  Value eval() override { return v; }
  Value v;
};

// The name is looked up once, at compile time; each evaluation only passes the handle back. The
// node keeps a reference, so the scope must outlive the compiled expression.
struct FieldRef final : Node {
  FieldRef(ExprScope& s, int h) : scope(s), handle(h) {}
  Value eval() override { return scope.value(handle); }
  ExprScope& scope;
  int handle;
};

// a + b + c ...: texts are joined into one string sized from the last
// result; anything else folds pairwise.
struct Plus final : Node {
  // With 'a'+'b'+5, s holds "ab" when the number turns up at i = 2, and fold carries on from there
  // with add("ab", 5). If the first operand is no text, fold takes over at the second one.
  Value eval() override {
    Value first = parts[0]->eval();
    if (!first.isText()) return fold(std::move(first), 1);
    std::string s;
    s.reserve(lastLen);
    s += first.text();
    for (std::size_t i = 1; i < parts.size(); ++i) {
      Value v = parts[i]->eval();
      if (!v.isText()) return fold(Value(std::move(s)), i, &v);
      s += v.text();
    }
    // Set only when all parts were texts, so keys of a steady width need no regrowth next time. As
    // eval writes to the node, two threads must not evaluate the same tree at once.
    lastLen = s.size();
    return Value(std::move(s));
  }
  // pending is the operand at index from when the caller has already evaluated it; taking it from
  // there keeps that operand from being evaluated twice.
  Value fold(Value acc, std::size_t from, Value* pending = nullptr) {
    for (std::size_t i = from; i < parts.size(); ++i) {
      if (pending && i == from) acc = exprd::add(acc, *pending);
      else acc = exprd::add(acc, parts[i]->eval());
    }
    return acc;
  }
  std::vector<NodeP> parts;
  std::size_t lastLen = 0;
};

struct Binary final : Node {
  Binary(char op, NodeP a, NodeP b) : op(op), a(std::move(a)), b(std::move(b)) {}
  Value eval() override {
    // Two declarations in a row fix the order: the left operand is evaluated before the right one.
    Value x = a->eval(), y = b->eval();
    switch (op) {
      case '+': return exprd::add(x, y);
      case '-': return exprd::subtract(x, y);
      default: return exprd::arithmetic(op, x, y);
    }
  }
  char op;
  NodeP a, b;
};

struct Negate final : Node {
  explicit Negate(NodeP a) : a(std::move(a)) {}
  Value eval() override {
    Value x = a->eval();
    if (!x.isNumber()) return exprd::typeError("-");
    return Value(-x.num());
  }
  NodeP a;
};

struct Compare final : Node {
  Compare(exprd::CmpOp op, NodeP a, NodeP b) : op(op), a(std::move(a)), b(std::move(b)) {}
  Value eval() override { return exprd::compare(op, a->eval(), b->eval()); }
  exprd::CmpOp op;
  NodeP a, b;
};

struct Logic final : Node {
  Logic(bool isAnd, NodeP a, NodeP b) : isAnd(isAnd), a(std::move(a)), b(std::move(b)) {}
  Value eval() override {
    Value x = a->eval();
    if (!x.isLogical()) return exprd::typeError(isAnd ? ".AND." : ".OR.");
    // For .AND. a false left side is the answer (false != true), for .OR. a true one (true !=
    // false). A skipped right side is not type-checked either: .F. .AND. 1 gives false, while .T.
    // .AND. 1 is an argument error.
    if (x.logical() != isAnd) return x;  // short circuit
    Value y = b->eval();
    if (!y.isLogical()) return exprd::typeError(isAnd ? ".AND." : ".OR.");
    return y;
  }
  bool isAnd;
  NodeP a, b;
};

struct Not final : Node {
  explicit Not(NodeP a) : a(std::move(a)) {}
  Value eval() override {
    Value x = a->eval();
    if (!x.isLogical()) return exprd::typeError(".NOT.");
    return Value(!x.logical());
  }
  NodeP a;
};

// Not a Call, because Call evaluates all arguments first. Here only the chosen branch is
// evaluated, so a type error in the other one does not show.
struct Iif final : Node {
  Value eval() override {
    Value c = cond->eval();
    if (!c.isLogical()) return exprd::typeError("IIF");
    return c.logical() ? yes->eval() : no->eval();
  }
  NodeP cond, yes, no;
};

struct Call final : Node {
  Value eval() override {
    // The size is fixed and not compared with args here. parseCall lets through at most
    // fn->maxArgs arguments, so no function may declare a maxArgs above kMaxArgs.
    Value argv[exprd::kMaxArgs];
    for (std::size_t i = 0; i < args.size(); ++i) argv[i] = args[i]->eval();
    return fn->impl(argv, static_cast<int>(args.size()));
  }
  const exprd::Function* fn = nullptr;
  std::vector<NodeP> args;
};

// --- tokens ------------------------------------------------------------------

enum class Tok { End, Number, String, Name, True, False, And, Or, Not, Op, LParen, RParen, Comma, Arrow };

struct Token {
  Tok kind = Tok::End;
  std::string text;  // name (upper case), string contents or operator
  double number = 0;
};

// Thrown by Lexer and Parser and turned into a runtime error in Expr::compile. The code stays a
// plain syntax error unless the throw names another, as for unknown fields and functions.
struct SyntaxError {
  std::string what;
  int genCode = rt::kErrSyntax;
};

// Works on a view, so the text must stay alive while it is parsed. Once the end is reached, every
// further call of next gives Tok::End.
class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  Token next() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
    Token t;
    if (pos_ >= s_.size()) return t;
    char c = s_[pos_];
    if (c == '.') {
      // Looks for a word between two dots, in upper or lower case. If none of the known words is
      // found, pos_ has not moved and the dot is tried as the start of a number, so .5 still
      // works.
      std::size_t end = s_.find('.', pos_ + 1);
      if (end != std::string_view::npos && end > pos_ + 1) {
        std::string w = rt::upper(s_.substr(pos_ + 1, end - pos_ - 1));
        Tok k = w == "T" || w == "Y" ? Tok::True : w == "F" || w == "N" ? Tok::False
              : w == "AND" ? Tok::And : w == "OR" ? Tok::Or : w == "NOT" ? Tok::Not : Tok::End;
        if (k != Tok::End) {
          pos_ = end + 1;
          t.kind = k;
          return t;
        }
      }
    }
    if (isDigit(c) || (c == '.' && pos_ + 1 < s_.size() && isDigit(s_[pos_ + 1]))) {
      std::size_t start = pos_;
      while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
      // The dot belongs to the number only when a digit follows. In mc=3.and.ok the number ends at
      // 3 and the dot is left to open .and.
      if (pos_ < s_.size() && s_[pos_] == '.' && pos_ + 1 < s_.size() && isDigit(s_[pos_ + 1])) {
        ++pos_;
        while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
      }
      t.kind = Tok::Number;
      t.number = rt::val(s_.substr(start, pos_ - start));
      return t;
    }
    if (c == '"' || c == '\'' || c == '[') {
      // There are no escapes: the string ends at the first closing mark, so a text with an
      // apostrophe needs double quotes or brackets around it.
      char close = c == '[' ? ']' : c;
      std::size_t end = s_.find(close, pos_ + 1);
      if (end == std::string_view::npos) throw SyntaxError{"unterminated string"};
      t.kind = Tok::String;
      t.text = std::string(s_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = end + 1;
      return t;
    }
    if (isNameStart(c)) {
      std::size_t start = pos_;
      while (pos_ < s_.size() && (isNameStart(s_[pos_]) || isDigit(s_[pos_]))) ++pos_;
      t.kind = Tok::Name;
      // Names get one case here, so the parser can compare them with FIELD or IIF directly. String
      // contents keep theirs.
      t.text = rt::upper(s_.substr(start, pos_ - start));
      return t;
    }
    ++pos_;
    // Consumes the next character only if it is d. A failed try moves nothing, which lets '<' ask
    // for '=' first and then for '>'.
    auto two = [&](char d) {
      if (pos_ < s_.size() && s_[pos_] == d) {
        ++pos_;
        return true;
      }
      return false;
    };
    switch (c) {
      case '(': t.kind = Tok::LParen; return t;
      case ')': t.kind = Tok::RParen; return t;
      case ',': t.kind = Tok::Comma; return t;
      case '-':
        if (two('>')) { t.kind = Tok::Arrow; return t; }
        t.kind = Tok::Op; t.text = "-"; return t;
      case '+': case '/': case '%': case '^': case '$': case '#':
        t.kind = Tok::Op; t.text = std::string(1, c); return t;
      case '*':
        t.kind = Tok::Op; t.text = two('*') ? "^" : "*"; return t;
      case '=':
        t.kind = Tok::Op; t.text = two('=') ? "==" : "="; return t;
      case '!':
        // Spellings of one operator are merged in the lexer: != and <> become #, ** becomes ^, and
        // the parser knows one form of each.
        if (two('=')) { t.kind = Tok::Op; t.text = "#"; return t; }
        t.kind = Tok::Not; return t;
      case '<':
        t.kind = Tok::Op;
        t.text = two('=') ? "<=" : two('>') ? "#" : "<";
        return t;
      case '>':
        t.kind = Tok::Op; t.text = two('=') ? ">=" : ">"; return t;
      default:
        throw SyntaxError{"unexpected character '" + std::string(1, c) + "'"};
    }
  }

 private:
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  static bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
  std::string_view s_;
  std::size_t pos_ = 0;
};

// --- parser ------------------------------------------------------------------

class Parser {
 public:
  // Reads the first token, so each parse method starts with tok_ as the first unused token and
  // leaves it that way. This can already throw, so a Parser has to be built inside the try of
  // compile.
  Parser(std::string_view text, ExprScope& scope) : lex_(text), scope_(scope) { advance(); }

  NodeP parseAll() {
    NodeP n = parseOr();
    // Without this check "1 2" would compile as 1 and drop the rest.
    if (tok_.kind != Tok::End) throw SyntaxError{"unexpected text after the expression"};
    return n;
  }

 private:
  void advance() { tok_ = lex_.next(); }
  // The kind matters as well, since the string literal '+' also has the text "+".
  bool isOp(const char* op) const { return tok_.kind == Tok::Op && tok_.text == op; }
  void expect(Tok k, const char* what) {
    if (tok_.kind != k) throw SyntaxError{std::string("expected ") + what};
    advance();
  }

  NodeP parseOr() {
    NodeP n = parseAnd();
    while (tok_.kind == Tok::Or) {
      advance();
      n = std::make_unique<Logic>(false, std::move(n), parseAnd());
    }
    return n;
  }
  NodeP parseAnd() {
    NodeP n = parseNot();
    while (tok_.kind == Tok::And) {
      advance();
      n = std::make_unique<Logic>(true, std::move(n), parseNot());
    }
    return n;
  }
  // A .NOT. covers the whole comparison after it: .not. mc = 3 means .not. (mc = 3).
  NodeP parseNot() {
    if (tok_.kind == Tok::Not) {
      advance();
      return std::make_unique<Not>(parseNot());
    }
    return parseCompare();
  }
  // Takes one comparison at most. In a = b = c the second = stays unread and is refused by
  // parseAll, or by expect inside parentheses.
  NodeP parseCompare() {
    NodeP n = parseSum();
    if (tok_.kind != Tok::Op) return n;
    static const struct { const char* text; exprd::CmpOp op; } ops[] = {
        {"=", exprd::CmpOp::Eq}, {"==", exprd::CmpOp::Same}, {"#", exprd::CmpOp::Ne},
        {"<", exprd::CmpOp::Lt}, {"<=", exprd::CmpOp::Le}, {">", exprd::CmpOp::Gt},
        {">=", exprd::CmpOp::Ge}, {"$", exprd::CmpOp::Contains}};
    for (auto& o : ops)
      if (tok_.text == o.text) {
        advance();
        return std::make_unique<Compare>(o.op, std::move(n), parseSum());
      }
    return n;
  }
  // The left side so far sits in plus after a + and in n otherwise. For a+b+c-d+e, the first three
  // gather in one Plus, the minus makes it the left operand of a Binary, and e opens a new Plus
  // with that Binary as its first part.
  NodeP parseSum() {
    NodeP n = parseProduct();
    std::unique_ptr<Plus> plus;
    while (isOp("+") || isOp("-")) {
      // Must be kept before advance overwrites tok_; the same holds for op, v, s and name in the
      // methods below.
      bool add = tok_.text == "+";
      advance();
      NodeP r = parseProduct();
      if (add) {
        if (!plus) {
          plus = std::make_unique<Plus>();
          plus->parts.push_back(std::move(n));
        }
        plus->parts.push_back(std::move(r));
      } else {
        // Moving out of plus also empties it, so the next + starts a new run.
        NodeP left = plus ? NodeP(std::move(plus)) : std::move(n);
        n = std::make_unique<Binary>('-', std::move(left), std::move(r));
      }
    }
    if (plus) return plus;
    return n;
  }
  NodeP parseProduct() {
    NodeP n = parseUnary();
    while (isOp("*") || isOp("/") || isOp("%")) {
      char op = tok_.text[0];
      advance();
      n = std::make_unique<Binary>(op, std::move(n), parseUnary());
    }
    return n;
  }
  // A sign binds looser than a power: -2^2 is -(2^2) = -4. The right side of ^ comes back through
  // here, so 2^3^2 is 2^(3^2) = 512 and 2^-1 needs no parentheses.
  NodeP parseUnary() {
    if (isOp("-")) {
      advance();
      return std::make_unique<Negate>(parseUnary());
    }
    if (isOp("+")) {
      advance();
      return parseUnary();
    }
    NodeP n = parsePrimary();
    if (isOp("^")) {
      advance();
      n = std::make_unique<Binary>('^', std::move(n), parseUnary());
    }
    return n;
  }
  NodeP parsePrimary() {
    switch (tok_.kind) {
      case Tok::Number: {
        double v = tok_.number;
        advance();
        return std::make_unique<Const>(Value(v));
      }
      case Tok::String: {
        std::string s = tok_.text;
        advance();
        return std::make_unique<Const>(Value(std::move(s)));
      }
      case Tok::True: advance(); return std::make_unique<Const>(Value(true));
      case Tok::False: advance(); return std::make_unique<Const>(Value(false));
      case Tok::LParen: {
        advance();
        NodeP n = parseOr();
        expect(Tok::RParen, "')'");
        return n;
      }
      case Tok::Name: return parseName();
      default: throw SyntaxError{"expected a value"};
    }
  }
  // Only the token after a name tells a function, an alias and a field apart. Fields are resolved
  // at once, so an unknown one fails in compile and not at the first record.
  NodeP parseName() {
    std::string name = tok_.text;
    advance();
    if (tok_.kind == Tok::LParen) return parseCall(name);
    std::string alias;
    if (tok_.kind == Tok::Arrow) {
      advance();
      if (tok_.kind != Tok::Name) throw SyntaxError{"expected a field name after ->"};
      // FIELD-> and _FIELD-> name the expression's own area, which resolve expects as an empty
      // alias.
      alias = name == "FIELD" || name == "_FIELD" ? std::string() : name;
      name = tok_.text;
      advance();
    }
    int h = scope_.resolve(alias, name);
    if (h < 0)
      throw SyntaxError{"unknown field " + (alias.empty() ? name : alias + "->" + name), rt::kErrNoVar};
    return std::make_unique<FieldRef>(scope_, h);
  }
  NodeP parseCall(const std::string& name) {
    advance();  // (
    std::vector<NodeP> args;
    if (tok_.kind != Tok::RParen) {
      for (;;) {
        args.push_back(parseOr());
        if (tok_.kind != Tok::Comma) break;
        advance();
      }
    }
    expect(Tok::RParen, "')'");
    // Caught before the function table is asked. Both branches are parsed even though one is
    // evaluated, so an unknown field in either still fails to compile.
    if (name == "IIF" || name == "IF") {
      if (args.size() != 3) throw SyntaxError{"IIF needs three arguments"};
      auto n = std::make_unique<Iif>();
      n->cond = std::move(args[0]);
      n->yes = std::move(args[1]);
      n->no = std::move(args[2]);
      return n;
    }
    const exprd::Function* fn = exprd::findFunction(name);
    if (!fn) throw SyntaxError{"unknown function " + name, rt::kErrNoFunc};
    int n = static_cast<int>(args.size());
    if (n < fn->minArgs || n > fn->maxArgs) throw SyntaxError{"wrong number of arguments to " + name};
    auto call = std::make_unique<Call>();
    call->fn = fn;
    call->args = std::move(args);
    return call;
  }

  Lexer lex_;
  ExprScope& scope_;
  Token tok_;
};

class CompiledExpr final : public Expr {
 public:
  CompiledExpr(std::string text, NodeP root) : text_(std::move(text)), root_(std::move(root)) {}
  Value eval() override { return root_->eval(); }
  const std::string& text() const override { return text_; }

 private:
  std::string text_;
  NodeP root_;
};

}  // namespace

// Each round builds a new Parser and starts from the first character. The text stays the same, so
// another round helps only if the handler has changed what can be resolved, such as a missing
// field.
std::unique_ptr<Expr> Expr::compile(std::string_view text, ExprScope& scope) {
  for (;;) {
    try {
      Parser p(text, scope);
      NodeP root = p.parseAll();
      return std::make_unique<CompiledExpr>(std::string(text), std::move(root));
    } catch (const SyntaxError& e) {
      auto err = std::make_shared<rt::Error>();
      err->genCode = e.genCode;
      err->description = "Expression error: " + e.what + " in \"" + std::string(text) + "\"";
      err->operation = std::string(text);
      err->canDefault = true;
      err->canRetry = true;
      err->subSystem = "BASE";
      // Default is the one answer that gives null, so callers must check for it. With any other
      // answer that comes back, the text is parsed again.
      if (rt::raise(err) == rt::Recovery::Default) return nullptr;
    }
  }
}

}  // namespace db
