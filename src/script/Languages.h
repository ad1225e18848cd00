// Language names the engine knows and their Windows language identifiers.
#pragma once
#include <functional>
#include <string>

namespace tarn {

// "German" -> "1031" (ignoring case); any other name -> "1033".
std::string LanguageIdOfName(const std::string& name);
// "1031" -> "German". An identifier outside the table is mapped through the
// system's English name of that language (`englishName`, e.g. LOCALE_SENGLANGUAGE):
// that name's identifier, when it is not "1033", gives the result; else empty.
std::string LanguageNameOfId(const std::string& id, const std::function<std::string(int)>& englishName);

}  // namespace tarn
