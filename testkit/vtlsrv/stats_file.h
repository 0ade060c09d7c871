// The client's statistics file read from its byte layout: records of {0, 8, u16 0, u32 big-endian length,
// packed ConnStatistics}. Shares no code with the SDK's writer.
#pragma once

#include <string>
#include <vector>

#include "vtlpadk_base.pb.h"

namespace tk::vtlsrv {

// The records in file order; `clean` tells whether every byte belonged to a well-formed record. A missing
// file reads as no records, clean.
std::vector<vtlpadk::base::ConnStatistics> readStatsFile(const std::string& path, bool* clean);

}  // namespace tk::vtlsrv
