// The operators and functions of the expression evaluator, on values.
#pragma once

#include <string_view>

#include "platform/rt/value.h"

namespace db::expr_detail {

inline constexpr int kMaxArgs = 4;

struct Function {
  const char* name;
  int minArgs, maxArgs;
  rt::Value (*impl)(rt::Value* args, int n);
};

// Exact name, or a unique abbreviation of four letters or more; null when unknown.
const Function* findFunction(std::string_view upperName);

enum class CmpOp { Eq, Same, Ne, Lt, Le, Gt, Ge, Contains };

rt::Value add(const rt::Value& a, const rt::Value& b);
rt::Value subtract(const rt::Value& a, const rt::Value& b);
rt::Value arithmetic(char op, const rt::Value& a, const rt::Value& b);  // * / % ^
rt::Value compare(CmpOp op, const rt::Value& a, const rt::Value& b);
// Raises the runtime's argument error; gives NIL when the handler asks for the default.
rt::Value typeError(const char* op);

}  // namespace db::expr_detail
