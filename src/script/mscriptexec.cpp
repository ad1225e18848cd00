#include "script/mscriptexec.h"

#include <map>
#include <set>

#include "common/Strings.h"
#include "launcher/BuiltinTexts.h"
#include "launcher/StubData.h"
#include "script/CommandTable.h"
#include "script/PackageBound.h"
#include "script/ScriptState.h"
#include "variables/PredefinedVariables.h"
#include "variables/VariableManager.h"
#include "variables/mEval.h"

namespace tarn {

namespace {

const char* const kPersistMarker = "$VOXL$VOXL$";

struct CheckFailure {
  int64_t line;
  std::string message;
};

// Result variables each command declares when the check meets it.
const std::map<std::string, std::vector<int>, std::less<>>& DeclaredParameters() {
  static const std::map<std::string, std::vector<int>, std::less<>> t = {
      {"Get Folder Location", {1}}, {"Mathematics", {4}}, {"Is MSI Setup Installed", {2}},
      {"Get INI File Settings", {1}}, {"Extract 7Zip Archive", {3}}, {"Run Light Mode Setup", {2}},
      {"Read from Text File", {2, 3}}, {"Parse String", {3, 4}}, {"Check File Version", {1}},
      {"Get System Settings", {1}}, {"Get OS or SP Level", {1}}, {"Evaluate Expression", {2}},
      {"Read Registry", {1}}, {"Check Registry", {1}}, {"Does File/Folder Exist", {1}}, {"Run Program", {4}},
      {"Run Program As", {8}}, {"Localization Variable", {1}}, {"Get Temporary File", {1}},
      {"Get IIS Property", {1}}, {"Get File Version", {2}}, {"Get Environment", {2}}, {"Get IIS Site Index", {2}},
      {"Get IIS Site List", {1}}, {"Find All Files", {4}}, {"Check Disk Space", {1}}, {"MessageBox", {5}},
      {"Check Service", {3}}, {"Check Process", {2}}, {"Register Library", {3}}, {"Apply Changes", {2}},
      {"Apply Patch", {1}}, {"Display Dialog", {2}}, {"Get Component State", {2}}, {"Get Component Space", {2}},
      {"IIS Anonymous User", {1}},
  };
  return t;
}

// Name of a variable given bare or between dollar signs.
std::string BareName(const std::string& p) {
  std::string r = TVariableManager::ReferenceName(p);
  return r.empty() ? p : r;
}

bool LegalFileName(const std::string& name) {
  for (char c : name)
    if (std::string("\\/:*?\"<>|").find(c) != std::string::npos) return false;
  return true;
}

void Declare(TVariableManager& store, const std::string& name) {
  if (name.empty()) return;
  std::string upper = UpperCase(name);
  if (!store.VariableExists(upper)) store.DefineVariable(upper, std::string(), kOriginCompilation);
}

void CheckLine(const TStubData& stub, TVariableManager& store, size_t i, const std::string& cmd) {
  auto P = [&](int n) { return stub.LineParameter(i, n); };
  auto fail = [&](const std::string& m) { throw CheckFailure{static_cast<int64_t>(i), m}; };
  auto declared = [&](const std::string& name) { return store.VariableExists(name); };
  if (cmd == "Web Media Block") {
    std::string p1 = P(1);
    size_t cut = p1.find_last_of("\\:");
    std::string last = cut == std::string::npos ? p1 : p1.substr(cut + 1);
    if (!p1.empty() && P(2).empty()) fail("Web Media Block must have at least one download URL");
    if (!LegalFileName(last)) fail("Web Media Block name must be a legal file name");
  } else if (cmd == "Delete Files") {
    if (!IsTrue(P(3)) && !IsTrue(P(4))) fail("At least one delete mode must be selected");
  } else if (cmd == "Install Files") {
    if (P(3).empty())
      fail("A target folder must be specified for files that are being installed.\r"
           "The value $TARGETDIR$ represents the destination folder chosen by the user.");
  } else if (cmd == "Is MSI Setup Installed") {
    if (P(2).empty()) fail("Variable required");
  } else if (cmd == "Check Disk Space") {
    if (P(1).empty()) fail("Variable required");
  } else if (cmd == "Find All Files") {
    if (P(4).empty()) fail("Variable required");
  } else if (cmd == "Convert Path" || cmd == "Convert Case" || cmd == "Extract Path" || cmd == "Replace String") {
    if (!declared(P(1))) fail("Variable not defined: " + P(1));
  } else if (cmd == "If" || cmd == "Else If") {
    std::string p1 = P(1), p3 = P(3);
    if (p1.empty()) fail("Variable required");
    std::string ref3 = TVariableManager::ReferenceName(p3);
    if (!ref3.empty() && !declared(ref3)) fail("Variable not defined: " + p3);
    if (!declared(BareName(p1))) fail("Variable not defined: " + p1);
  } else if (cmd == "Display Dialog") {
    if (P(1).empty()) fail("Dialog name not specified");
    std::string p4 = P(4);
    if (!p4.empty() && !declared(BareName(p4))) fail("Variable not defined: " + p4);
  } else if (cmd == "Evaluate Expression") {
    if (!IsValidExpression(P(1)))
      fail("Syntax error in expression. Please review the help topic \"Evaluate Expression\" for the correct syntax.");
  } else if (cmd == "GoTo Label") {
    bool found = false;
    for (size_t k = 0; k < stub.LineCount() && !found; ++k)
      found = stub.CommandList[k] == "Label" && SameText(stub.LineParameter(k, 1), P(1));
    if (!found) fail("LABEL undefined: " + P(1));
  }
  if (cmd == "Set Variable") {
    std::string p1 = P(1);
    size_t m = p1.find(kPersistMarker);
    Declare(store, m == std::string::npos ? p1 : p1.substr(0, m));
  }
  auto it = DeclaredParameters().find(cmd);
  if (it != DeclaredParameters().end())
    for (int n : it->second) Declare(store, P(n));
}

}  // namespace

TCheckResult CheckScript(const TStubData& stub, TVariableManager& store, std::vector<std::string>* reachMarks) {
  TCheckResult r;
  std::vector<std::string> marks;
  try {
    store.ClearVariables();
    DeclareScriptCheckVariables(store);
    const size_t n = stub.LineCount();
    // Block balance.
    int64_t depth = 0, openers = 0, ends = 0;
    for (size_t i = 0; i < n; ++i) {
      if (!stub.LineEnabled(i)) continue;
      const std::string& c = stub.CommandList[i];
      if (c == "If" || c == "Wizard Loop") {
        ++depth;
        ++openers;
      } else if (c == "End") {
        --depth;
        ++ends;
      } else if (c == "Label" && depth != 0) {
        throw CheckFailure{static_cast<int64_t>(i), "LABEL statements cannot be nested inside loops/conditionals"};
      }
    }
    if (ends < openers) throw CheckFailure{kUnbalancedBlocks, "Insufficient END statements"};
    if (ends > openers) throw CheckFailure{kUnbalancedBlocks, "Too many END statements"};
    // Labels, enabled or not, are unique.
    std::set<std::string> labels;
    for (size_t i = 0; i < n; ++i) {
      if (stub.CommandList[i] != "Label") continue;
      std::string name = stub.LineParameter(i, 1);
      if (!labels.insert(UpperCase(name)).second)
        throw CheckFailure{static_cast<int64_t>(i), "LABEL re-defined: " + name};
    }
    // Persisted variables count as declared everywhere.
    for (size_t i = 0; i < n; ++i) {
      if (stub.CommandList[i] != "Set Variable") continue;
      std::string p1 = stub.LineParameter(i, 1);
      size_t m = p1.find(kPersistMarker);
      if (m != std::string::npos && p1.substr(m + std::string(kPersistMarker).size()) == "TRUE")
        Declare(store, p1.substr(0, m));
    }
    // Per-line checks in file order.
    for (size_t i = 0; i < n; ++i) {
      marks.push_back("SKIP");
      if (!stub.LineEnabled(i)) continue;
      const std::string& c = stub.CommandList[i];
      if (c == "Comment") continue;
      if (IsPackageBound(c)) marks[i] = "FALSE";
      CheckLine(stub, store, i, c);
    }
    // Wizard Loop contents.
    bool inLoop = false;
    for (size_t i = 0; i < n; ++i) {
      const std::string& c = stub.CommandList[i];
      if (!stub.LineEnabled(i)) continue;
      if (c == "Wizard Loop") {
        inLoop = true;
        continue;
      }
      if (!inLoop) continue;
      if (c == "End") {
        inLoop = false;
        continue;
      }
      if (c != "Display Dialog" && c != "Comment" && c != "Ignore")
        throw CheckFailure{static_cast<int64_t>(i),
                           "Statements other than DISPLAY DIALOG not allowed inside WIZARD LOOP"};
    }
  } catch (const CheckFailure& f) {
    r.Result = f.line;
    r.Message = f.message;
  }
  if (reachMarks) *reachMarks = std::move(marks);
  return r;
}

void BuildLabelTable(const TStubData& stub) {
  auto& labels = ScriptState().Labels;
  labels.clear();
  for (size_t i = 0; i < stub.LineCount(); ++i)
    if (stub.CommandList[i] == "Label") labels.emplace_back(UpperCase(stub.LineParameter(i, 1)), i);
}

bool ParseIfInteger(const std::string& text, int32_t* value) {
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  bool neg = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= text.size()) return false;
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    if (v > 0xFFFFFFFFull) return false;
  }
  int64_t s;
  if (hex) {
    s = static_cast<int32_t>(static_cast<uint32_t>(v));  // hexadecimal fills all 32 bits
    if (neg) s = -s;
  } else {
    s = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  }
  if (s < INT32_MIN || s > INT32_MAX) return false;
  *value = static_cast<int32_t>(s);
  return true;
}

