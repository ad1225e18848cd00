// What the portable core asks of the user-interface host and of the media
// subsystem, which sit above it: the composition root installs both through the
// platform record (the dialog and media subsystems implement them), tests install
// fakes. An empty member means a run without a window and without web media.
#pragma once
#include <cstddef>
#include <string>

namespace tarn {

class IUserInterface {
 public:
  virtual ~IUserInterface() = default;
  // A new progress text and position (0 to 100) from "Set Variable" of PROGRESS or
  // PROGRESSTEXT, shown at once; the host decides whether a dialog shows it.
  virtual void RefreshProgress(const std::string& text, int position) = 0;
  // Before every script line: when a dialog is shown without waiting and PROGRESS
  // or PROGRESSTEXT changed since the last line, the host shows and publishes
  // them (range 0 to 100) and processes one window message.
  virtual void RefreshLineProgress() {}
  // A piece of work a command waited for has ended: the shown dialog takes the
  // published progress at once (its tick comes only once a second, too late when
  // the work was short or the next page follows at once).
  virtual void RefreshWorkEnded() {}
};

class ILineMedia {
 public:
  virtual ~ILineMedia() = default;
  // Fetches the web media block that script line `line` needs before it runs.
  virtual void FetchLineMedia(size_t line) = 0;
  // Fetches a media block by name ("OFFLINE\" before Apply Changes installs);
  // raises an error whose text is the one to show.
  virtual void FetchMediaBlock(const std::string& block) { (void)block; }
};

}  // namespace tarn
