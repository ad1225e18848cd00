// mEval: condition expressions, comparisons of double-quoted strings joined by
// "and" / "or", with parentheses.
//
//   sequence    := primary { connective primary }
//   connective  := "and" | "or"           (lower case; applied strictly left to right)
//   primary     := "(" sequence ")" | comparison
//   comparison  := operand operator operand
//   operator    := "=" | "<>" | "<" | "<=" | ">" | ">="
//   operand     := '"' characters '"'     ("" inside stands for one quote)
//
// Blanks (the space character only) may separate the parts. Operands compare
// byte by byte as unsigned character codes, case-sensitively, with a proper
// prefix smaller; there is no numeric comparison. Both sides of a connective
// are always evaluated.
//
// The evaluator knows nothing of variables: callers substitute references
// first, each value enclosed in double quotes (TVariableManager::ExpandQuoted).
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

class TVariableManager;

// Parentheses nested deeper than this make the expression a syntax error ("ERROR").
inline constexpr int kMaxExpressionNesting = 256;

// "TRUE", "FALSE" or "ERROR"; std::nullopt ("no result") when the expression is
// malformed but was consumed completely, e.g. an unknown operator, an upper-case
// connective, a dangling connective, or an empty or all-blank expression.
std::optional<std::string> Evaluate(std::string_view expression);

// The script check's test of a raw expression (references not substituted):
// every "$" becomes a double quote, so $NAME$ reads as the literal "NAME"; true
// unless Evaluate gives "ERROR".
bool IsValidExpression(std::string_view rawExpression);

// The command "Evaluate Expression". rawParams are the command's parameters as
// stored in the script, unexpanded, parameter 1 first:
//   [0] expression: substituted with ExpandQuotedParameter, then evaluated;
//   [1] result variable name, used as given (no dollar-sign stripping).
// The result variable is defined (upper-cased name, empty value) when missing,
// then receives "TRUE", "FALSE" or "ERROR" with SetVariable; origin
// "Evaluate Expression Action". An expression that gives no result stores
// "ERROR" as well. Missing parameters count as empty.
inline constexpr const char* kEvaluateExpressionCommand = "Evaluate Expression";
void EvaluateExpressionCommand(TVariableManager& store, const std::vector<std::string>& rawParams);

}  // namespace tarn