bool EvaluateCondition(TVariableManager& store, const std::string& rawP1, const std::string& code,
                       const std::string& rawP3, const std::string& negate, const std::string& guid) {
  std::string p1 = LocalizeText(rawP1, guid, 1);
  std::string p3 = LocalizeText(rawP3, guid, 2);
  bool result = false;
  if (code == "5") {
    result = store.VariableExists(p1);
  } else {
    std::string name = BareName(p1);
    std::string left = store.ExpandParameter(store.GetVariable(name));
    std::string right = store.ExpandParameter(p3);
    int32_t a = 0, b = 0;
    if (ParseIfInteger(left, &a) && ParseIfInteger(right, &b)) {
      if (code == "2") result = a > b;
      else if (code == "0" || code == "1" || code == "3" || code == "4") result = a == b;
    } else if (code == "0") {
      result = left == right;
    } else if (code == "1") {
      result = !right.empty() && left.find(right) != std::string::npos;
    } else if (code == "2") {
      result = left > right;  // std::string compares bytes as unsigned char
    } else if (code == "3") {
      result = !right.empty() && FindText(left, right) != std::string::npos;
    } else if (code == "4") {
      result = SameText(left, right);
    }
  }
  return IsTrue(negate) ? !result : result;
}

namespace {

class Loop {
 public:
  Loop(const TStubData& stub, TVariableManager& store, const TLoopHooks& hooks)
      : stub_(stub), store_(store), hooks_(hooks), n_(stub.LineCount()) {}

