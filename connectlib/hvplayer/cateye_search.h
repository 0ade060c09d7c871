// Parser of cat-eye LAN search answers (kept apart so the fuzz target and tests reach it).
#pragma once

#include <cstdint>
#include <string>

// Returns 1 or 2 (the answer's form) with the device number and private information, or 0 when the
// datagram is not a valid answer. Numbers must have 6 to 19 characters, information at most 63.
int cateye_parse_answer(const uint8_t* d, int len, std::string* nbrno, std::string* info);
