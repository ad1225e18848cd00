/*
 * Maps language names to Windows language identifiers and back through one fixed table of name and
 * identifier strings. Name lookup ignores case; identifier lookup compares the strings exactly.
 */
#include "script/Languages.h"

#include "common/Strings.h"

namespace tarn {

namespace {
struct Lang { const char* name; const char* id; };
const Lang kLanguages[] = {
    {"Arabic", "1025"}, {"Catalan", "1027"}, {"Chinese (Taiwan)", "1028"}, {"Chinese (PRC)", "2052"},
    {"Czech", "1029"}, {"Danish", "1030"}, {"German", "1031"}, {"Greek", "1032"}, {"English", "1033"},
    {"Spanish", "3082"}, {"Estonian", "1061"}, {"Finnish", "1035"}, {"French", "1036"}, {"Hebrew", "1037"},
    {"Hungarian", "1038"}, {"Italian", "1040"}, {"Japanese", "1041"}, {"Korean", "1042"},
    {"Lithuanian", "1063"}, {"Latvian", "1062"}, {"Dutch", "1043"}, {"Norwegian", "1044"}, {"Polish", "1045"},
    {"Portugese (Brazil)", "1046"}, {"Portugese (Portugal)", "2070"}, {"Romanian", "1048"},
    {"Russian", "1049"}, {"Croatian", "1050"}, {"Slovak", "1051"}, {"Swedish", "1053"}, {"Thai", "1054"},
    {"Turkish", "1055"}, {"Slovenian", "1060"}, {"Vietnamese", "1066"}, {"Basque", "1069"},
};
}  // namespace

std::string LanguageIdOfName(const std::string& name) {
  for (const auto& l : kLanguages)
    if (SameText(l.name, name)) return l.id;
  // An unknown name falls back to 1033, the table's English entry, so callers cannot tell an
  // unknown name from English.
  return "1033";
}

std::string LanguageNameOfId(const std::string& id, const std::function<std::string(int)>& englishName) {
  for (const auto& l : kLanguages)
    if (id == l.id) return l.name;
  // For an identifier outside the table, it is parsed, the caller's function supplies that
  // language's English name, and the name is mapped back. A mapping to 1033, including any unknown
  // name, counts as no match and gives an empty result.
  auto n = ParseInt32(id);
  if (!n || !englishName) return std::string();
  std::string mapped = LanguageIdOfName(englishName(*n));
  if (mapped == "1033") return std::string();
  for (const auto& l : kLanguages)
    if (mapped == l.id) return l.name;
  return std::string();
}

}  // namespace tarn
