#include "variables/VariableManager.h"

#include "common/Strings.h"

namespace tarn {

std::string ActionOrigin(std::string_view commandName) {
  std::string s(commandName);
  s += " Action";
  return s;
}

TVariableManager::TVariableManager(bool lockReads) : lockReads_(lockReads) {}

// ---- store operations --------------------------------------------------------

void TVariableManager::SetValue(std::string_view name, std::string value) {
  if (name.empty()) return;
  std::lock_guard<std::mutex> g(lock_);
  table_.Set(name, std::move(value));
}

std::optional<std::string> TVariableManager::Lookup(std::string_view name) const {
  if (name.empty()) return std::nullopt;
  std::unique_lock<std::mutex> g(lock_, std::defer_lock);
  if (lockReads_) g.lock();
  const std::string* v = table_.Find(name);
  if (!v) return std::nullopt;
  return *v;
}

std::string TVariableManager::GetValue(std::string_view name) const {
  std::optional<std::string> v = Lookup(name);
  return v ? std::move(*v) : std::string();
}

bool TVariableManager::Exists(std::string_view name) const {
  if (name.empty()) return false;
  std::unique_lock<std::mutex> g(lock_, std::defer_lock);
  if (lockReads_) g.lock();
  return table_.Contains(name);
}

void TVariableManager::Clear() {
  std::lock_guard<std::mutex> g(lock_);
  table_.Clear();
}

size_t TVariableManager::Count() const {
  std::unique_lock<std::mutex> g(lock_, std::defer_lock);
  if (lockReads_) g.lock();
  return table_.Count();
}

size_t TVariableManager::ExportPairs(std::vector<std::string>& list) const {
  list.clear();
  std::lock_guard<std::mutex> g(lock_);
  list.reserve(table_.Count() * 2);
  table_.ForEach([&](const std::string& k, const std::string& v) {
    list.push_back(k);
    list.push_back(v);
  });
  return list.size();
}

void TVariableManager::Modify(std::string_view name, const std::function<std::string(const std::string*)>& fn) {
  if (name.empty()) return;
  std::lock_guard<std::mutex> g(lock_);
  std::string* old = table_.Find(name);
  std::string nv = fn(old);
  if (old)
    *old = std::move(nv);
  else
    table_.Set(name, std::move(nv));
}

// Substitution. The text is consumed from the left. `out` holds the part that
// is final; `rest` holds the part still to scan, stored reversed so that putting
// a value in front of it (the value is scanned again) is an append. Each
// character is copied a bounded number of times, whatever the number of
// references, and one lookup (one lock) is made per candidate reference.
std::string TVariableManager::ExpandImpl(std::string_view text, bool quoted) const {
  size_t first = text.find('$');
  if (first == std::string_view::npos) return std::string(text);

  std::string out;
  out.reserve(text.size() + 64);
  out.append(text.substr(0, first));
  std::string rest(text.rbegin(), text.rend() - static_cast<std::ptrdiff_t>(first));
  std::string name;
  size_t substitutions = 0;
  const TExpandLimits limits = limits_;

  while (!rest.empty()) {
    size_t open = rest.rfind('$');  // the first '$' still to scan
    if (open == std::string::npos) {
      out.append(rest.rbegin(), rest.rend());
      break;
    }
    out.append(rest.rbegin(), rest.rbegin() + static_cast<std::ptrdiff_t>(rest.size() - 1 - open));
    rest.resize(open + 1);  // rest.back() is the opening '$'
    size_t close = open == 0 ? std::string::npos : rest.rfind('$', open - 1);
    if (close == std::string::npos) {
      // No second dollar sign: the name is empty and never exists.
      out.push_back('$');
      rest.pop_back();
      continue;
    }
    name.assign(rest.rbegin() + 1, rest.rbegin() + 1 + static_cast<std::ptrdiff_t>(open - close - 1));
    std::optional<std::string> value = Lookup(name);
    if (value) {
      size_t inserted = value->size() + (quoted ? 2 : 0);
      size_t newLength = out.size() + close + inserted;  // rest after the reference is `close` characters
      if (substitutions >= limits.maxSubstitutions || newLength > limits.maxResultLength) {
        // Bound reached: everything still to scan stays as written.
        out.append(rest.rbegin(), rest.rend());
        break;
      }
      ++substitutions;
      rest.resize(close);
      if (quoted) rest.push_back('"');
      rest.append(value->rbegin(), value->rend());
      if (quoted) rest.push_back('"');
      continue;
    }
    // Unknown: keep "$name" and continue at the closing '$', which may open the next reference.
    out.push_back('$');
    out.append(name);
    rest.resize(close + 1);
  }
  return out;
}

std::string TVariableManager::Expand(std::string_view text) const { return ExpandImpl(text, false); }
std::string TVariableManager::ExpandQuoted(std::string_view text) const { return ExpandImpl(text, true); }

// ---- engine operations ---------------------------------------------------------

void TVariableManager::SetCommandLineVariables(std::vector<std::string> nameValuePairs) {
  std::lock_guard<std::mutex> g(protectionLock_);
  commandLineVariables_ = std::move(nameValuePairs);
}

std::vector<std::string> TVariableManager::CommandLineVariables() const {
  std::lock_guard<std::mutex> g(protectionLock_);
  return commandLineVariables_;
}

bool TVariableManager::IsProtected(std::string_view name, std::string_view origin) const {
  if (!silent_.load()) return false;
  if (origin == kOriginInjectCommandLine) return false;
  std::string upper = UpperCase(name);
  std::lock_guard<std::mutex> g(protectionLock_);
  for (size_t i = 0; i < commandLineVariables_.size(); i += 2)
    if (SameText(commandLineVariables_[i], upper)) return true;
  return false;
}

void TVariableManager::SetVariable(std::string_view name, std::string value, std::string_view origin) {
  if (name.empty()) return;
  if (IsProtected(name, origin)) return;  // silent refusal: the caller carries on
  SetValue(name, std::move(value));
}

void TVariableManager::DefineVariable(std::string_view name, std::string value, std::string_view origin) {
  if (name.empty()) return;
  if (Exists(name)) {
    SetVariable(name, std::move(value), origin);
    return;
  }
  SetValue(name, std::move(value));
}

void TVariableManager::StoreResult(std::string_view nameParam, std::string value, std::string_view commandName,
                                   bool stripDollars) {
  std::string name;
  if (stripDollars) name = ReferenceName(nameParam);
  if (name.empty()) name.assign(nameParam);
  if (name.empty()) return;
  std::string origin = ActionOrigin(commandName);
  if (!Exists(name)) DefineVariable(UpperCase(name), std::string(), origin);
  SetVariable(name, std::move(value), origin);
}

std::string TVariableManager::ReferenceName(std::string_view text) {
  if (text.size() < 3 || text.front() != '$' || text.back() != '$') return std::string();
  std::string_view inner = text.substr(1, text.size() - 2);
  if (inner.find('$') != std::string_view::npos) return std::string();
  return std::string(inner);
}

std::string TVariableManager::ReadReference(std::string_view text) const {
  std::string name = ReferenceName(text);
  if (name.empty()) name.assign(text);
  std::optional<std::string> v = Lookup(name);
  if (!v) return kNotExistingMarker;
  return Expand(*v);
}

std::string TVariableManager::ReadReferenceOrEmpty(std::string_view text) const {
  std::string name = ReferenceName(text);
  if (name.empty()) name.assign(text);
  std::optional<std::string> v = Lookup(name);
  if (!v) return std::string();
  return Expand(*v);
}

std::string TVariableManager::NormalizeBackslashes(std::string_view e) {
  bool unc = e.size() >= 2 && e[0] == '\\' && e[1] == '\\';
  std::string r;
  r.reserve(e.size() + 1);
  if (unc) r.push_back('\\');
  for (size_t i = 0; i < e.size();) {
    if (e[i] == '\\' && i + 1 < e.size() && e[i + 1] == '\\') {
      r.push_back('\\');
      i += 2;
    } else {
      r.push_back(e[i++]);
    }
  }
  return r;
}

// The launcher switches the process's file functions to the ANSI code page once
// at start-up and nothing switches them back, so path expansion itself is pure.
std::string TVariableManager::ExpandPath(std::string_view text) const { return NormalizeBackslashes(Expand(text)); }

int64_t TVariableManager::GetInteger(std::string_view name, int64_t fallback) const {
  std::optional<int64_t> v = ParseInt64(Trim(GetValue(name)));
  return v ? *v : fallback;
}

std::string TVariableManager::ExportVariables() const {
  std::vector<std::string> pairs;
  ExportPairs(pairs);
  return ToCommaText(pairs);
}

void TVariableManager::ImportVariables(std::string_view commaText) {
  std::vector<std::string> items = FromCommaText(commaText);
  std::lock_guard<std::mutex> g(lock_);
  table_.Clear();
  for (size_t i = 0; i + 1 < items.size(); i += 2) {
    if (items[i].empty()) continue;
    table_.Set(items[i], std::move(items[i + 1]));
  }
}

TVariableManager& Variables() {
  // Never destroyed: worker threads may still publish progress while the process ends.
  static TVariableManager* store = new TVariableManager(true);
  return *store;
}

// ---- free helpers ----------------------------------------------------------------

bool IsTrue(std::string_view text) { return SameText(text, "TRUE") || text == "-1"; }
std::string BoolText(bool value) { return value ? "TRUE" : "FALSE"; }

std::string NewlineMarkerToText(std::string_view text) {
  std::string r;
  r.reserve(text.size());
  size_t pos = 0;
  const std::string_view marker(kNewlineMarker);
  for (;;) {
    size_t hit = FindText(text, marker, pos);
    if (hit == std::string_view::npos) break;
    r.append(text.substr(pos, hit - pos));
    r.append("\r\n");
    pos = hit + marker.size();
  }
  r.append(text.substr(pos));
  return r;
}

std::string TextToNewlineMarker(std::string_view text) {
  std::string r;
  r.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      r.append(kNewlineMarker);
      ++i;
    } else {
      r.push_back(text[i]);
    }
  }
  return r;
}

