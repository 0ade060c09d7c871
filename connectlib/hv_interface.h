// The device connect library's flat interface. Requests are routed by device type: 1 and 2 to the old
// engine, 3 to 11 to the new one; a request for a device whose type is not known yet waits until the new
// engine's look-up answers. Results come back only through the callbacks given to hv_init.
#pragma once

#include <cstdint>

#include "connectlib/hv_types.h"

int hv_init(const char* dir, hv_connected_cb connected, hv_data_cb data, hv_disconnected_cb disconnected, hv_cmd_cb cmd,
            hv_search_result_cb search);
void hv_set_user_id(const char* userId);
const char* hv_get_version();
// `slots`: `count` numbers in 20-byte NUL-padded slots.
int hv_add_nbrnos(const char* slots, int count);
void hv_del_nbrnos(const char* slots, int count);
int hv_connect(const char* nbrno, const char* addr, int playDirectly, int* failReason, const char* user,
               const char* password);
void hv_disconnect(uint32_t hplayer);
// First byte: 4 talk audio, 5 normal data; the length counts it.
void hv_send_data(uint32_t hplayer, const uint8_t* data, int length);
void hv_order_realtime_media_data(uint32_t hplayer);
void hv_unorder_realtime_media_data(uint32_t hplayer);
void hv_config_wifi_in_AP_mode(const char* nbrno, const uint8_t* data, int length, const char* user,
                               const char* password);
int hv_direct_transmit_to_device(const char* nbrno, const uint8_t* data, int length, const char* user,
                                 const char* password);
int hv_search_devices();
void hv_close_search();
void hv_unlock_screen_reinit();
void hv_stream_media_device_upgrade(const char* nbrno);

// Device information file ("smconfig"): parse and build, for the loader, the writer and tests.
#include <map>
#include <string>
#include <vector>
struct hv_device_entry {
  uint32_t type = 0;
  std::string relay;
};
// Reads entries into `map` (a number already there keeps its entry). Returns 0 at the regular end, or
// the fault's number (as in "nolegal N"); entries before a fault are kept.
int hv_parse_device_info(const uint8_t* data, size_t len, std::map<std::string, hv_device_entry>* map);
// Reads the file at `path` into `map` as start-up does: files of fewer than 6 or more than 20480 bytes are
// not read (-1). Returns the parse result otherwise.
int hv_read_device_info(const std::string& path, std::map<std::string, hv_device_entry>* map);
std::vector<uint8_t> hv_build_device_info(const std::map<std::string, hv_device_entry>& map);
