#include "dialogs/DialogRules.h"

#include "common/Strings.h"

namespace tarn {

namespace {

std::string Cut(std::string_view& rest, std::string_view delimiter) {
  size_t at = rest.find(delimiter);
  if (at == std::string_view::npos) return std::string();
  std::string field(rest.substr(0, at));
  rest.remove_prefix(at + delimiter.size());
  return field;
}

std::string Resolve(const TForm& form, const std::string& value) {
  size_t dot = value.find('.');
  if (dot == std::string::npos) return value;
  TComponent* c = form.FindComponent(std::string_view(value).substr(0, dot));
  if (!c) return value;
  auto text = c->GetProp(std::string_view(value).substr(dot + 1));
  return text ? *text : value;
}

// The text `text` becomes when set on the property (as the property editor
// converts it), so that "true" and "True" count as the same value.
std::optional<std::string> CanonicalText(const TComponent& c, std::string_view property, const std::string& text) {
  const TClassDef* cls = FindClassDef(c.ClassName());
  const TPropDef* def = cls ? cls->FindProp(property) : nullptr;
  if (!def) return text;
  return NormalizePropText(*def, text);
}

}  // namespace

TRuleFields CutRule(std::string_view line) {
  TRuleFields f;
  std::string_view rest = line.size() > 4 ? line.substr(4) : std::string_view();
  f.notEqual = rest.find(" <> ") != std::string_view::npos;
  std::string_view op = f.notEqual ? " <> " : " = ";
  f.sourceComponent = Cut(rest, ".");
  f.sourceProperty = Cut(rest, op);
  f.comparedValue = Cut(rest, ")  THEN  ");
  f.targetComponent = Cut(rest, ".");
  f.targetProperty = Cut(rest, " := ");
  f.newValue = Cut(rest, ";");
  return f;
}

void EvaluateRules(TForm& form) {
  // On live controls an assignment fires the control's change handler, which
  // evaluates the rules of the same form again: that nested evaluation is
  // skipped, the outer one goes on with the next rule.
  static std::vector<const TForm*> evaluating;
  for (const TForm* f : evaluating)
    if (f == &form) return;
  evaluating.push_back(&form);
  struct Leave {
    ~Leave() { evaluating.pop_back(); }
  } leave;
  // A rule may change the form, never its rules; iterate over a copy all the same.
  const std::vector<std::string> rules = form.Rules();
  for (const std::string& line : rules) {
    TRuleFields f = CutRule(line);
    std::string compared = Resolve(form, f.comparedValue);
    std::string newValue = Resolve(form, f.newValue);
    std::string current;
    if (TComponent* src = form.FindComponent(f.sourceComponent)) current = src->GetProp(f.sourceProperty).value_or("");
    bool holds = f.notEqual ? current != compared : current == compared;
    if (!holds) continue;
    TComponent* dst = form.FindComponent(f.targetComponent);
    if (!dst) continue;
    // Assign only a change: an assignment of the same value would fire the
    // control's change handler for nothing.
    auto before = dst->GetProp(f.targetProperty);
    if (!before) continue;
    if (auto canonical = CanonicalText(*dst, f.targetProperty, newValue); canonical && *canonical == *before) continue;
    dst->SetProp(f.targetProperty, newValue);
  }
}

}  // namespace tarn
