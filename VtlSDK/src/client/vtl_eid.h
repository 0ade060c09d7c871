// Device ids: 12 characters in a base-32 alphabet (type, enterprise code, region code, serial number)
// followed by a check character taken from the MD5 digest of the first eleven.
#pragma once

#include <cstdint>

struct vtl_eid_parts {
  uint16_t type;
  uint16_t enterprise_code;
  uint16_t region_code;
  uint32_t serial_num;
  uint32_t check_code;
};

enum : int {
  VTL_EID_NO_TEXT = 0xF001,
  VTL_EID_BAD_CHECK = 0xF002,
  VTL_EID_BAD_TYPE_VALUE = 0xF004,
  VTL_EID_BAD_TYPE = 0xF005,
  VTL_EID_BAD_LENGTH = 0xF006,
  VTL_EID_BAD_ENTERPRISE = 0xF007,
  VTL_EID_BAD_REGION = 0xF008,
  VTL_EID_BAD_SERIAL = 0xF00A,
};

// The 5-bit value of a character, -1 for characters outside the alphabet.
int vtl_eid_char_value(const char* p);
int vtl_eid_value2(const char* p);
int64_t vtl_eid_value6(const char* p);
int vtl_eid_check_char(const char* text, int len);
int vtl_eid_check(const char* text, int len);
int vtl_eid_parse(vtl_eid_parts* parts, const char* text, int len);
