/*
 * Implements the command table and the context each handler receives. TCommandContext takes a
 * line's command name and GUID from the stub, then fetches parameters by GUID and expands them
 * through the variable manager; TCheckLine reads raw parameters by line for the script check.
 * TCommandTable keeps entries in a name-ordered map: Describe creates catalog entries and Attach
 * adds handlers to them. The process-wide table and the mutex-guarded localizer live here too.
 */
#include "script/CommandTable.h"

#include <mutex>

#include "common/Strings.h"
#include "script/StubData.h"
#include "variables/PredefinedVariables.h"
#include "variables/VariableManager.h"

namespace tarn {

TCommandContext::TCommandContext(const TStubData& stub, TVariableManager& vars, size_t line)
    : stub_(stub), vars_(vars), line_(line) {
  // A line past the end of either list leaves the command name or GUID empty, and parameters are
  // then looked up under an empty GUID.
  if (line < stub.CommandList.Count()) command_ = stub.CommandList[line];
  if (line < stub.CommandIdList.Count()) guid_ = stub.CommandIdList[line];
}

std::string TCommandContext::Raw(int n) const { return stub_.Parameter(guid_, n); }
std::string TCommandContext::Text(int n) const { return vars_.ExpandParameter(Raw(n)); }
std::string TCommandContext::Path(int n) const { return vars_.ExpandPath(Raw(n)); }

std::string TCommandContext::Localized(int n, int slot) const {
  std::string once = Text(n);
  std::string translated = LocalizeText(once, guid_, slot);
  // The text is expanded before translation so the lookup sees expanded text. A translation equal
  // to that text is returned as is; any other translation has its own references expanded in turn.
  return translated == once ? once : vars_.ExpandParameter(translated);
}

bool TCommandContext::Flag(int n) const { return IsTrue(Raw(n)); }

int32_t TCommandContext::Int(int n) const {
  std::string text = Text(n);
  // Blanks around the number are trimmed before parsing, but the error message quotes the
  // untrimmed expanded text.
  auto v = ParseInt32(Trim(text));
  if (!v) Fail("Parameter " + std::to_string(n) + " of \"" + command_ + "\" is not an integer: \"" + text + "\"");
  return *v;
}

void TCommandContext::StoreResult(int n, const std::string& value) const { StoreResultNamed(Raw(n), value); }

void TCommandContext::StoreResultNamed(const std::string& name, const std::string& value) const {
  if (name.empty()) return;
  vars_.StoreResult(name, value, command_);
}

void TCommandContext::Fail(const std::string& text) const { throw TScriptError(text); }

std::string TCheckLine::P(int n) const { return stub_.LineParameter(line_, n); }
bool TCheckLine::Declared(const std::string& name) const { return store_.VariableExists(name); }
void TCheckLine::Declare(const std::string& name) const {
  if (name.empty()) return;
  std::string upper = UpperCase(name);
  // The variable is declared with an empty value and compilation origin; a name that already
  // exists keeps its value.
  if (!store_.VariableExists(upper)) store_.DefineVariable(upper, std::string(), kOriginCompilation);
}
void TCheckLine::Fail(const std::string& message) const { throw TCheckFailure{static_cast<int64_t>(line_), message}; }

void TCommandTable::Describe(const TCommandDescriptor& d) {
  // operator[] creates the entry or reuses the existing one, so a handler attached before a
  // repeated Describe survives it.
  TCommandInfo& info = table_[d.name];
  info.name = d.name;
  info.parameters = d.meaning;
  info.descriptor = d;
}

void TCommandTable::Describe(std::initializer_list<TCommandDescriptor> entries) {
  for (const auto& d : entries) Describe(d);
}

void TCommandTable::Attach(std::string_view name, TCommandHandler handler) {
  auto it = table_.find(name);
  if (it == table_.end())
    throw std::logic_error("the command \"" + std::string(name) + "\" has a handler but no catalog entry");
  it->second.handler = std::move(handler);
}

void TCommandTable::Register(std::string name, TCommandHandler handler, std::string parameters) {
  // Replaces the handler and meaning under this name; any other descriptor fields of an existing
  // entry are kept.
  TCommandInfo& info = table_[name];
  info.name = name;
  info.descriptor.name = name;
  info.descriptor.meaning = parameters;
  info.parameters = std::move(parameters);
  info.handler = std::move(handler);
}

std::vector<const TCommandInfo*> TCommandTable::Entries() const {
  std::vector<const TCommandInfo*> v;
  // Pointers into the map stay valid across later insertions, because std::map does not move its
  // elements.
  for (const auto& [name, info] : table_) v.push_back(&info);
  return v;
}

const TCommandInfo* TCommandTable::Find(std::string_view name) const {
  auto it = table_.find(name);
  return it == table_.end() ? nullptr : &it->second;
}

namespace {
std::mutex g_localizerLock;
TLocalizer g_localizer;
}  // namespace

TCommandTable& Commands() {
  static TCommandTable* table = new TCommandTable;  // lives until the process ends
  return *table;
}

void SetLocalizer(TLocalizer localizer) {
  std::lock_guard<std::mutex> g(g_localizerLock);
  g_localizer = std::move(localizer);
}

std::string LocalizeText(const std::string& text, const std::string& key, int slot) {
  // The localizer is copied under the lock and called outside it. A slow translation then does not
  // hold up SetLocalizer, and a concurrent replacement cannot destroy the function while it runs.
  TLocalizer l;
  {
    std::lock_guard<std::mutex> g(g_localizerLock);
    l = g_localizer;
  }
  return l ? l(text, key, slot) : text;
}

}  // namespace tarn
