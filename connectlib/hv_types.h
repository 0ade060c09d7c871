// What the device connect library hands its caller: the five callbacks, the data types of the data
// callback and its result codes, the device types.
#pragma once

#include <cstdint>

using hv_connected_cb = void (*)(uint32_t hplayer, int flag, int failReason);
using hv_data_cb = void (*)(uint32_t hplayer, int dataType, const uint8_t* data, uint32_t length, uint64_t ts,
                            int flag);
using hv_disconnected_cb = void (*)(uint32_t hplayer);
// Command notices of cat-eye viewers; `param` is a text pointer, a 32-bit value or null by command.
using hv_cmd_cb = int (*)(int hplayer, int cmd, intptr_t param, const char* text);
using hv_search_result_cb = void (*)(int kind, const char* nbrno, const char* info);

using hv_device_type = uint32_t;

enum : int {
  DT_I_FRAME = 1,
  DT_P_FRAME = 2,
  DT_O_FRAME = 3,
  DT_AUDIO_FRAME = 4,
  DT_NORMAL_TXT = 5,
  DT_FILE_HEAD = 6,
  DT_FILE_DATA = 7,
  DT_FILE_TAIL = 8,
  DT_RECORD_MARK = 10,
  DT_DIRECT_TRANSMIT = 11,
  DT_CONFIG_WIFI_IN_AP_MODE_RES = 12,
};

// Result codes of data types 11 and 12.
enum : int {
  HV_RES_OK = 10,
  HV_RES_NO_DEVICE = 11,
  HV_RES_SEND_FAILED = 12,
  HV_RES_NO_LINK = 13,
  HV_RES_NO_ANSWER = 14,
  HV_RES_DEVICE_FAILED = 15,
};

// Connected-callback flags and fail reasons.
enum : int {
  HV_CONNECTED = 1,
  HV_CONNECT_FAILED = 2,
  HV_FAIL_TIMEOUT = 1,
  HV_FAIL_AUTH = 2,
  HV_FAIL_NO_DEVICE = 3,
  HV_FAIL_START = 4,
};

// Address text a caller gives for a device in its own access-point mode.
inline constexpr const char* HV_AP_DEVICE_IP = "10.10.0.1";

inline bool hv_is_old_type(uint32_t t) { return t == 1 || t == 2; }
inline bool hv_is_new_type(uint32_t t) { return t >= 3 && t <= 11; }
