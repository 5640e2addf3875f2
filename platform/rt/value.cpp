/*
 * Gives Value its type code, reads, equality, text form and empty test, all resting on the index
 * of its variant. textForm() and isEmpty() go through type() and the typed reads. Reading the
 * wrong type yields an empty value, but asking for a writable array converts the value.
 */
#include "platform/rt/value.h"

#include "platform/rt/num.h"
#include "platform/rt/text.h"

namespace rt {

char Value::type() const {
  // In the order of the variant's alternatives in value.h; a change there must be followed here
  // and in the numbered std::get calls.
  static const char kCodes[] = {'U', 'N', 'C', 'D', 'L', 'A', 'O'};
  return kCodes[v_.index()];
}

const std::string& Value::text() const {
  static const std::string kEmpty;
  return isText() ? std::get<2>(v_) : kEmpty;
}

const Array& Value::array() const {
  static const Array kEmpty;
  return isArray() && std::get<5>(v_) ? *std::get<5>(v_) : kEmpty;
}

Array& Value::array() {
  // Anything but an array is dropped for a new empty one. Copies of an array value share it, so
  // writes show in each copy.
  if (!isArray() || !std::get<5>(v_)) v_ = std::make_shared<Array>();
  return *std::get<5>(v_);
}

bool Value::operator==(const Value& o) const {
  if (v_.index() != o.v_.index()) return false;
  switch (v_.index()) {
    case 0: return true;
    case 1: return std::get<1>(v_) == std::get<1>(o.v_);
    case 2: return std::get<2>(v_) == std::get<2>(o.v_);
    case 3: return std::get<3>(v_) == std::get<3>(o.v_);
    case 4: return std::get<4>(v_) == std::get<4>(o.v_);
    // Compares pointers: two arrays built apart with equal contents differ.
    case 5: return std::get<5>(v_) == std::get<5>(o.v_);
    default: return std::get<6>(v_) == std::get<6>(o.v_);
  }
}

std::string textForm(const Value& v) {
  switch (v.type()) {
    case 'U': return "NIL";
    case 'N': return numberText(v.num());
    case 'C': return v.text();
    case 'D': return dtoc(v.date());
    case 'L': return v.logical() ? ".T." : ".F.";
    case 'A': return "{ Array }";
    default: {
      auto o = v.object();
      return o ? "{ " + o->className() + " Object }" : "NIL";
    }
  }
}

bool isEmpty(const Value& v) {
  switch (v.type()) {
    case 'U': return true;
    case 'N': return v.num() == 0.0;
    case 'C': return isBlank(v.text());
    case 'D': return v.date().empty();
    case 'L': return !v.logical();
    case 'A': return v.array().empty();
    default: return v.object() == nullptr;
  }
}

}  // namespace rt
