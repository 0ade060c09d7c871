// Connection statistics of the client side: one record per connection by device id (how and how fast it
// connected, by which path, peer-to-peer switch, first video, duration, servers and addresses), appended
// to "client_statistics" in the SDK directory when the connection ends, read back at most once a day
// for upload, plus the application's description sent with them.
#pragma once

#include <cstdint>

#include "VtlSDK/src/client/vtlc.h"

// Path codes given as the connect result.
enum : int { VTL_STAT_TCP_DIRECT = 1, VTL_STAT_RUDP_DIRECT = 2, VTL_STAT_TCP_RELAY = 3, VTL_STAT_RUDP_RELAY = 4 };

// Items set on a record (text items take `text`, the others `value`).
enum : int {
  VTL_STAT_EDK_EID = 0,
  VTL_STAT_VIDEO = 1,
  VTL_STAT_CONNECT_RESULT = 2,
  VTL_STAT_P2P_RESULT = 3,
  VTL_STAT_ADK_P2P_IP = 4,
  VTL_STAT_ADK_P2P_PORT = 5,
  VTL_STAT_EDK_P2P_IP = 6,
  VTL_STAT_EDK_P2P_PORT = 7,
  VTL_STAT_ADK_RELAY_IP = 8,
  VTL_STAT_ADK_RELAY_PORT = 9,
  VTL_STAT_EDK_RELAY_IP = 10,
  VTL_STAT_EDK_RELAY_PORT = 11,
  VTL_STAT_CSS_EID = 12,
  VTL_STAT_DSIDX_EID = 13,
  VTL_STAT_DMS_EID = 14,
  VTL_STAT_MTS_EID = 15,
};

constexpr int64_t kVtlStatTakeEveryMs = 86400000;
constexpr int kVtlStatRecordHead = 8;
// A record body longer than this is not a record this side wrote: the reader stops there.
constexpr uint32_t kVtlStatRecordMax = 64 * 1024;

int vtl_conn_stats_init(const char* dir);  // 0, or -16
void vtl_conn_stats_free();
int vtl_conn_stats_set_app_info(const vtlc_app_info* info);
// A copy of the stored application name ("" when none).
void vtl_conn_stats_app_name(char* out, int size);
// Only the client side (side 1, "adk") records; the device side (0) is refused.
constexpr int kVtlStatClientSide = 1;
int vtl_conn_stats_start(int side, int connId, int serial);
void vtl_conn_stats_set(int side, int connId, int serial, int item, const char* text, int value);
void vtl_conn_stats_end(int side, int connId, int serial, int code);
// At most once per day: the whole file in a new SDK block (VTL_FREE), the file deleted. 0, or -1 when
// too early or when there is no file.
int vtl_conn_stats_take_file(uint8_t** out, int* len);
void vtl_conn_stats_set_forbidden(int flag);
int vtl_conn_stats_forbidden();
// The statistics file's path ("" before init).
void vtl_conn_stats_file_path(char* out, int size);

// Reads the records of a statistics file image, calling `fn` with each record's body; stops at the first
// damaged or empty record and after 4096 records. The number of records read.
typedef void (*vtl_stat_record_fn)(const uint8_t* body, int len, void* user);
int vtl_conn_stats_read_records(const uint8_t* data, int len, vtl_stat_record_fn fn, void* user);

// Packs the upload message (the description and the records of a file image): a new SDK block, or null
// when a record does not unpack (that day's upload is dropped) or on allocation failure.
uint8_t* vtl_conn_stats_pack_upload(const uint8_t* file, int fileLen, int* outLen);

// One turn of the daily upload on the client worker's thread and socket set: once the local region is
// known and an application is described, at most once a day the file's records go to the local region's
// information servers in turn; when none can be reached they are appended back to the file. A reply with
// err_code 1 forbids all further recording.
struct vtl_serv;
void vtl_conn_stats_upload_tick(vtl_serv* set);
// Ends an upload in flight; its records go back to the file. Runs on the thread that polls the upload's set
// (or once that thread has ended): the request's socket leaves that set.
void vtl_conn_stats_upload_stop();
// The same, only for an upload that runs on `set` (the client worker stopping ends its own upload alone).
void vtl_conn_stats_upload_stop_on(vtl_serv* set);
