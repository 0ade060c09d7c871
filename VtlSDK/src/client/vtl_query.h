// Blocking queries about lists of devices by device id: their information (name, type, channels,
// properties) from the information servers, and which of them are online from the status-index servers.
// Each runs on the caller's thread with a private socket set, reading the client worker's region table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "VtlSDK/src/client/vtlc.h"
#include "VtlSDK/src/proto/vtlpdsidx_adk.pb-c.h"
#include "VtlSDK/src/proto/vtlpets_adk.pb-c.h"

// The number of devices whose information arrived, or a negative SDK error (the result is then empty).
int vtl_dev_info_query(int count, const char* const* eids, vtlc_dev_info_list* result);
// The number of devices reported online, or a negative SDK error (the result is then empty). Online
// queries are serialised: a second caller waits for the first to finish.
int vtl_dev_online_query(int count, const char* const* eids, vtlc_dev_online_list* result);

// Reply readers (peer input). The information reply: 0 with the unpacked message (free it with
// vtl_query_info_reply_free), 1 when more bytes are needed, or VTL_ERR_PARSE.
int vtl_query_info_reply_parse(const uint8_t* data, int len, Vtlpets__Adk__QueryDevInfoRes** out);
void vtl_query_info_reply_free(Vtlpets__Adk__QueryDevInfoRes* m);
// The online reply: 0 with the message, 1 for a datagram of another kind (ignored), or VTL_ERR_PARSE.
int vtl_query_online_reply_parse(const uint8_t* data, int len, Vtlpdsidx__Adk__GetDevStatusResp** out);
void vtl_query_online_reply_free(Vtlpdsidx__Adk__GetDevStatusResp* m);
