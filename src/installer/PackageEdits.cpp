#include "installer/PackageEdits.h"

#include "common/Strings.h"
#include "variables/VariableManager.h"

namespace tarn {

namespace {

const char* const kUpdateProperty = "UPDATE `Property` SET `Value`=? WHERE `Property`=?";
const char* const kInsertProperty = "INSERT INTO `Property` (`Property`, `Value`) VALUES (?, ?)";

void Run(IPackageDatabase& db, const std::string& sql, const std::vector<std::string>& params,
         const TPackageLog& log) {
  if (!db.Execute(sql, params) && log) log(sql);
}

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + with.size()))
    text.replace(pos, what.size(), with);
  return text;
}

}  // namespace

void WriteQueuedProperties(const std::string& package, std::vector<std::string>& names,
                           std::vector<std::string>& values, TInstanceState& instance,
                           const TPackageOpener& open, const std::function<std::string()>& newGuid,
                           const TPackageLog& log) {
  // A new instance needs its own component identifiers, or it would share the
  // components (and their reference counts) of the first one.
  if (instance.newInstance && !instance.regenerated) {
    instance.regenerated = true;
    RegenerateComponentIds(package, open, newGuid);
  }
  if (names.empty()) {
    values.clear();
    return;
  }
  // The queue is emptied even when the package cannot be opened: its entries
  // belong to this package and must not end up in the next one.
  std::unique_ptr<IPackageDatabase> db = open ? open(package) : nullptr;
  if (db) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (i + 1 == names.size() && instance.newInstance) {
        db->SetSummaryString(kSummaryRevision, instance.revisionGuid);
        Run(*db, kUpdateProperty, {instance.productGuid, "ProductCode"}, log);
        instance.newInstancePackage = package;
      }
      std::string value = i < values.size() ? values[i] : std::string();
      value = ReplaceAll(NewlineMarkerToText(value), "'", "$QUOTE$");
      // The INSERT fails for a property the package already has; the UPDATE then
      // sets it. That failure is the normal case and is not reported.
      db->Execute(kInsertProperty, {names[i], value});
      Run(*db, kUpdateProperty, {value, names[i]}, log);
    }
    db->Commit();
  }
  names.clear();
  values.clear();
}

void RegenerateComponentIds(const std::string& package, const TPackageOpener& open,
                            const std::function<std::string()>& newGuid) {
  std::unique_ptr<IPackageDatabase> db = open ? open(package) : nullptr;
  if (!db) return;
  db->UpdateStringColumn("SELECT `ComponentId` FROM `Component`",
                         [&](const std::string&) { return newGuid ? newGuid() : std::string(); });
  db->Commit();
}

bool RetargetPlatform(const std::string& package, const std::string& platform, const TPackageOpener& open) {
  std::unique_ptr<IPackageDatabase> db = open ? open(package) : nullptr;
  if (!db) return false;
  // The template is "platform;languages". One without ";" is taken as all platform
  // part and is written back with an empty language list after the ";" ("x64;"),
  // so that the written template always has both parts.
  const std::string templ = db->SummaryString(kSummaryTemplate);
  const size_t semicolon = templ.find(';');
  const std::string current = templ.substr(0, semicolon);
  const std::string languages = semicolon == std::string::npos ? std::string() : templ.substr(semicolon + 1);
  // Anything other than x64 and ia64 is the 32-bit platform.
  const bool win32 = !SameText(platform, "x64") && !SameText(platform, "ia64");
  const std::string wanted = SameText(platform, "x64") ? "x64" : SameText(platform, "ia64") ? "Intel64" : "Intel";
  const bool changed = current != wanted;
  db->SetSummaryString(kSummaryTemplate, wanted + ";" + languages);
  db->Commit();
  if (changed) {
    // Bit 0x100 marks a 64-bit component.
    db->UpdateIntegerColumn("SELECT `Attributes` FROM `Component`",
                            [win32](int a) { return win32 ? (a & ~0x100) : (a | 0x100); });
    db->Commit();
  }
  return changed;
}

void SetPackageWordCount(const std::string& package, const TPackageOpener& open) {
  std::unique_ptr<IPackageDatabase> db = open ? open(package) : nullptr;
  if (!db) return;
  // 8: long file names, uncompressed source files, and elevated privileges not
  // required (the bit that keeps the installer from asking for elevation).
  db->SetSummaryInteger(kSummaryWordCount, 8);
  db->Commit();
}

void UpdateShortcutTexts(const std::string& package, const std::vector<std::string>& triples,
                         const TPackageOpener& open, const TPackageLog& log) {
  std::unique_ptr<IPackageDatabase> db = open ? open(package) : nullptr;
  if (!db) return;
  for (size_t i = 0; i + 2 < triples.size(); i += 3) {
    const std::string &key = triples[i], &name = triples[i + 1], &description = triples[i + 2];
    Run(*db, "UPDATE `Shortcut` SET `Name`=? WHERE `Directory_`=?", {name, key}, log);
    Run(*db, "UPDATE `Shortcut` SET `Description`=? WHERE `Directory_`=?", {description, key}, log);
  }
  db->Commit();
}

void UpdateProgIdTexts(const std::string& package, const std::vector<std::string>& triples,
                       const TPackageOpener& open, const TPackageLog& log) {
  std::unique_ptr<IPackageDatabase> db = open ? open(package) : nullptr;
  if (!db) return;
  for (size_t i = 0; i + 2 < triples.size(); i += 3) {
    const std::string &key = triples[i], &progId = triples[i + 1], &description = triples[i + 2];
    Run(*db, "UPDATE `ProgId` SET `Description`=? WHERE `ProgId`=?", {description, key}, log);
    // ProgId is the table's primary key: the installer refuses this one and the
    // failure lands in the log.
    Run(*db, "UPDATE `ProgId` SET `ProgId`=? WHERE `ProgId`=?", {progId, key}, log);
  }
  db->Commit();
}

}  // namespace tarn
