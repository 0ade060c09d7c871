// The relay-service SDK's client interface: start-up and release, connections by host and port, the
// device services (live stream, playback by file and by time, download, talk, commands) and the device
// id helpers. Results are 0 or a non-negative value on success and a negative SDK error code on failure
// (texts in vtl_strerror). Callbacks run on SDK threads: connection events and service callbacks on the
// connection's worker thread or its connect thread, one at a time per connection and in order, with no lock of the
// SDK held, so a callback may call the SDK (on its own connection and stream too) or wait for a thread that does;
// what a callback is given (texts, frames, packages) stays valid during the call. They must return promptly and
// must not call a blocking request (a command or query that waits for the device's reply): the worker that would
// read the reply is the one running the callback. Once vtlc_close_conn has returned, no callback of that
// connection begins (one already running on another thread may still be finishing).
#pragma once

#include <cstdint>

#include "VtlSDK/src/vtltp/vtl_crypt.h"

typedef int vtlc_conn_id;

struct vtlc_dev_info {
  const char* uoid_eid;
  const char* name;
  uint32_t dev_type;
  uint32_t dev_sub_type;
  uint32_t channel_num;
  uint32_t sub_stream_num;
  const char* props;
};

// Results of the device queries, one entry per device asked, in the caller's order; owned by the caller
// and freed with vtlc_free_dev_info / vtlc_free_dev_online_status. A device without answer has null texts
// and zero numbers (information) or online 0.
struct vtlc_dev_info_list {
  int count;
  vtlc_dev_info* list;
};
struct vtlc_dev_online {
  const char* uoid_eid;
  int online;
};
struct vtlc_dev_online_list {
  int count;
  vtlc_dev_online* list;
};
// The application's description carried with the connection statistics; null texts keep the stored
// app_dev_id, username and isp_name.
struct vtlc_app_info {
  uint32_t app_type;
  const char* app_dev_id;
  const char* username;
  const char* app_name;
  const char* app_version;
  const char* app_model;
  uint32_t os_platform;
  const char* os_version;
  uint32_t net_type;
  const char* isp_name;
};

// (conn id, event type 1..4, ctype 0..3, error, error text, peer text, connection value, device info)
typedef void (*vtlc_conn_event_cb)(vtlc_conn_id conn, int type, int ctype, int error, const char* errorText,
                                   const char* peer, int value, const vtlc_dev_info* info);
// Event 0: start result of an open; event 1: the stream stopped.
typedef void (*vtlc_service_event_cb)(vtlc_conn_id conn, int stream, int event, int error, const char* errorText);

struct vtlc_metadata_frame {
  uint32_t video_codec;
  uint32_t video_width;
  uint32_t video_height;
  uint32_t video_framerate;
  uint32_t audio_codec;
  uint32_t audio_channels;
  uint32_t audio_sample_rate;
  uint32_t audio_sample_bits;
  uint32_t duration;
  const uint8_t* user_defined;
  uint32_t user_defined_len;
};
struct vtlc_video_frame {
  uint32_t type;
  const uint8_t* data;
  uint32_t len;
  uint64_t timestamp;
};
struct vtlc_audio_frame {
  const uint8_t* data;
  uint32_t len;
  uint64_t timestamp;
};
// Frame type 0 (record null): stopped; 1 metadata; 2 video; 3 audio. Valid only during the call.
typedef void (*vtlc_frame_cb)(vtlc_conn_id conn, int stream, int frameType, const void* frame);

struct vtlc_date_time {
  int year;
  int month;
  int day;
  int hour;
  int minute;
  int second;
  int millisecond;
};

struct vtlc_eid_parts {
  int enterprise_code;
  int region_code;
  int serial_num;
  int check_code;
};

