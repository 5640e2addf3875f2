// A value of the runtime: NIL, number, text (852), date, logical, array or
// object. Records as arrays, error arguments and registry values use it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/rt/date.h"

namespace rt {

class Value;
using Array = std::vector<Value>;

// Objects that travel inside values (registry keys, text files, windows).
class Object {
 public:
  virtual ~Object() = default;
  virtual std::string className() const = 0;
};

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(double n) : v_(n) {}
  Value(int n) : v_(static_cast<double>(n)) {}
  Value(long n) : v_(static_cast<double>(n)) {}
  Value(long long n) : v_(static_cast<double>(n)) {}
  Value(unsigned n) : v_(static_cast<double>(n)) {}
  Value(bool b) : v_(b) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Date d) : v_(d) {}
  Value(Array a) : v_(std::make_shared<Array>(std::move(a))) {}
  Value(std::shared_ptr<Object> o) : v_(std::move(o)) {}

  // The runtime's one-letter type code: U N C D L A O.
  char type() const;
  bool isNil() const { return v_.index() == 0; }
  bool isNumber() const { return v_.index() == 1; }
  bool isText() const { return v_.index() == 2; }
  bool isDate() const { return v_.index() == 3; }
  bool isLogical() const { return v_.index() == 4; }
  bool isArray() const { return v_.index() == 5; }
  bool isObject() const { return v_.index() == 6; }

  // Typed reads; a value of another type reads as that type's empty value.
  double num() const { return isNumber() ? std::get<1>(v_) : 0.0; }
  const std::string& text() const;
  Date date() const { return isDate() ? std::get<3>(v_) : Date{}; }
  bool logical() const { return isLogical() && std::get<4>(v_); }
  const Array& array() const;
  Array& array();  // the shared array itself: arrays are references, as in the runtime
  std::shared_ptr<Object> object() const { return isObject() ? std::get<6>(v_) : nullptr; }

  // The runtime's "==" between values of one type (texts byte for byte).
  bool operator==(const Value& o) const;

 private:
  std::variant<std::monostate, double, std::string, Date, bool, std::shared_ptr<Array>,
               std::shared_ptr<Object>> v_;
};

// The runtime's conversion of any value to text: numbers without trailing
// zeros, logicals as .T./.F., dates by the run's format, NIL as "NIL".
std::string textForm(const Value& v);

// The "empty" test of the runtime: NIL, 0, blank text, empty date, .F., empty array.
bool isEmpty(const Value& v);

}  // namespace rt
