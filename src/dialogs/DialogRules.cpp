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
    if (TComponent* dst = form.FindComponent(f.targetComponent)) dst->SetProp(f.targetProperty, newValue);
  }
}

}  // namespace tarn
