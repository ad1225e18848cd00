// The media commands (`Extract 7Zip Archive`, `Web Media Block`) and the media
// host that fetches blocks for package-bound lines and `Apply Changes`.
#pragma once
#include <functional>
#include <string>

namespace tarn {

class TCommandTable;
class ILineMedia;

void RegisterMediaCommands(TCommandTable& t);

// The media host the composition root installs as the platform's `media`.
// `cacheFolder` gives the data folder of a web build for the current ALLUSERS
// (the product's engine-cache folder), read at every fetch.
ILineMedia& WinMediaHost(std::function<std::string()> cacheFolder);

}  // namespace tarn
