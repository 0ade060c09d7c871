// A device's answer to the SDK's local probe, written from the message layout: a search request (head
// {1, 7, 1, 1}) is answered with head {1, 7, 1, 2} and the request's device id, the device's transport port
// and its encryption type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testkit/vtlsrv/fake_udp.h"

namespace tk::vtlsrv {

// The answer to `d`, or nothing when `d` is not a search request.
std::vector<std::string> answerProbe(const Datagram& d, uint32_t transPort, uint32_t encryptType);

}  // namespace tk::vtlsrv
