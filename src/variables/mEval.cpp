/*
 * Evaluates condition expressions by recursive descent over a single text buffer with one cursor.
 * Evaluate wraps the expression in parentheses and calls Sequence, which alternates between
 * Primary and connectives. Primary either recurses into a parenthesised Sequence or reads a
 * Comparison. Each level returns 1, 0 or kSyntaxError. The cursor position at the end separates
 * "ERROR" (the parse stopped early) from "no result" (all text consumed but invalid).
 */
#include "variables/mEval.h"

#include "variables/VariableManager.h"

namespace tarn {

namespace {

constexpr int kSyntaxError = -1;

class TParser {
 public:
  explicit TParser(std::string_view text) : t_(text) {}

  int Sequence(int depth) {
    int acc = Primary(depth);
    if (acc == kSyntaxError) return kSyntaxError;
    for (;;) {
      // The end is checked before blanks are skipped, so trailing blanks lead to Word reading an
      // empty connective and then to an error.
      if (AtEnd()) return acc;
      SkipBlanks();
      if (!AtEnd() && t_[p_] == ')') return acc;  // ")" is left for the enclosing primary
      std::string_view connective = Word();
      int next = Primary(depth);
      if (next == kSyntaxError) return kSyntaxError;
      // An unknown connective is rejected only after its right primary has been parsed, so the
      // cursor still reaches the end and the outcome is "no result" rather than "ERROR".
      if (connective == "and")
        acc = (acc == 1 && next == 1) ? 1 : 0;
      else if (connective == "or")
        acc = (acc == 1 || next == 1) ? 1 : 0;
      else
        return kSyntaxError;
    }
  }

  bool AtEnd() const { return p_ >= t_.size(); }

 private:
  int Primary(int depth) {
    SkipBlanks();
    if (AtEnd()) return kSyntaxError;
    if (t_[p_] == '(') {
      // The added outer pair takes depth 0, so at most 255 written levels of nesting are accepted.
      if (depth >= kMaxExpressionNesting) return kSyntaxError;  // "(" stays: the outcome is "ERROR"
      ++p_;
      int v = Sequence(depth + 1);
      SkipBlanks();
      if (AtEnd() || t_[p_] != ')') return kSyntaxError;
      ++p_;
      return v;
    }
    if (t_[p_] == '"') return Comparison();
    return kSyntaxError;
  }

  int Comparison() {
    SkipBlanks();
    if (AtEnd() || t_[p_] != '"') return kSyntaxError;
    size_t start = p_;
    std::string left, right;
    if (!Operand(left)) {
      // Putting the cursor back on the unmatched quote keeps the parse from reaching the end,
      // which turns the outcome into "ERROR".
      p_ = start;
      return kSyntaxError;
    }
    SkipBlanks();
    // Word stops at a quote, so in "a"="b" the operator reads as "=" even without blanks.
    std::string_view op = Word();
    SkipBlanks();
    if (AtEnd() || t_[p_] != '"') return kSyntaxError;
    size_t rstart = p_;
    if (!Operand(right)) {
      p_ = rstart;
      return kSyntaxError;
    }
    SkipBlanks();
    int c = left.compare(right);  // std::string compares as unsigned char codes
    if (op == "=") return c == 0;
    if (op == "<>") return c != 0;
    if (op == "<") return c < 0;
    if (op == "<=") return c <= 0;
    if (op == ">") return c > 0;
    if (op == ">=") return c >= 0;
    return kSyntaxError;
  }

  // At a double quote: reads the operand and consumes it with its closing
  // quote. Without a closing quote nothing is consumed and false is returned.
  bool Operand(std::string& out) {
    size_t i = p_ + 1;
    while (i < t_.size()) {
      if (t_[i] == '"') {
        if (i + 1 < t_.size() && t_[i + 1] == '"') {
          out.push_back('"');
          i += 2;
          continue;
        }
        p_ = i + 1;
        return true;
      }
      out.push_back(t_[i++]);
    }
    return false;
  }

  // The characters up to the next blank or double quote.
  std::string_view Word() {
    size_t s = p_;
    while (p_ < t_.size() && t_[p_] != ' ' && t_[p_] != '"') ++p_;
    return t_.substr(s, p_ - s);
  }

  void SkipBlanks() {
    while (p_ < t_.size() && t_[p_] == ' ') ++p_;
  }

  std::string_view t_;
  size_t p_ = 0;
};

}  // namespace

std::optional<std::string> Evaluate(std::string_view expression) {
  std::string t;
  t.reserve(expression.size() + 2);
  t.push_back('(');
  t.append(expression);
  t.push_back(')');
  TParser parser(t);
  int v = parser.Sequence(0);
  // Text left unconsumed, for example after an unmatched quote, gives "ERROR" whatever value was
  // computed.
  if (!parser.AtEnd()) return std::string("ERROR");
  if (v == 1) return std::string("TRUE");
  if (v == 0) return std::string("FALSE");
  return std::nullopt;
}

bool IsValidExpression(std::string_view rawExpression) {
  std::string t(rawExpression);
  for (char& c : t)
    if (c == '$') c = '"';
  std::optional<std::string> r = Evaluate(t);
  // A "no result" outcome still counts as valid here.
  return !(r && *r == "ERROR");
}

void EvaluateExpressionCommand(TVariableManager& store, const std::vector<std::string>& rawParams) {
  const std::string expression = rawParams.size() > 0 ? rawParams[0] : std::string();
  const std::string name = rawParams.size() > 1 ? rawParams[1] : std::string();
  // Values are inserted as quoted operands, so $A$="x" compares the value of A as a string.
  std::optional<std::string> outcome = Evaluate(store.ExpandQuotedParameter(expression));
  store.StoreResult(name, outcome ? *outcome : std::string("ERROR"), kEvaluateExpressionCommand,
                    /*stripDollars=*/false);
}

}  // namespace tarn
