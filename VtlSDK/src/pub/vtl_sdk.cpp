// SDK start-up and release in the order the player adapter relies on, with undo on failure.
#include "VtlSDK/src/pub/vtl_sdk.h"

#include <cstdlib>
#include <mutex>

#include "VtlSDK/src/client/vtl_conn_service.h"
#include "VtlSDK/src/client/vtl_cworker.h"
#include "VtlSDK/src/client/vtl_search.h"
#include "VtlSDK/src/client/vtl_stat.h"
#include "VtlSDK/src/client/vtlc.h"
#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/kernel/vtl_ini.h"
#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/kernel/vtl_mem.h"
#include "VtlSDK/src/net/vtl_resolver.h"
#include "VtlSDK/src/net/vtl_sock.h"
#include "VtlSDK/src/net/vtl_upnp.h"
#include "VtlSDK/src/pub/vtl_logsvc.h"
#include "VtlSDK/src/vtltp/vtl_conn.h"
#include "platform/base/crypto.h"

namespace {
std::mutex g_sdkMu;
int g_refs = 0;  // guarded by g_sdkMu

void udtLog(const char* text, int len) {
  vtl_log_write(1, VTL_LOG_DEBUG, __FILE__, __LINE__, "udt_log: %.*s", len, text);
  vtl_log_write(0, VTL_LOG_DEBUG, __FILE__, __LINE__, "udt_log: %.*s", len, text);
}
}  // namespace

// ---- later subsystems: their start-up steps, empty until they are built ----------------------------------
int vtl_statistics_init(const char* dir) { return vtl_conn_stats_init(dir); }
void vtl_statistics_release() { vtl_conn_stats_free(); }

// ---- core --------------------------------------------------------------------------------------------------

int vtl_sdk_ref_count() {
  std::lock_guard<std::mutex> g(g_sdkMu);
  return g_refs;
}

int vtl_sdk_init(const char* upnpDesc, int seedBits, const char* p2pArg, int netFlag) {
  std::lock_guard<std::mutex> g(g_sdkMu);
  if (g_refs <= 0) {
    unsigned seed = unsigned(vtl_time_us());
    if (seedBits > 0) seed |= unsigned(seedBits) << 16;
    srand(seed);
    vtl_mem_monitor_start();
    int r = vtl_net_init(netFlag);
    if (r < 0) {
      vtl_mem_monitor_stop();
      return r;
    }
    if (vtl_ini_udt_mss() > 0) vtl_udt_set_mss(vtl_ini_udt_mss());
    r = vtl_p2p_connor_start(p2pArg);
    if (r < 0) {
      vtl_resolver_stop();
      vtl_mem_monitor_stop();
      return r;
    }
    r = vtl_upnp_start(upnpDesc, vtl_upnp_enabled_setting());
    if (r < 0) {
      // A failed start undoes its finished steps, so a later try starts clean.
      vtl_p2p_connor_stop();
      vtl_resolver_stop();
      vtl_mem_monitor_stop();
      return r;
    }
    vtl_udt_set_log(udtLog);
    if (vtl_ini_conn_worker_thread_conn_num() > 0) vtl_conn_workers_set_max(vtl_ini_conn_worker_thread_conn_num());
    r = vtl_conn_workers_init();
    if (r < 0) {
      vtl_upnp_stop();
      vtl_p2p_connor_stop();
      vtl_resolver_stop();
      vtl_mem_monitor_stop();
      return r;
    }
    g_refs = 0;
  }
  ++g_refs;
  return 0;
}

void vtl_sdk_release() {
  std::lock_guard<std::mutex> g(g_sdkMu);
  if (g_refs <= 0) return;
  if (--g_refs > 0) return;
  vtl_conn_workers_stop();
  vtl_upnp_stop();
  vtl_p2p_connor_stop();
  vtl_conn_p2p_stop_all();
  vtl_resolver_stop();
  vtl_mem_monitor_stop();
}

// ---- client interface ---------------------------------------------------------------------------------------

const char* vtlc_get_version() { return "VtlAdk v1.0.6.9  Dec 31 2019 13:37:13"; }

int vtlc_set_mtu(int mss) {
  vtl_log_write(1, VTL_LOG_INFO, __FILE__, __LINE__, "vtlc_set_mtu(%d)", mss);
  vtl_udt_set_mss(mss);
  return mss;
}

