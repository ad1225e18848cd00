/*
 * Checks and runs a script held as parallel per-line lists of command names, ids and enabled
 * flags. CheckScript makes several passes in a fixed order (block balance and label placement,
 * label uniqueness, persisted declarations, per-line catalog checks, wizard loop contents) and
 * stops at the first failure. BuildLabelTable must fill ScriptState().Labels before RunScriptLoop,
 * so GoTo Label can find its targets. The Loop class walks lines with a counter and a few flags
 * that turn If, Else If, Else and End into forward scans, while the wizard state in ScriptState
 * redirects the counter between Display Dialog lines.
 */
#include "script/mscriptexec.h"

#include <map>
#include <set>

#include "common/Strings.h"
#include "script/BuiltinTexts.h"
#include "script/StubData.h"
#include "script/CommandTable.h"
#include "script/PackageBound.h"
#include "script/ScriptState.h"
#include "variables/PredefinedVariables.h"
#include "variables/VariableManager.h"
#include "variables/mEval.h"

namespace tarn {

namespace {

void Declare(TVariableManager& store, const std::string& name) {
  // Empty names are skipped, and an existing variable keeps its value because only missing names
  // are defined.
  if (name.empty()) return;
  std::string upper = UpperCase(name);
  if (!store.VariableExists(upper)) store.DefineVariable(upper, std::string(), kOriginCompilation);
}

// A line's own rule and its result variables, as its catalog entry gives them.
void CheckLine(const TCommandTable& commands, const TStubData& stub, TVariableManager& store, size_t i,
               const std::string& cmd) {
  const TCommandInfo* info = commands.Find(cmd);
  // A command absent from the catalog is not checked and declares no results.
  if (!info) return;
  TCheckLine line(stub, store, i);
  if (info->descriptor.check) info->descriptor.check(line);
  // results lists parameter numbers whose values name the variables the command writes.
  for (int n : info->descriptor.results) line.Declare(line.P(n));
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
    // Only enabled lines count. A stray End can make depth negative, and a Label after it also
    // fails, e.g. If, End, End, Label fails at the Label.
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
        throw TCheckFailure{static_cast<int64_t>(i), "LABEL statements cannot be nested inside loops/conditionals"};
      }
    }
    // Only the totals are compared, so an End placed before its If still passes this test.
    if (ends < openers) throw TCheckFailure{kUnbalancedBlocks, "Insufficient END statements"};
    if (ends > openers) throw TCheckFailure{kUnbalancedBlocks, "Too many END statements"};
    // Labels, enabled or not, are unique.
    std::set<std::string> labels;
    // Disabled lines are included, and names are compared in upper case, so "Start" and "START"
    // clash.
    for (size_t i = 0; i < n; ++i) {
      if (stub.CommandList[i] != "Label") continue;
      std::string name = stub.LineParameter(i, 1);
      if (!labels.insert(UpperCase(name)).second)
        throw TCheckFailure{static_cast<int64_t>(i), "LABEL re-defined: " + name};
    }
    // Persisted variables count as declared everywhere.
    for (size_t i = 0; i < n; ++i) {
      if (stub.CommandList[i] != "Set Variable") continue;
      std::string p1 = stub.LineParameter(i, 1);
      size_t m = p1.find(kPersistenceMarker);
      // The suffix after the marker must be exactly "TRUE"; the name before the marker is
      // declared.
      if (m != std::string::npos && p1.substr(m + std::string(kPersistenceMarker).size()) == "TRUE")
        Declare(store, p1.substr(0, m));
    }
    // Per-line checks in file order.
    for (size_t i = 0; i < n; ++i) {
      // A mark is pushed for every line before any skip, so marks[i] always belongs to line i.
      marks.push_back("SKIP");
      if (!stub.LineEnabled(i)) continue;
      const std::string& c = stub.CommandList[i];
      if (c == "Comment") continue;
      const TCommandInfo* info = Commands().Find(c);
      if (info && info->descriptor.packageBound) marks[i] = "FALSE";
      CheckLine(Commands(), stub, store, i, c);
    }
    // Wizard Loop contents.
    bool inLoop = false;
    // There is no nesting inside a wizard loop: the first enabled End closes it, and any If inside
    // it fails as a forbidden statement.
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
        throw TCheckFailure{static_cast<int64_t>(i),
                           "Statements other than DISPLAY DIALOG not allowed inside WIZARD LOOP"};
    }
  } catch (const TCheckFailure& f) {
    // On failure, the marks gathered so far (empty if an earlier pass failed) are still handed out
    // below.
    r.Result = f.line;
    r.Message = f.message;
  }
  if (reachMarks) *reachMarks = std::move(marks);
  return r;
}

