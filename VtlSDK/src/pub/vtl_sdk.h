// Start-up of the SDK core and the steps of later subsystems that start-up calls. The client worker, the
// connection service, statistics, UPnP, the peer-to-peer connector, the log service and the LAN search
// are reached through these entry points; the ones not built yet succeed without doing anything.
#pragma once

int vtl_sdk_init(const char* upnpDesc, int seedBits, const char* p2pArg, int netFlag);
void vtl_sdk_release();
int vtl_sdk_ref_count();

int vtl_client_worker_start(const char* dir, const char* countryCode);
void vtl_client_worker_stop();
int vtl_conn_service_start(int port);
void vtl_conn_service_stop();
int vtl_conn_service_restart();
int vtl_conn_service_port();
void vtl_conn_service_cancel(int conn, int error);
void vtl_conn_set_dsidx_mode(int mode);
void vtl_conn_service_set_udp_blocked(int blocked);
int vtl_statistics_init(const char* dir);
void vtl_statistics_release();
int vtl_p2p_connor_start(const char* localEid);
void vtl_p2p_connor_stop();
int vtl_log_serv_start(int side, int port);
void vtl_log_serv_stop(int side);
