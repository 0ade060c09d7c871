// What the fixtures of the screens over the shell share at the start of each test: the web-service requests an
// earlier test of this process left in flight are no longer anybody's, and the local database opens afresh.
#pragma once

#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/HVDatabaseHelper.h"

namespace shelltest {

// Finishes the requests left in flight and opens the local database again; false when it would not open.
inline bool freshRequestsAndDatabase() {
  for (const auto& [command, url] : HVAFNetWorkingHelp::sharedAFNetWorking().requestDict())
    HVAFNetWorkingHelp::sharedAFNetWorking().finish(command);
  auto& db = HVDatabaseHelper::sqliteEngine();
  db.closeDB();
  return db.openDB();
}

}  // namespace shelltest