// Start-up and settings.
const char* vtlc_get_version();
// The region name the configuration server gave, or null while none has arrived. The text stays valid on the
// calling thread until its next call.
const char* vtlc_get_local_region_name();
int vtlc_init_sdk(const char* configDir, int transPort, const char* upnpDesc, int clientType, const char* countryCode);
void vtlc_release_sdk();
int vtlc_set_mtu(int mss);
void vtlc_set_crypt_callbacks(vtl_crypt_fn encrypt, vtl_crypt_fn decrypt);
void vtlc_register_callbacks(vtlc_conn_event_cb cb);
void vtlc_enable_log(int fileLevel, const char* dir, int stdoutLevel);
int vtlc_restart_services();

// Connections.
vtlc_conn_id vtlc_connect_by_hostname(const char* host, int port, const char* user, const char* password, int flags,
                                      int encryptType, int reserved);
void vtlc_close_conn(vtlc_conn_id conn);
// Connects by device id through the relay service (flags: 1 no p2p, 2 no local probe, 4 TCP only, 8 excellent
// relays); the result arrives as event 1.
vtlc_conn_id vtlc_connect_by_nimbrel(const char* eid, const char* user, const char* password, int value, int flags);

// Device queries (blocking on the caller's thread) and the application's description.
int vtlc_get_dev_info(int count, const char* const* eids, vtlc_dev_info_list* result);
void vtlc_free_dev_info(vtlc_dev_info_list* result);
int vtlc_get_dev_online_status(int count, const char* const* eids, vtlc_dev_online_list* result);
void vtlc_free_dev_online_status(vtlc_dev_online_list* result);
int vtlc_set_app_info(const vtlc_app_info* info);

// Device ids.
int vtlc_verify_eid(const char* eid);
int vtlc_parse_eid(const char* eid, vtlc_eid_parts* parts);

// Live stream (service 1).
int vtlc_stream_init_module(vtlc_service_event_cb status, vtlc_frame_cb frame);
int vtlc_stream_open(vtlc_conn_id conn, int channel, int subStream, int onlyKeyFrame, int ieEnable);
void vtlc_stream_close(vtlc_conn_id conn, int stream);
int vtlc_stream_insert_keyframe(vtlc_conn_id conn, int stream);
int vtlc_stream_set_mode(vtlc_conn_id conn, int stream, int onlyKeyFrame);

// Playback by file (service 2) and by date and time (service 5).
int vtlc_vod_init_module(vtlc_service_event_cb status, vtlc_frame_cb frame);
int vtlc_vod_open(vtlc_conn_id conn, const char* path, int startPos);
void vtlc_vod_close(vtlc_conn_id conn, int stream);
int vtlc_vod_set_speed(vtlc_conn_id conn, int stream, int speed);
int vtlc_vod_skip_to(vtlc_conn_id conn, int stream, int pos);
int vtlc_vod2_init_module(vtlc_service_event_cb status, vtlc_frame_cb frame);
int vtlc_vod2_open(vtlc_conn_id conn, int channel, const vtlc_date_time* start);
void vtlc_vod2_close(vtlc_conn_id conn, int stream);
int vtlc_vod2_set_speed(vtlc_conn_id conn, int stream, int speed);
int vtlc_vod2_skip_to(vtlc_conn_id conn, int stream, const vtlc_date_time* pos);

// File download (service 3).
struct vtlc_down_package {
  uint32_t pkg_id;
  const uint8_t* data;
  uint32_t len;
  uint64_t file_size;
  uint64_t send_pos;
};
typedef void (*vtlc_down_data_cb)(vtlc_conn_id conn, int stream, const vtlc_down_package* pkg);
int vtlc_down_init_module(vtlc_service_event_cb status, vtlc_down_data_cb data);
int vtlc_down_open(vtlc_conn_id conn, const char* path, int startPos);
void vtlc_down_close(vtlc_conn_id conn, int stream);

// Talk (service 4).
struct vtlc_chat_audio_params {
  uint32_t audio_codec;
  uint32_t audio_channels;
  uint32_t audio_sample_rate;
  uint32_t audio_sample_bits;
};
typedef void (*vtlc_chat_event_cb)(vtlc_conn_id conn, int stream, int event, int error,
                                   const vtlc_chat_audio_params* params);
