// Entry functions of the new engine (device types 3 to 11). Each copies its arguments into an event for
// the engine's own thread and returns at once; outcomes come back through the application callbacks given
// to splayer_init and through the interface callbacks of hv_engine_cb.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connectlib/hv_types.h"

const char* splayer_version();
const char* splayer_platform();
int splayer_init(const char* dir, hv_connected_cb connected, hv_data_cb data, hv_disconnected_cb disconnected);
// Ends the engine thread and joins it, for the process's end: the engine does not start again.
void splayer_end();
void splayer_set_user_id(const char* userId);
// Looks the types up and answers through device_type_fetch_cb; an empty list does nothing.
void splayer_lookup_device_types(const std::vector<std::string>& numbers);
// Finds the type of a device in access-point mode by guessing its port; answers through device_type_fetch_cb.
int splayer_guess_ap_port(const std::string& nbrno);
int splayer_add_nbrnos(const std::vector<std::string>& numbers, const std::vector<std::string>& relayAddrs,
                       const std::vector<uint32_t>& types);
int splayer_del_nbrnos(const std::vector<std::string>& numbers);
int splayer_unlock_screen_reinit();
int splayer_config_wifi_in_AP_mode(uint32_t id, const char* nbrno, const uint8_t* data, int length, const char* user,
                                   const char* password);
uint32_t splayer_direct_transmit_to_device(uint32_t id, const char* nbrno, const uint8_t* data, int length,
                                           const char* user, const char* password);
uint32_t splayer_connect(uint32_t hplayer, const char* nbrno, const char* addr, int flag, const char* user,
                         const char* password);
int splayer_disconnect(uint32_t hplayer);
void splayer_send_data(uint32_t hplayer, const uint8_t* data, int length);
int splayer_order_realtime_media_data(uint32_t hplayer);
int splayer_unorder_realtime_media_data(uint32_t hplayer);
int splayer_device_upgrade(const char* nbrno);
