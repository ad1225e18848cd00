// The package database of the package edits over msi.dll: opened in direct mode
// (changes land in the file itself when committed).
#pragma once
#include <memory>
#include <string>

#include "installer/PackageEdits.h"

namespace tarn {

// Null when msi.dll is missing or the package cannot be opened.
std::unique_ptr<IPackageDatabase> OpenMsiPackage(const std::string& path);

}  // namespace tarn