namespace {
bool NeedsQuotes(std::string_view item) {
  for (unsigned char c : item)
    if (c <= ' ' || c == 127 || c == ',' || c == '"') return true;
  return false;
}
inline bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }
}  // namespace

std::string ToCommaText(const std::vector<std::string>& items) {
  std::string r;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) r.push_back(',');
    const std::string& it = items[i];
    if (!NeedsQuotes(it)) {
      r.append(it);
      continue;
    }
    r.push_back('"');
    for (char c : it) {
      if (c == '"') r.push_back('"');
      r.push_back(c);
    }
    r.push_back('"');
  }
  return r;
}

// Items are separated by commas; blanks and control characters around items are
// skipped and also end an unquoted item. A quoted item runs to its closing quote
// ("" inside stands for one quote; a missing closing quote takes the rest). A
// comma followed only by blanks ends the text with an empty item.
std::vector<std::string> FromCommaText(std::string_view text) {
  std::vector<std::string> items;
  size_t i = 0, n = text.size();
  auto skipBlanks = [&] {
    while (i < n && IsBlankOrControl(text[i])) ++i;
  };
  skipBlanks();
  while (i < n) {
    std::string item;
    if (text[i] == '"') {
      ++i;
      while (i < n) {
        if (text[i] == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            item.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item.push_back(text[i++]);
      }
    } else {
      size_t s = i;
      while (i < n && !IsBlankOrControl(text[i]) && text[i] != ',') ++i;
      item.assign(text.substr(s, i - s));
    }
    items.push_back(std::move(item));
    skipBlanks();
    if (i < n && text[i] == ',') {
      ++i;
      skipBlanks();
      if (i >= n) items.emplace_back();
    }
  }
  return items;
}

bool IsInstallerPropertyName(std::string_view name) {
  static const TStringHashTable table = [] {
    TStringHashTable t;
    for (const std::string& n : InstallerPropertyNames()) t.Set(n, std::string());
    return t;
  }();
  return table.Contains(name);
}

}  // namespace tarn
