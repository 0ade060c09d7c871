// What every service entry point does with a connection id: open a stream with a packed start request,
// close a stream, from outside or from inside the session's own processing.
#pragma once

#include "VtlSDK/src/vtltp/vtl_pb.h"

// Packs `m` and opens a stream of `service` with it: the stream id, -3 (no such connection), -18 (no
// request), or the open error. `what` names the service in log lines.
int vtlc_open_service_stream(int conn, int service, const ProtobufCMessage* m, const char* what);
// Starts the close of a stream; `locked` when called from a handler inside the session's processing.
void vtlc_close_service_stream(int conn, int stream, int locked);
