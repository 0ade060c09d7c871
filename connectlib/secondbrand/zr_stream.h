// The second brand's stream-media client: streams whose identifiers begin with '2' are logged into on
// every listed stream-media server at once; the first server that accepts becomes the stream's data link,
// whose frames are decoded on one worker and handed out paced by their stamps.
// All five functions run on the caller's thread and only take the context lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Once per process, until the process's end stops the client (tv::runProcessEnd); later calls return true at once
// (also after a failed first call).
bool zr_stream_init(const char* phone, const char* version);
// Handle (from 1048577 upward) or -1 for a malformed identifier.
int zr_stream_connect(const char* identifier);
// Unknown handles are ignored.
void zr_stream_disconnect(int handle);
// 0 logged in, 1 all servers failed, 2 data link closed, 3 connecting, 4 no such handle.
int zr_stream_state(int handle);
// Copies the due picture (Y, U, V planes at the decoder's strides) into buffer. error: 0 not due,
// 1 buffer too small (length then holds the size needed), 2 no such stream or its link is gone.
bool zr_stream_get_frame(int handle, uint8_t* buffer, int* length, int* ySize, int* uSize, int* vSize, int* width,
                         int* height, int* yStride, int* uvStride, int* error);

// Where the parsed identifier points; exposed for the player core and tests.
struct ZrStreamAddress {
  std::string name;
  std::vector<std::string> servers;  // dotted IPv4, in identifier order
  std::vector<int> serverFlags;      // the flag byte of each server
  int port = 0;
};
// False when any rule of the identifier is not met.
bool zr_parse_stream_id(const char* identifier, ZrStreamAddress* out);
// The identifier (or URL) as it may appear in a log line: everything from the first '?' is dropped,
// since identifiers handed out by the web service may carry access tokens there.
std::string zr_loggable(const std::string& identifierOrUrl);
