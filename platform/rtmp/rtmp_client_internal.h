// For checks only: a client on an already connected socket (handshake done), so a test can feed it
// raw chunk streams.
#pragma once

#include "platform/rtmp/rtmp_client.h"

rtmp_t rtmp_create_on_socket(const char* url, int fd);