void BuildLabelTable(const TStubData& stub) {
  auto& labels = ScriptState().Labels;
  // Entries are (upper-cased name, line index), in line order, for enabled and disabled Label
  // lines alike.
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
  // A sign or prefix with no digits after it fails; e.g. "0x" and "-" fail while "0" parses as
  // decimal.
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
    // Checked after each digit, so a long digit string fails before the value can overflow.
    if (v > 0xFFFFFFFFull) return false;
  }
  int64_t s;
  if (hex) {
    // Example: "$FFFFFFFF" gives -1 and "-$FFFFFFFF" gives 1; "-$80000000" negates to 2147483648
    // and fails the range test.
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
  // Parameter 1 is localized under slot 1 and parameter 3 under slot 2.
  std::string p1 = LocalizeText(rawP1, guid, 1);
  std::string p3 = LocalizeText(rawP3, guid, 2);
  bool result = false;
  if (code == "5") {
    // Code "5" tests the name as given, without NameIn and without reading a value.
    result = store.VariableExists(p1);
  } else {
    std::string name = TVariableManager::NameIn(p1);
    std::string left = store.ExpandParameter(store.GetVariable(name));
    std::string right = store.ExpandParameter(p3);
    int32_t a = 0, b = 0;
    // When both sides parse, codes 0, 1, 3 and 4 all mean equality and any other code is false;
    // e.g. "10" > "9" is true numerically, though false as strings.
    if (ParseIfInteger(left, &a) && ParseIfInteger(right, &b)) {
      if (code == "2") result = a > b;
      else if (code == "0" || code == "1" || code == "3" || code == "4") result = a == b;
    } else if (code == "0") {
      result = left == right;
    } else if (code == "1") {
      // An empty right side never counts as contained.
      result = !right.empty() && left.find(right) != std::string::npos;
    } else if (code == "2") {
      result = left > right;  // std::string compares bytes as unsigned char
    } else if (code == "3") {
      // Same containment test as code "1", but ignoring case.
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
        // Window messages are processed every 314 executed lines only, on purpose: often
        // enough to keep the window of a long computing loop responsive, rare enough to
        // cost nothing per line. Executed lines, not line positions: a loop whose lines
        // never stand at a multiple of 314 must keep its windows alive too.
        if (executed_ % 314 == 0 && hooks_.processMessages) hooks_.processMessages();
        ++executed_;
        if (hooks_.refresh) hooks_.refresh();
        // The skip flags were set by the previous line's Dispatch and are served here before the
        // next line is chosen.
        if (skipBranch_) SkipBranch();
        if (skipToEnd_) SkipToEnd();
        while (counter_ < n_ && Passed(counter_)) ++counter_;
        if (counter_ >= n_) break;
        // counter_ moves past the line before dispatch, so GoTo and Navigate can overwrite it with
        // their target directly.
        current = counter_++;
        if (hooks_.beforeDispatch) hooks_.beforeDispatch(current);
        // perLine receives the index of the following line (current + 1), not the line about to
        // run.
        if (hooks_.perLine && !hooks_.perLine(counter_)) {
          if (hooks_.exitCleanup) hooks_.exitCleanup();
          return TLoopEnd::CallbackStop;
        }
        Dispatch(current);
        if (ScriptState().Wizard.mode) Navigate(current);
      }
    } catch (const TScriptEnd&) {
      return TLoopEnd::Terminated;
    } catch (const std::exception& e) {
      // ReportError runs exitCleanup itself, which is why RunScriptLoop skips the clean-up for
      // Error.
      ReportError(current, e.what());
      return TLoopEnd::Error;
    }
    return TLoopEnd::Normal;
  }

 private:
  bool Passed(size_t i) const { return !stub_.LineEnabled(i) || stub_.CommandList[i] == "Ignore"; }
  const std::string& Cmd(size_t i) const { return stub_.CommandList[i]; }

  size_t Next() {
    // Reached when a skip runs off the script's end without finding the End of its block.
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
          // Steps back so this End is executed next; endPending_ tells its Dispatch that it closes
          // the scanned block.
          --counter_;
          endPending_ = true;
          return;
        }
        --depth;
      } else if (toNextBranch && depth == 0 && c == "Else") {
        // counter_ already stands after the Else, so that branch's body runs next.
        return;
      } else if (toNextBranch && depth == 0 && c == "Else If") {
        --counter_;
        // Condition increments openBlocks_ again when this Else If is evaluated, so a whole chain
        // keeps a single open block.
        if (openBlocks_ > 0) --openBlocks_;
        conditionPending_ = true;
        return;
      }
    }
  }

  // Wizard navigation after a `Wizard Loop` or `Display Dialog` line: the next line
  // is the following dialog in the current direction; passing the loop's End
  // forwards, its first line backwards, or a cancel leaves the loop through its End.
  void Navigate(size_t from) {
    TWizardNavigation& w = ScriptState().Wizard;
    // A direction of 0 skips the dialog search and leaves the loop through its End.
    if (w.direction != 0) {
      for (size_t i = from;;) {
        if (w.direction > 0 ? i + 1 >= n_ : i == 0) break;  // no End: the check forbids it
        i = w.direction > 0 ? i + 1 : i - 1;
        if (Passed(i)) continue;
        const std::string& c = Cmd(i);
        if (c == "Display Dialog") {
          counter_ = i;
          return;
        }
        if (c == "End") {
          LeaveWizard(i);
          return;
        }
        // Reached backwards from the first dialog: `from` moves to the loop line, and the search
        // below leaves the loop.
        if (c == "Wizard Loop") {
          from = i;
          break;
        }
      }
    }
    // The check allows only dialogs, comments and Ignore lines inside a wizard loop, so the first
    // enabled End found is the loop's own.
    for (size_t i = from + 1; i < n_; ++i) {
      if (!Passed(i) && Cmd(i) == "End") {
        LeaveWizard(i);
        return;
      }
    }
    throw TScriptError("The end of the script was reached while looking for the end of a block");
  }

  void LeaveWizard(size_t end) {
    TWizardNavigation& w = ScriptState().Wizard;
    w.mode = false;
    w.loopEndReached = true;
    // The End at `end` runs next, and its Dispatch sees loopEndReached and leaves openBlocks_
    // alone.
    counter_ = end;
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
    // A false condition makes the next iteration scan to the chain's next branch or to its End.
    if (!ok) skipBranch_ = true;
  }

  void Dispatch(size_t line) {
    const std::string& c = Cmd(line);
    if (c == "If") {
      Condition(line);
    } else if (c == "Else If") {
      // Only an Else If that Scan stopped on is evaluated; one reached by running off the end of a
      // taken branch skips to End.
      if (conditionPending_) {
        conditionPending_ = false;
        Condition(line);
      } else {
        skipToEnd_ = true;
      }
    } else if (c == "Else") {
      skipToEnd_ = true;
    } else if (c == "Wizard Loop") {
      TWizardNavigation& w = ScriptState().Wizard;
      w.mode = true;
      // A forward direction makes the Navigate after this line move to the loop's first dialog.
      w.direction = +1;
      w.loopEndReached = false;
    } else if (c == "End") {
      if (ScriptState().Wizard.loopEndReached) {
        ScriptState().Wizard.loopEndReached = false;  // closes the wizard loop, not an If block
      } else if (endPending_) {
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
          // The check keeps labels outside blocks, so a jump leaves every open block and all block
          // and wizard state is reset.
          openBlocks_ = 0;
          skipBranch_ = skipToEnd_ = endPending_ = conditionPending_ = false;
          ScriptState().Wizard = TWizardNavigation();
          return;
        }
      }
      throw TScriptError("LABEL undefined: " + stub_.LineParameter(line, 1));
    } else if (stub_.PluginList.IndexOf(c) >= 0) {
      if (hooks_.plugin) hooks_.plugin(line, c);
    } else if (const TCommandInfo* info = Commands().Find(c); info && info->handler) {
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
  uint64_t executed_ = 0;  // loop iterations so far (the message pump's clock)
  // Number of open If chains; decrements stop at 0.
  int64_t openBlocks_ = 0;
  bool skipBranch_ = false, skipToEnd_ = false, endPending_ = false, conditionPending_ = false;
};

}  // namespace

TLoopEnd RunScriptLoop(const TStubData& stub, TVariableManager& store, const TLoopHooks& hooks) {
  Loop loop(stub, store, hooks);
  TLoopEnd end = loop.Run();
  // Error and CallbackStop have already run exitCleanup in the loop, so only these two ends are
  // traced and cleaned up here.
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
