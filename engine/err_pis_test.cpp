// The error description of the reports, over the runtime's error object.
#include <gtest/gtest.h>

#include <memory>

#include "engine/database.h"

namespace {

// Stands for an object argument: the description shows nothing of it but the class name, "OKNO".
struct Window : rt::Object {
  std::string className() const override { return "OKNO"; }
};

// The expected text of everything after the arguments, the same for each case. It goes with
// error() below: a value changed there must change here too. canSubstitute, cargo and severity are
// not set by error(), so .F., NIL and 2 are what a fresh rt::Error holds.
std::string tail() {
  return ";canDefault        : .T.;canSubstitute     : .F.;description       : Cannot open table"
         ";filename          : C:\\B\\firma1\\x.dbf;cargo             : NIL;genCode           : 21"
         ";operation         : OTWORZ;osCode            : 32;severity          : 2;subCode           : 1003"
         ";subSystem         : DBFCDX;" +
         std::string(78, '-') + ";";
}

// Only the arguments vary between cases. The other fields differ from one another, so a value
// printed under the wrong label shows up.
rt::Error error(rt::Value args) {
  rt::Error e;
  e.args = std::move(args);
  e.canDefault = true;
  e.description = "Cannot open table";
  e.filename = "C:\\B\\firma1\\x.dbf";
  e.genCode = 21;
  e.operation = "OTWORZ";
  e.osCode = 32;
  e.subCode = 1003;
  e.subSystem = "DBFCDX";
  return e;
}

}  // namespace

TEST(ErrPis, ArgumentsThenElevenPropertiesThenTheRule) {
  // Ten elements reach the first two-digit number, where "( 9)" turns into "(10)" and the padding
  // blank goes.
  rt::Array many(10), mixed;
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = rt::Value(static_cast<double>(i + 1));
  mixed.push_back(rt::Value("ks_dok"));
  mixed.push_back(rt::Value(false));
  mixed.push_back(rt::Value(5));
  mixed.push_back(rt::Value(std::shared_ptr<rt::Object>(std::make_shared<Window>())));
  // An unset value is no array and prints " NIL", while an empty array prints the bare label. The
  // cases below hold references to these values, so they must stay named variables that outlive
  // the loop.
  const rt::Value none, empty{rt::Array{}}, mixedArgs{mixed}, manyArgs{many};
  struct Case {
    const char* what;
    const rt::Value& args;
    std::string head;
  } cases[] = {
      {"no arguments", none, ";Argumenty         :  NIL"},
      {"an empty array", empty, ";Argumenty         : "},
      {"text, logical, number, object",
       mixedArgs,
       ";Argumenty         : ;( 1) typ=C: ks_dok;( 2) typ=L: .F.;( 3) typ=N: 5;( 4) typ=O: OKNO"},
      {"ten arguments", manyArgs,
       ";Argumenty         : ;( 1) typ=N: 1;( 2) typ=N: 2;( 3) typ=N: 3;( 4) typ=N: 4;( 5) typ=N: 5"
       ";( 6) typ=N: 6;( 7) typ=N: 7;( 8) typ=N: 8;( 9) typ=N: 9;(10) typ=N: 10"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.head + tail(), engine::ERR_PIS(error(c.args))) << c.what;
}
