#include "VtlSDK/src/client/vtlc_service_util.h"

#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/kernel/vtl_mem.h"
#include "VtlSDK/src/vtltp/vtl_conn.h"

int vtlc_open_service_stream(int conn, int service, const ProtobufCMessage* m, const char* what) {
  vtl_conn* c = vtl_conn_get(VTL_SIDE_ADK, conn, -1);
  if (!c) {
    vtl_log_write(1, VTL_LOG_ERROR, __FILE__, __LINE__, "invalid conn id, conn=%d (%s)", conn, what);
    return VTL_ERR_HANDLE;
  }
  int len = 0;
  uint8_t* req = vtl_pb_pack_alloc(m, 0, &len);
  if (!req) {
    vtl_log_write(1, VTL_LOG_ERROR, __FILE__, __LINE__, "write %s start request failed, conn=%d", what, conn);
    vtl_conn_unref(c);
    return VTL_ERR_SERIAL;
  }
  int r = vtl_conn_open_stream(c, service, req, len);
  VTL_FREE(req);
  vtl_conn_unref(c);
  if (r < 0) vtl_log_write(1, VTL_LOG_ERROR, __FILE__, __LINE__, "open %s failed, ret=%d, conn=%d", what, r, conn);
  return r;
}

void vtlc_close_service_stream(int conn, int stream, int locked) {
  vtl_conn* c = vtl_conn_get(VTL_SIDE_ADK, conn, -1);
  if (!c) {
    vtl_log_write(1, VTL_LOG_ERROR, __FILE__, __LINE__, "invalid conn id, conn=%d, stream=%d", conn, stream);
    return;
  }
  vtl_conn_close_stream(c, stream, locked);
  vtl_conn_unref(c);
}
