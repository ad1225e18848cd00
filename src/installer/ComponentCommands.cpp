// Component commands: define and delete components, read and change their
// selection, size, visibility and choosability, and save or load the whole
// selection to a file.
#include "platform/Wow64.h"
#include "common/Strings.h"
#include "installer/ComponentTable.h"
#include "script/CommandTable.h"
#include "script/Registrations.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

// The component name: expanded, localized (slot 1) and expanded again.
std::string NameOf(const TCommandContext& c) { return c.Localized(1, 1); }

// Reads argument n as a boolean through IsTrue.
bool FlagOf(const TCommandContext& c, int n) { return IsTrue(c.Text(n)); }

void DefineComponentCommand(TCommandContext& c) {
  TComponentTable& t = ComponentTable();
  // The raw slot-1 text, before the expansion and localization that NameOf applies.
  std::string untranslated = c.Text(1);
  std::string name = NameOf(c);
  // A translated name takes over the size the build recorded for the original.
  if (name != untranslated) {
    // Size gives 0 both for an unknown name and for a recorded 0, so nothing is copied then.
    int64_t size = t.Size(untranslated);
    // The pair is appended before Define, whose SizeIndex check then finds it and adds no "0" pair
    // for the translated name.
    if (size != 0) t.AddSizePair(name, IntToStr(size));
  }
  t.Define(name, c.Localized(3, 2), FlagOf(c, 2));
}

void DeleteComponentCommand(TCommandContext& c) { ComponentTable().Delete(NameOf(c)); }

void GetComponentStateCommand(TCommandContext& c) {
  c.StoreResult(2, BoolText(ComponentTable().State(NameOf(c))));
}

void SetComponentStateCommand(TCommandContext& c) { ComponentTable().SetState(NameOf(c), FlagOf(c, 2)); }

void GetComponentSpaceCommand(TCommandContext& c) {
  std::string name = NameOf(c);
  const TComponentTable& t = ComponentTable();
  // An empty name asks for the sum of all selected components less the installed amount, instead
  // of one component's size.
  c.StoreResult(2, IntToStr(name.empty() ? t.TotalSelectedSize() : t.Size(name)));
}

void SetComponentSpaceCommand(TCommandContext& c) {
  std::string name = NameOf(c);
  // Text that does not parse as an integer leaves the size unchanged; SetSpace also ignores names
  // the table does not hold.
  if (auto size = ParseInt64(Trim(c.Text(2)))) ComponentTable().SetSpace(name, *size);
}

void SetComponentChoiceCommand(TCommandContext& c) { ComponentTable().SetChoice(NameOf(c), FlagOf(c, 2)); }

void SetComponentVisibilityCommand(TCommandContext& c) {
  ComponentTable().SetVisibility(NameOf(c), FlagOf(c, 2));
}

void SaveFeatureSelectionsCommand(TCommandContext& c) {
  TRedirectionOff redirection;
  // The cache line is written empty.
  SaveComponentState(c.Text(1), std::string());
}

void LoadFeatureSelectionsCommand(TCommandContext& c) {
  TRedirectionOff redirection;
  // Selection mode only changes the states of names already in the table and replaces the flag
  // lists; no sizes or names are added.
  LoadComponents(c.Text(1), TLoadMode::Selection, false);
}

}  // namespace

void RegisterComponentCommands(TCommandTable& t) {
  DescribeInstallerCommands(t);
  t.Attach(kDefineComponentCommand, DefineComponentCommand);
  t.Attach(kDeleteComponentCommand, DeleteComponentCommand);
  t.Attach(kGetComponentStateCommand, GetComponentStateCommand);
  t.Attach(kSetComponentStateCommand, SetComponentStateCommand);
  t.Attach(kGetComponentSpaceCommand, GetComponentSpaceCommand);
  t.Attach(kSetComponentSpaceCommand, SetComponentSpaceCommand);
  t.Attach(kSetComponentChoiceCommand, SetComponentChoiceCommand);
  t.Attach(kSetComponentVisibilityCommand, SetComponentVisibilityCommand);
  t.Attach(kSaveFeatureSelectionsCommand, SaveFeatureSelectionsCommand);
  t.Attach(kLoadFeatureSelectionsCommand, LoadFeatureSelectionsCommand);
}

}  // namespace tarn
