// Condition expressions: one table of expressions and their outcomes, then the
// script check's syntax test and the "Evaluate Expression" command.
#include <gtest/gtest.h>

#include <optional>

#include "variables/VariableManager.h"
#include "variables/mEval.h"

using namespace tarn;

namespace {
const char* const kNoResult = nullptr;

struct EvalCase {
  std::string expression;
  const char* outcome;  // "TRUE", "FALSE", "ERROR" or kNoResult
};

std::string Show(const std::optional<std::string>& r) { return r ? *r : "<no result>"; }
}  // namespace

TEST(Evaluate, Table) {
  const EvalCase cases[] = {
      // comparisons
      {R"("a" = "a")", "TRUE"},
      {R"("a"="a")", "TRUE"},
      {R"(   "a"   =   "a"   )", "TRUE"},
      {R"("A" = "a")", "FALSE"},
      {R"("abc" < "abcd")", "TRUE"},
      {R"("abcd" < "abc")", "FALSE"},
      {R"("10" < "9")", "TRUE"},
      {R"("B" < "a")", "TRUE"},
      {R"("a" <> "b")", "TRUE"},
      {R"("a" <> "a")", "FALSE"},
      {R"("a" <= "a")", "TRUE"},
      {R"("b" <= "a")", "FALSE"},
      {R"("b" > "a")", "TRUE"},
      {R"("a" >= "b")", "FALSE"},
      {R"("" = "")", "TRUE"},
      {"\"\xE9\" > \"z\"", "TRUE"},  // unsigned character codes
      // doubled quotes inside operands
      {R"("a""b" = "a""b")", "TRUE"},
      {R"("a""b" = "ab")", "FALSE"},
      {R"("""" = """")", "TRUE"},
      // connectives, strictly left to right, both sides always evaluated
      {R"("a" = "a" and "b" = "b")", "TRUE"},
      {R"("a" = "a" and "b" = "c")", "FALSE"},
      {R"("a" = "b" or "b" = "b")", "TRUE"},
      {R"("a" = "a" or "b" = "c" and "x" = "y")", "FALSE"},
      {R"(("a" = "a" or "b" = "c") and "x" = "y")", "FALSE"},
      {R"("a" = "a" or ("b" = "c" and "x" = "y"))", "TRUE"},
      {R"("a" = "b" and "b" = "b" or "c" = "c")", "TRUE"},
      {R"("a" = "b" and ("b" = "b" or "c" = "c"))", "FALSE"},
      {R"((("a" = "a")))", "TRUE"},
      {R"( ( "a" = "a" ) )", "TRUE"},
      {R"("a" = "a" and ("b" = "b"))", "TRUE"},
      // no result: malformed but completely consumed
      {R"("a" = "a" AND "b" = "b")", kNoResult},
      {R"("a" = "a" Or "b" = "b")", kNoResult},
      {R"("a" == "a")", kNoResult},
      {R"("a" "a")", kNoResult},
      {R"("a" = "a" and)", kNoResult},
      {R"("a" = "a" and )", kNoResult},
      {"", kNoResult},
      {"   ", kNoResult},
      {"()", kNoResult},
      {R"(("a" = "a")", kNoResult},  // the missing ")" is met at the end of the text
      // ERROR: text left over
      {R"("a" = "a" and("b" = "b"))", "ERROR"},
      {R"("a" = "a"))", "ERROR"},
      {"abc", "ERROR"},
      {R"(abc "a" = "a")", "ERROR"},
      {R"("a" = "a)", "ERROR"},
      {R"("a = "a")", "ERROR"},
      {R"("a" = a)", "ERROR"},
      {R"($A$ = "a")", "ERROR"},
      {"\"a\"\t=\t\"a\"", kNoResult},  // a tab is not a blank: the operator reads "\t=\t"
      // nesting deeper than the bound is a syntax error, not a stack overflow
      {std::string(100000, '(') + "\"a\" = \"a\"" + std::string(100000, ')'), "ERROR"},
      {std::string(kMaxExpressionNesting - 1, '(') + "\"a\" = \"a\"" + std::string(kMaxExpressionNesting - 1, ')'),
       "TRUE"},
  };
  for (const EvalCase& c : cases) {
    std::optional<std::string> r = Evaluate(c.expression);
    std::string expected = c.outcome ? c.outcome : "<no result>";
    EXPECT_EQ(Show(r), expected) << c.expression.substr(0, 80);
  }
}

TEST(Evaluate, IsValidExpression) {
  const std::pair<std::string, bool> cases[] = {
      {R"($A$ = "x")", true},
      {R"($A$ = $B$ and $C$ <> "")", true},
      {R"(word $A$ = "x")", false},
      {R"($A$ = "x"))", false},
      {R"("a" = "a" AND "b" = "b")", true},  // no result passes the check
      {"", true},
      {std::string(1000, '(') + R"("a" = "a")" + std::string(1000, ')'), false},
  };
  for (auto& c : cases) EXPECT_EQ(IsValidExpression(c.first), c.second) << c.first.substr(0, 80);
}

TEST(Evaluate, Command) {
  TVariableManager s;
  s.SetValue("A", "10");
  s.SetValue("B", "9");
  s.SetValue("Q", "x\"y");
  struct Case {
    const char* expression;
    const char* outcome;
  };
  const Case cases[] = {
      {"$A$ < $B$", "TRUE"},
      {"$A$ = \"10\" and $B$ = \"9\"", "TRUE"},
      {"$A$ > $B$", "FALSE"},
      {"$MISSING$ = \"1\"", "ERROR"},
      {"$Q$ = \"x\"", "ERROR"},  // substituted quotes change the structure
      {"", "ERROR"},             // no result is stored as "ERROR"
      {"$A$ == $B$", "ERROR"},
  };
  for (const Case& c : cases) {
    EvaluateExpressionCommand(s, {c.expression, "res"});
    EXPECT_EQ(s.GetVariable("RES"), c.outcome) << c.expression;
  }
  std::vector<std::string> pairs;
  s.ExportPairs(pairs);
  EXPECT_EQ(pairs[pairs.size() - 2], "RES");  // defined under the upper-cased name
}