void vtlc_set_crypt_callbacks(vtl_crypt_fn encrypt, vtl_crypt_fn decrypt) {
  vtl_conn_set_crypt(VTL_SIDE_ADK, encrypt, decrypt);
}

void vtlc_register_callbacks(vtlc_conn_event_cb cb) {
  vtl_log_write(1, VTL_LOG_INFO, __FILE__, __LINE__, "vtlc_register_callbacks(%p)", reinterpret_cast<void*>(cb));
  vtl_conn_set_callbacks(cb, nullptr, vtl_conn_search_encrypt_type);
}

void vtlc_enable_log(int fileLevel, const char* dir, int stdoutLevel) {
  vtl_log_set_output(1, fileLevel, dir, stdoutLevel);
  vtl_log_write(1, VTL_LOG_INFO, __FILE__, __LINE__, "vtlc_enable_log(%d,%s,%d)", fileLevel, dir ? dir : "",
                stdoutLevel);
  vtl_log_write(1, VTL_LOG_NOTIFY, __FILE__, __LINE__,
                "set log config, file_out_level=%d, std_out_level=%d, sdk ver: %s, FD_SETSIZE=%d", fileLevel,
                stdoutLevel, vtlc_get_version(), 1024);
}

int vtlc_init_sdk(const char* configDir, int transPort, const char* upnpDesc, int clientType, const char* countryCode) {
  int r = vtl_sdk_init(upnpDesc, 0, nullptr, 1);
  if (r < 0) return r;
  vtl_log_init_side(1, VTL_LOG_NONE, nullptr, 0);
  vtl_log_serv_start(1, vtl_log_serv_default_port());
  vtl_log_write(1, VTL_LOG_INFO, __FILE__, __LINE__, "vtlc_init_sdk(%s,%d,%s,%d)", configDir ? configDir : "",
                transPort, upnpDesc ? upnpDesc : "", clientType);
  r = vtl_conn_side_init(VTL_SIDE_ADK, clientType);
  if (r < 0) {
    vtlc_release_sdk();
    return r;
  }
  if (vtl_ini_udt_recv_buf() > 0) vtl_conn_set_buffer_size(VTL_SIDE_ADK, 3, vtl_ini_udt_recv_buf());
  if (vtl_ini_udt_send_buf() > 0) vtl_conn_set_buffer_size(VTL_SIDE_ADK, 2, vtl_ini_udt_send_buf());
  r = vtl_client_worker_start(configDir, countryCode);
  if (r < 0) {
    vtlc_release_sdk();
    return r;
  }
  // The LAN search runs on the client worker's polling set and hooks.
  static const vtl_search_worker kSearchWorker{vtl_client_worker_serv, vtl_client_worker_set_tick_handler,
                                               vtl_client_worker_set_addr_handler};
  vtl_search_set_worker(&kSearchWorker);
  r = vtl_statistics_init(configDir);
  if (r < 0) {
    // Undo every finished step, so that a later start-up begins clean.
    vtlc_release_sdk();
    return r;
  }
  int port = vtl_ini_trans_port() != 0 ? vtl_ini_trans_port() : transPort;
  if (port <= 0) {
    for (int i = 0; i < 5; ++i) {
      int p = 30000 + int(tv::randomU32() % 30000);
      r = vtl_conn_service_start(p);
      if (r >= 0) return 0;
    }
  } else {
    r = vtl_conn_service_start(port);
    if (r >= 0) return 0;
  }
  vtlc_release_sdk();
  return r;
}

void vtlc_release_sdk() {
  vtl_log_write(1, VTL_LOG_INFO, __FILE__, __LINE__, "vtlc_release_sdk()");
  vtl_conn_service_stop();
  // A search service the application left running would keep its sockets in a polling set that is gone.
  if (vtl_search_device_port() != 0) vtlc_stop_search_device_service();
  vtl_search_set_worker(nullptr);
  vtl_client_worker_stop();
  // Connections still bound to workers are released with the workers (the last core reference).
  vtl_log_serv_stop(1);
  vtl_statistics_release();
  vtl_conn_service_set_udp_blocked(0);
  vtl_conn_set_dsidx_mode(1);
  bool last = vtl_sdk_ref_count() == 1;
  vtl_sdk_release();
  if (last) vtl_conn_side_release(VTL_SIDE_ADK);
  vtl_log_disable_side(1);
}

