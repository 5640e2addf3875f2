// The description of a runtime error as the installation reports print it:
// one part per line, each introduced by ";".
#include "engine/database.h"
#include "platform/rt/num.h"
#include "platform/rt/text.h"

namespace engine {

namespace {

// The leading ";" starts a new line in the report, and padding the name to 18 columns lines up the
// colons: "cargo" becomes ";cargo             : ". A name longer than 18 would break the column.
std::string label(std::string_view name) { return ";" + rt::padRight(name, 18) + ": "; }

// An object has no text form here, so its class name stands for it. The pointer is tested first
// because a value can be of object type and hold none, which prints as "NIL".
std::string argumentText(const rt::Value& v) {
  if (v.isObject()) return v.object() ? v.object()->className() : "NIL";
  return rt::textForm(v);
}

}  // namespace

std::string ERR_PIS(const rt::Error& err) {
  std::string s = label("Argumenty");
  if (err.args.isArray()) {
    const rt::Array& args = err.args.array();
    // Arguments count from 1 in two columns, "( 1)" to "(99)". An empty array adds nothing after
    // the label, unlike arguments that are no array at all.
    for (std::size_t i = 0; i < args.size(); ++i)
      s += ";(" + rt::str(static_cast<double>(i + 1), 2) + ") typ=" + std::string(1, args[i].type()) + ": " +
           argumentText(args[i]);
  } else {
    // The label already ends in a blank, so the line reads ":  NIL" with two.
    s += " NIL";
  }
  s += label("canDefault") + rt::textForm(err.canDefault);
  s += label("canSubstitute") + rt::textForm(err.canSubstitute);
  s += label("description") + err.description;
  s += label("filename") + err.filename;
  s += label("cargo") + rt::textForm(err.cargo);
  s += label("genCode") + rt::numberText(err.genCode);
  s += label("operation") + err.operation;
  s += label("osCode") + rt::numberText(err.osCode);
  s += label("severity") + rt::numberText(static_cast<int>(err.severity));
  s += label("subCode") + rt::numberText(err.subCode);
  s += label("subSystem") + err.subSystem;
  // The rule has its own ";" on both sides, so text appended after it begins on a new line.
  s += ";" + std::string(78, '-') + ";";
  return s;
}

}  // namespace engine
