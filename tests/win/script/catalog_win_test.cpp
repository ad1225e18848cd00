// The command catalog against the engine build: every described command that is
// neither carried out by the loop nor still to come has its handler, and none of
// those still to come has one.
#include <gtest/gtest.h>

#include "script/CommandTable.h"
#include "script/Registrations.h"

using namespace tarn;

TEST(CatalogWin, EveryBuiltCommandHasItsHandler) {
  TCommandTable t;
  RegisterPortableCommands(t);
  RegisterWindowsCommands(t);
  size_t built = 0;
  for (const TCommandInfo* e : t.Entries()) {
    const TCommandDescriptor& d = e->descriptor;
    if (d.loop || d.planned) {
      EXPECT_FALSE(e->handler) << e->name;
      continue;
    }
    ++built;
    EXPECT_TRUE(e->handler) << e->name << " is described as built but has no handler";
  }
  EXPECT_GE(built, 40u);
}