  TLoopEnd Run() {
    size_t current = 0;
    try {
      for (;;) {
        if (counter_ % 314 == 0 && hooks_.processMessages) hooks_.processMessages();
        if (hooks_.refresh) hooks_.refresh();
        if (skipBranch_) SkipBranch();
        if (skipToEnd_) SkipToEnd();
        while (counter_ < n_ && Passed(counter_)) ++counter_;
        if (counter_ >= n_) break;
        current = counter_++;
        if (hooks_.beforeDispatch) hooks_.beforeDispatch(current);
        if (hooks_.perLine && !hooks_.perLine(counter_)) {
          if (hooks_.exitCleanup) hooks_.exitCleanup();
          return TLoopEnd::CallbackStop;
        }
        Dispatch(current);
      }
    } catch (const TScriptEnd&) {
      return TLoopEnd::Terminated;
    } catch (const std::exception& e) {
      ReportError(current, e.what());
      return TLoopEnd::Error;
    }
    return TLoopEnd::Normal;
  }

 private:
  bool Passed(size_t i) const { return !stub_.LineEnabled(i) || stub_.CommandList[i] == "Ignore"; }
  const std::string& Cmd(size_t i) const { return stub_.CommandList[i]; }

  size_t Next() {
    if (counter_ >= n_) throw TScriptError("The end of the script was reached while looking for the end of a block");
    return counter_++;
  }

