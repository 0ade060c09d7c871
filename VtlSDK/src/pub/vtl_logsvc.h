// Log service: a log viewer registers with a level on a UDP port and from then on receives every SDK log
// line of one side at or above that level, one datagram a line, until it has not registered again for
// 30 s (or registers with level 6). A second viewer that registers takes the place of the first. The
// service listens on loopback unless the local network is asked for explicitly, since every line goes
// to whoever registers.
#pragma once

// Starts the side's service on `port` (0: any free port) with its thread "vtl_log_serv": 0 or -1.
int vtl_log_serv_start(int side, int port);
void vtl_log_serv_stop(int side);
// Opens the side's socket on the bind host and the port: 0, or -1 (after stopping the service).
int vtl_log_serv_open_socket(int side);
// The side's log callback: sends one line to the listener.
int vtl_log_serv_send_line(int side, const char* line, int len);

// Setting: the address the service binds ("127.0.0.1" by default; "0.0.0.0" opens it to the network).
void vtl_log_serv_set_bind_host(const char* host);
// Setting: the port SDK start-up opens the service on (16413 by default).
void vtl_log_serv_set_default_port(int port);
int vtl_log_serv_default_port();
// The bound UDP port of a running side, else 0.
int vtl_log_serv_port(int side);
// The current listener's level (6: no listener).
int vtl_log_serv_level(int side);

enum : int { kVtlLogServPort = 16413, kVtlLogServListenMs = 30000 };
