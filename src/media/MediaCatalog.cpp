// Catalog of the media commands (handlers in media/win32/MediaCommands.cpp).
#include <string>

#include "script/CommandTable.h"
#include "script/Registrations.h"

namespace tarn {

namespace {

void CheckWebMediaBlock(const TCheckLine& l) {
  std::string p1 = l.P(1);
  size_t cut = p1.find_last_of("\\:");
  std::string last = cut == std::string::npos ? p1 : p1.substr(cut + 1);
  if (!p1.empty() && l.P(2).empty()) l.Fail("Web Media Block must have at least one download URL");
  if (last.find_first_of("\\/:*?\"<>|") != std::string::npos) l.Fail("Web Media Block name must be a legal file name");
}

}  // namespace

void DescribeMediaCommands(TCommandTable& t) {
  t.Describe({
      {.name = "Web Media Block", .parameters = 2,
       .meaning = "1: block name (a legal file name); 2: download addresses (required with a name)",
       .check = CheckWebMediaBlock},
      {.name = "Extract 7Zip Archive", .parameters = 6,
       .meaning = "1: archive; 2: target folder; 3: result variable (SUCCESS or the error text); 4: password; "
                  "5: overwrite; 6: keep folder names",
       .results = {3}},
  });
}

}  // namespace tarn
