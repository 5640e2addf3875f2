// Expressions of key texts, filters and relations: field names, alias->field,
// literals, + and - on texts, numbers and dates, parentheses, comparisons and
// the functions keys use (dtos, str, strzero, left, upper, descend, ...).
// A bad expression is a runtime error, never a crash.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/rt/value.h"

namespace db {

// What an expression can see: the fields of the work areas.
class ExprScope {
 public:
  virtual ~ExprScope() = default;
  // A handle for a field (alias empty: the expression's own area), -1 when unknown.
  virtual int resolve(std::string_view alias, std::string_view field) = 0;
  virtual rt::Value value(int handle) = 0;
};

class Expr {
 public:
  virtual ~Expr() = default;
  // Compiles text against scope; a syntax error or an unknown name or
  // function raises a runtime error and gives nullptr when the handler asks
  // for the default.
  static std::unique_ptr<Expr> compile(std::string_view text, ExprScope& scope);
  virtual rt::Value eval() = 0;
  virtual const std::string& text() const = 0;
};

}  // namespace db