  // Scans forward from the current line with the block depth rules: enabled "If" and
  // "Wizard Loop" lines open a level, "End" closes one; disabled and "Ignore" lines are
  // passed over. Stops at the first "End" at depth 0 (executed next, closing its block)
  // and, when looking for the chain's next branch, at an "Else" (execution continues
  // after it) or an "Else If" (evaluated next as a condition).
  void Scan(bool toNextBranch) {
    int depth = 0;
    for (;;) {
      size_t i = Next();
      if (Passed(i)) continue;
      const std::string& c = Cmd(i);
      if (c == "If" || c == "Wizard Loop") {
        ++depth;
      } else if (c == "End") {
        if (depth == 0) {
          --counter_;
          endPending_ = true;
          return;
        }
        --depth;
      } else if (toNextBranch && depth == 0 && c == "Else") {
        return;
      } else if (toNextBranch && depth == 0 && c == "Else If") {
        --counter_;
        if (openBlocks_ > 0) --openBlocks_;
        conditionPending_ = true;
        return;
      }
    }
  }

  void SkipBranch() {
    skipBranch_ = false;
    Scan(true);
  }

  void SkipToEnd() {
    skipToEnd_ = false;
    Scan(false);
  }

  void Condition(size_t line) {
    ++openBlocks_;
    const std::string& guid = stub_.CommandIdList[line];
    bool ok = EvaluateCondition(store_, stub_.Parameter(guid, 1), stub_.Parameter(guid, 2),
                                stub_.Parameter(guid, 3), stub_.Parameter(guid, 4), guid);
    if (!ok) skipBranch_ = true;
  }

  void Dispatch(size_t line) {
    const std::string& c = Cmd(line);
    if (c == "If") {
      Condition(line);
    } else if (c == "Else If") {
      if (conditionPending_) {
        conditionPending_ = false;
        Condition(line);
      } else {
        skipToEnd_ = true;
      }
    } else if (c == "Else") {
      skipToEnd_ = true;
    } else if (c == "End") {
      if (endPending_) {
        endPending_ = false;
        if (openBlocks_ > 0) --openBlocks_;
      } else if (openBlocks_ > 0) {
        --openBlocks_;
      }
    } else if (c == "GoTo Label") {
      std::string name = UpperCase(stub_.LineParameter(line, 1));
      for (const auto& [label, index] : ScriptState().Labels) {
        if (label == name) {
          counter_ = index;
          openBlocks_ = 0;
          skipBranch_ = skipToEnd_ = endPending_ = conditionPending_ = false;
          return;
        }
      }
      throw TScriptError("LABEL undefined: " + stub_.LineParameter(line, 1));
    } else if (stub_.PluginList.IndexOf(c) >= 0) {
      if (hooks_.plugin) hooks_.plugin(line, c);
    } else if (const TCommandInfo* info = Commands().Find(c)) {
      TCommandContext ctx(stub_, store_, line);
      info->handler(ctx);
    }
  }

  void ReportError(size_t line, const std::string& text) {
    if (hooks_.showError)
      hooks_.showError(BuiltinText(20) + "\r\r" + "Line " + std::to_string(line + 1) + ": " + text);
    if (hooks_.exitCleanup) {
      try {
        hooks_.exitCleanup();
      } catch (...) {
      }
    }
  }

  const TStubData& stub_;
  TVariableManager& store_;
  const TLoopHooks& hooks_;
  const size_t n_;
  size_t counter_ = 0;
  int64_t openBlocks_ = 0;
  bool skipBranch_ = false, skipToEnd_ = false, endPending_ = false, conditionPending_ = false;
};

}  // namespace

TLoopEnd RunScriptLoop(const TStubData& stub, TVariableManager& store, const TLoopHooks& hooks) {
  Loop loop(stub, store, hooks);
  TLoopEnd end = loop.Run();
  if (end == TLoopEnd::Normal || end == TLoopEnd::Terminated) {
    if (hooks.trace) hooks.trace("    </voxl>");
    if (hooks.trace) hooks.trace("    <ExitScript>");
    if (hooks.exitCleanup) {
      try {
        hooks.exitCleanup();
      } catch (...) {
      }
    }
    if (hooks.trace) hooks.trace("    </ExitScript>");
  }
  return end;
}

}  // namespace tarn
