#include "VtlSDK/src/client/vtl_eid.h"

#include <cstring>

#include "VtlSDK/src/client/vtlc.h"
#include "platform/base/crypto.h"

int vtl_eid_char_value(const char* p) {
  char c = *p;
  if (c == 'I' || c == 'S') return 0;
  if (c >= '1' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'H') return 10 + (c - 'A');
  if (c >= 'J' && c <= 'N') return 18 + (c - 'J');
  if (c >= 'P' && c <= 'R') return 23 + (c - 'P');
  if (c >= 'T' && c <= 'Y') return 26 + (c - 'T');
  return -1;
}

int vtl_eid_value2(const char* p) {
  int a = vtl_eid_char_value(p), b = vtl_eid_char_value(p + 1);
  return a < 0 || b < 0 ? -1 : a * 32 + b;
}

int64_t vtl_eid_value6(const char* p) {
  int64_t v = 0;
  for (int i = 0; i < 6; ++i) {
    int c = vtl_eid_char_value(p + i);
    if (c < 0) return -1;
    v = v * 32 + c;
  }
  return v;
}

int vtl_eid_check_char(const char* text, int len) {
  auto d = tv::md5(text, size_t(len));
  return d[1] & 0x1F;
}

int vtl_eid_parse(vtl_eid_parts* parts, const char* text, int len) {
  if (!text || !parts) return VTL_EID_NO_TEXT;
  int type = len > 0 ? vtl_eid_char_value(text) : -1;
  if (type < 1 || type > 9) return VTL_EID_BAD_TYPE_VALUE;
  if (type != 1) return VTL_EID_BAD_TYPE;
  if (len != 12) return VTL_EID_BAD_LENGTH;
  // Characters outside the alphabet have no value: such an id can never match its check character.
  for (int i = 0; i < 12; ++i)
    if (vtl_eid_char_value(text + i) < 0) return VTL_EID_BAD_CHECK;
  if (vtl_eid_check_char(text, 11) != vtl_eid_char_value(text + 11)) return VTL_EID_BAD_CHECK;
  parts->type = uint16_t(type);
  parts->enterprise_code = uint16_t(vtl_eid_value2(text + 1));
  parts->region_code = uint16_t(vtl_eid_value2(text + 3));
  parts->serial_num = uint32_t(vtl_eid_value6(text + 5));
  parts->check_code = uint32_t(vtl_eid_char_value(text + 11));
  if (parts->enterprise_code < 65 || parts->enterprise_code > 1023) return VTL_EID_BAD_ENTERPRISE;
  if (parts->region_code != 0 && (parts->region_code < 65 || parts->region_code > 1023)) return VTL_EID_BAD_REGION;
  if (parts->serial_num == 0 || parts->serial_num > 1073741823u) return VTL_EID_BAD_SERIAL;
  return 0;
}

int vtl_eid_check(const char* text, int len) {
  vtl_eid_parts p{};
  return vtl_eid_parse(&p, text, len);
}

int vtlc_verify_eid(const char* eid) {
  if (!eid) return -1;
  return vtl_eid_check(eid, int(strlen(eid))) == 0 ? 0 : -1;
}

int vtlc_parse_eid(const char* eid, vtlc_eid_parts* parts) {
  vtl_eid_parts p{};
  if (!parts) return VTL_EID_NO_TEXT;
  int r = vtl_eid_parse(&p, eid, eid ? int(strlen(eid)) : 0);
  if (r != 0) return r;
  parts->enterprise_code = p.enterprise_code;
  parts->region_code = p.region_code;
  parts->serial_num = int(p.serial_num);
  parts->check_code = int(p.check_code);
  return 0;
}
