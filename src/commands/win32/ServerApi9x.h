// The share, access-list and scheduler calls of Windows 95/98/Me: the server
// library there (svrapi.dll, ANSI, bound at first use) and the scheduler program.
// Only calls: which record to write and when is decided by the portable rules.
#pragma once
#include <optional>
#include <string>

#include "commands/ServiceCommands.h"

namespace tarn::win9x {

// NetShareAdd at level 50: a disk or printer share with the given name (at most 12
// characters), remark and path, full access, persistent, no passwords.
bool AddShare(const std::string& server, const std::string& name, bool disk, const std::string& remark,
              const std::string& path);
bool DeleteShare(const std::string& server, const std::string& name);

// The access record of a resource: false when it cannot be read; `record` empty
// when the resource has none.
bool ReadAccess(const std::string& resource, std::optional<TUserAccessList>& record);
bool WriteAccess(const std::string& resource, const TNetAccessWrite& write);

// Whether the scheduler program runs, starting it from the system folder when it
// does not; waits a few seconds for it to come up.
bool SchedulerProgramRunning();

}  // namespace tarn::win9x
