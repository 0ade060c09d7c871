// What the new engine calls back into the interface, on its own thread. Each takes the interface lock and
// makes its application notices after releasing it.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Types found for `numbers` (0 = not found), and the engine's set of upgraded numbers (emptied of those
// answered with a new-engine type).
void device_type_fetch_cb(const std::vector<std::string>& numbers, const std::vector<uint32_t>& types,
                          std::set<std::string>& upgraded);
// The engine's 200 ms tick: fails waiting requests that waited too long.
void media_svr_interface_time_cb(uint64_t nowMs);
void hv_move_to_old_engine(const std::string& nbrno, uint32_t currentType, uint32_t newType);
void hv_set_relay_addrs(const std::vector<std::string>& numbers, const std::vector<std::string>& texts);
void hv_clear_device_info();