typedef void (*vtlc_chat_frame_cb)(vtlc_conn_id conn, int stream, const uint8_t* data, int len, uint64_t timestamp);
int vtlc_chat_init_module(vtlc_chat_event_cb event, vtlc_chat_frame_cb frame);
int vtlc_chat_open(vtlc_conn_id conn, int channel);
void vtlc_chat_close(vtlc_conn_id conn, int stream);
int vtlc_chat_send_frame(vtlc_conn_id conn, int stream, const uint8_t* data, int len, uint64_t timestamp);

// Commands (service 0, stream 1).
typedef int (*vtlc_cmd_notify_cb)(vtlc_conn_id conn, int command, const uint8_t* data, int len);
struct vtlc_rec_query {
  int channel;
  vtlc_date_time start;
  vtlc_date_time end;
};
struct vtlc_rec_file_entry {
  const char* name;
  const char* path;
  uint64_t file_size;
  vtlc_date_time start_time;
  uint32_t duration;
  uint32_t rec_type;
};
struct vtlc_rec_file_list {
  int count;
  vtlc_rec_file_entry* entries;
};
struct vtlc_rec_file_date_entry {
  int year;
  int month;
  int day;
};
struct vtlc_rec_file_date_list {
  int count;
  vtlc_rec_file_date_entry* entries;
};
struct vtlc_remote_config_request {
  const uint8_t* data;
  int len;
};
struct vtlc_remote_config_result {
  uint8_t* data;
  int len;
};
int vtlc_cmd_init_module(vtlc_cmd_notify_cb cb);
void vtlc_cmd_release_module();
int vtlc_cmd_send_notify(vtlc_conn_id conn, int command, const uint8_t* data, int len);
int vtlc_cmd_get_rec_file_list(vtlc_conn_id conn, const vtlc_rec_query* query, vtlc_rec_file_list* result);
void vtlc_cmd_free_rec_file_list_result(vtlc_rec_file_list* result);
int vtlc_cmd_get_rec_file_date_list(vtlc_conn_id conn, const vtlc_rec_query* query, vtlc_rec_file_date_list* result);
void vtlc_cmd_free_rec_file_date_list_result(vtlc_rec_file_date_list* result);
int vtlc_cmd_remote_config(vtlc_conn_id conn, int command, int factor, const vtlc_remote_config_request* request,
                           vtlc_remote_config_result* result);
void vtlc_cmd_free_remote_config_result(vtlc_remote_config_result* result);

// SDK helpers other parts use.
int64_t vtl_date_time_to_utc(const vtlc_date_time* dt);
void vtl_utc_to_date_time(int64_t seconds, vtlc_date_time* dt);

// LAN device search (see vtl_search.h for the service): finds relay-service devices on the local network
// without any server; answers reach the callback on the client worker's thread, and a search ends after its
// time-out with a final callback.
// A found device; valid only during the callback. Texts are never null.
struct vtlc_search_dev_info {
  const char* eid;
  const char* name;
  uint32_t dev_type;
  uint32_t dev_sub_type;
  uint32_t channel_num;
  uint32_t sub_stream_num;
  const char* props;
  const char* ip;  // the sender's numeric address
  uint32_t trans_port;
};
enum : int { VTLC_SEARCH_FOUND = 0, VTLC_SEARCH_TIMEOUT = 1 };
typedef void (*vtlc_search_result_cb)(int event, const vtlc_search_dev_info* info);

// 0; -17 without a worker polling set; -6 when the sockets cannot be made. `ifname` null: every interface.
int vtlc_start_search_device_service(int localPort, int devicePort, const char* ifname, vtlc_search_result_cb cb);
void vtlc_stop_search_device_service();
// 0, or -17 (not started), -24 (a search runs), -18 (request not packed), -20 (no broadcast left).
int vtlc_search_device(int devType, int timeoutMs);
// Sends the request to every address from `first` to `last` (at most 257, one family): 0, -2, -17, -24.
int vtlc_scan_device(int devType, const char* first, const char* last, int timeoutMs);
// Ends any search and, when started, makes the sockets again.
int vtlc_reset_search_service();
