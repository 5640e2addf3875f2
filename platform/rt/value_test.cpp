/*
 * Checks the one-letter type codes and text forms of each kind of value, that copies of an array
 * value share their elements, and which values count as empty.
 */
#include "platform/rt/value.h"

#include <gtest/gtest.h>

#include "platform/rt/settings.h"

namespace {

struct Named : rt::Object {
  std::string className() const override { return "REGKEY"; }
};

TEST(Value, TypeCodesAndTextForms) {
  // Date text follows this setting, so it is fixed here for the "2025.01.02" case and put back by
  // the reset at the end.
  rt::settings().dateFormat = "yyyy.mm.dd";
  struct { rt::Value v; char type; const char* text; } cases[] = {
      {rt::Value{}, 'U', "NIL"},
      {rt::Value(5), 'N', "5"},
      {rt::Value(-1.5), 'N', "-1.5"},
      {rt::Value("abc"), 'C', "abc"},
      {rt::Value(true), 'L', ".T."},
      {rt::Value(rt::Date::fromYmd(2025, 1, 2)), 'D', "2025.01.02"},
      {rt::Value(rt::Array{1, 2}), 'A', "{ Array }"},
      {rt::Value(std::make_shared<Named>()), 'O', "{ REGKEY Object }"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.v.type(), c.type);
    EXPECT_EQ(rt::textForm(c.v), c.text);
  }
  rt::resetSettings();
}

TEST(Value, ArraysAreShared) {
  rt::Value a(rt::Array{1});
  rt::Value b = a;
  // Growing the array through b shows in a: one element plus one gives the 2 expected.
  b.array().emplace_back(2);
  EXPECT_EQ(a.array().size(), 2u);
}

TEST(Value, EmptyTest) {
  EXPECT_TRUE(rt::isEmpty(rt::Value("   ")));
  EXPECT_TRUE(rt::isEmpty(rt::Value(0)));
  EXPECT_TRUE(rt::isEmpty(rt::Value(rt::Date{})));
  EXPECT_FALSE(rt::isEmpty(rt::Value("a")));
}

}  // namespace