int vtlc_restart_services() {
  int port = vtl_conn_service_port();
  if (port == 0) return 0;
  vtl_conn_service_stop();
  int r = VTL_ERR;
  for (int i = 0; i < 5; ++i) {
    r = vtl_conn_service_start(port + i);
    if (r >= 0) break;
  }
  if (r < 0) return r;
  r = vtlc_reset_search_service();
  return r < 0 ? r : 0;
}

vtlc_conn_id vtlc_connect_by_hostname(const char* host, int port, const char* user, const char* password, int flags,
                                      int encryptType, int reserved) {
  vtl_log_write(1, VTL_LOG_INFO, __FILE__, __LINE__, "vtlc_connect_by_hostname(%s,%d,%s,%d,%d,%d)", host ? host : "",
                port, user ? user : "", flags, encryptType, reserved);
  vtl_conn* c = vtl_conn_alloc(VTL_SIDE_ADK);
  if (!c) {
    vtl_log_write(1, VTL_LOG_ERROR, __FILE__, __LINE__, "connect by hostname failed, create conn object failed");
    return VTL_ERR_CONTEXT;
  }
  vtl_conn_set_encrypt_type(c, encryptType == 1 ? 0 : encryptType == 2 ? 1 : -1);
  int id = vtl_conn_get_id(c);
  int r = vtl_conn_start_by_host(c, host, port, user, password, (flags & 1) == 0);
  if (r < 0) {
    vtl_log_write(1, VTL_LOG_ERROR, __FILE__, __LINE__,
                  "connect by hostname failed, call connect failed, conn=%d, host=%s, port=%d", id, host ? host : "",
                  port);
    vtl_conn_unref(c);
    return r;
  }
  vtl_log_write(1, VTL_LOG_NOTIFY, __FILE__, __LINE__, "connect by hostname, conn=%d, host=%s, port=%d", id,
                host ? host : "", port);
  vtl_conn_unref(c);  // the connect thread holds its own reference from here on
  return id;
}

void vtlc_close_conn(vtlc_conn_id conn) {
  vtl_log_write(1, VTL_LOG_DEBUG, __FILE__, __LINE__, "upper layer close conn, conn=%d", conn);
  vtl_log_write(1, VTL_LOG_INFO, __FILE__, __LINE__, "vtlc_close_conn(%d)", conn);
  vtl_conn_service_cancel(conn, VTL_ERR_ABORT);
  vtl_conn* c = vtl_conn_get(VTL_SIDE_ADK, conn, -1);
  if (!c) {
    vtl_log_write(1, VTL_LOG_ERROR, __FILE__, __LINE__, "close vtltp connection failed, invailed conn, conn=%d", conn);
    return;
  }
  vtl_conn_set_closed_by_caller(c);
  vtl_log_write(1, VTL_LOG_NOTIFY, __FILE__, __LINE__, "close vtltp connection, conn=%d", conn);
  vtl_conn_close(c);
  vtl_log_write(1, VTL_LOG_INFO, __FILE__, __LINE__, "close vtltp connection ok, conn=%d", conn);
  vtl_conn_stats_end(VTL_SIDE_ADK, conn, vtl_conn_get_serial(c), 0);
  vtl_conn_unref(c);
}

// ---- dates --------------------------------------------------------------------------------------------------

int64_t vtl_date_time_to_utc(const vtlc_date_time* dt) {
  if (!dt) return 0;
  if (!dt->year && !dt->month && !dt->day && !dt->hour && !dt->minute && !dt->second && !dt->millisecond) return 0;
  struct tm t {};
  t.tm_year = dt->year - 1900;
  t.tm_mon = dt->month - 1;
  t.tm_mday = dt->day;
  t.tm_hour = dt->hour;
  t.tm_min = dt->minute;
  t.tm_sec = dt->second;
  return int64_t(timegm(&t));
}

void vtl_utc_to_date_time(int64_t seconds, vtlc_date_time* dt) {
  if (!dt) return;
  *dt = vtlc_date_time{};
  if (seconds == 0) return;
  time_t s = time_t(seconds);
  struct tm t {};
  gmtime_r(&s, &t);
  dt->year = t.tm_year + 1900;
  dt->month = t.tm_mon + 1;
  dt->day = t.tm_mday;
  dt->hour = t.tm_hour;
  dt->minute = t.tm_min;
  dt->second = t.tm_sec;
}
