#include "CChannelFrame.h"

#include <algorithm>

#include "QLMCTypes.h"
#include "platform/base/byteorder.h"

void QlmBuildFrame(uint8_t type, const uint8_t* data, int32_t n, std::vector<uint8_t>& out) {
  size_t at = out.size();
  out.resize(at + QLM_FRAME_HEAD + (n > 0 ? size_t(n) : 0));
  out[at] = type;
  tv::putLE32(&out[at + 1], uint32_t(n));
  if (n > 0 && data) std::copy(data, data + n, out.begin() + long(at) + QLM_FRAME_HEAD);
}

bool QlmIsVideoType(uint8_t t) { return t == 0x01 || t == 0x02 || t == 0x03 || t == 0x09 || t == 0x16; }

FrameStep QlmNextFrame(const uint8_t* buf, size_t len, const FrameRules& rules, FrameView* out) {
  if (len < QLM_FRAME_HEAD) return FrameStep::kNeedMore;
  uint8_t type = buf[0];
  if (!rules.known || !rules.known(type)) return FrameStep::kDropByte;
  int32_t n = int32_t(tv::getLE32(buf + 1));
  if (n < 0 || n >= QLM_MAX_MSG) return FrameStep::kDropHeader;
  size_t total = size_t(n) + QLM_FRAME_HEAD;
  size_t skip = 0;
  if (rules.oldVideo && QlmIsVideoType(type)) {
    total += 4;  // the group number stands between the header and the frame, not counted in n
    skip = 4;
  }
  // A frame that can never be held whole would stall the reader for good.
  if (total > rules.maxTotal) return FrameStep::kDropHeader;
  if (len < total) return FrameStep::kNeedMore;
  if (out) {
    out->type = type;
    out->n = n;
    out->payload = buf + QLM_FRAME_HEAD + skip;
    out->total = total;
  }
  return FrameStep::kFrame;
}

bool QlmChannelKnownType(uint8_t t) {
  switch (t) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x09:
    case 0x16:
    case 0x04:
    case 0x08:
    case 0x66:
    case 0x05:
    case 0x79:
    case 0x11:
    case 0x41:
    case 0x51:
    case 0x40:
    case 0x42:
    case 0x43:
    case 0x50:
    case 0x52:
    case 0x53:
    case 0x12:
    case 0x22:
    case 0x23:
    case 0x76:
    case 0x32:
    case 0x39:
    case 0x77:
    case 0x80:
    case 0x21:
    case 0x31:
    case 0x64:
    case 0x96:
    case 0x94:
    case 0x98:
    case 0x9E:
    case 0x99:
    case 0xA0:
    case 0x9A:
    case 0xA1:
    case 0x74:
    case 0x7A:
    case 0x7B:
    case 0x9B:
      return true;
    default:
      return false;
  }
}

bool QlmChannelLengthOk(uint8_t t, int32_t n) {
  if (QlmIsVideoType(t)) return n >= 1;
  switch (t) {
    case 0x05:
    case 0x79:
      return n == 8;
    case 0x40:
    case 0x42:
    case 0x43:
    case 0x50:
    case 0x52:
    case 0x53:
    case 0x12:
    case 0x22:
    case 0x23:
    case 0x76:
    case 0x32:
    case 0x39:
    case 0x77:
    case 0x80:
    case 0x74:
    case 0x7A:
    case 0x7B:
      return n == 0;
    case 0x99:
    case 0xA0:
      return n == 4;
    case 0x9A:
      return n == 1;
    case 0xA1:
      return n == 20;
    // Handlers that read fixed fields get at least those fields.
    case 0x21:
    case 0x64:
      return n >= 4;
    case 0x31:
      return n >= 1;
    case 0x94:
      return n >= 48;
    case 0x98:
      return n >= 4;
    case 0x9E:
      return n >= 32;
    default:
      return true;
  }
}

bool QlmParseRecheck(const uint8_t* p, int32_t n, int32_t avail, bool readUserData, RecheckAnswer* out) {
  if (n <= 14 || n >= QLM_MAX_MSG) return false;
  if (avail > n) avail = n;
  if (avail < 15) return false;
  RecheckAnswer a;
  a.result = p[0];
  for (int i = 0; i < 4; ++i) a.parts[i] = int16_t(tv::getLE16(p + 1 + 2 * i));
  std::copy(p + 9, p + 13, a.partnerNo);
  a.partnerMode = p[13];
  a.partner2 = p[14] == 1;
  if (n > 15 && avail >= 17) {
    a.hasFrameTimes = true;
    a.playFrameTime = int8_t(p[15]);
    a.videoFrameTime = int8_t(p[16]);
  }
  if (readUserData && n > 17 && avail >= 25) {
    a.peerProtocol = int32_t(tv::getLE32(p + 17));
    int32_t m = int32_t(tv::getLE32(p + 21));
    if (m > 0 && m <= 128 && 25 + m <= avail) {
      a.userLen = m;
      a.userData = p + 25;
    }
  }
  *out = a;
  return true;
}

std::vector<uint8_t> QlmBuildRecheck(int32_t peerVer, bool byNumber, int32_t nbr, bool reqVideo, uint8_t dropMode,
                                     const uint8_t* userData, int32_t userLen) {
  if (userLen < 0 || !userData) userLen = 0;
  int32_t L = 7;
  if (peerVer > QLMC_VER_MSGLINK) L = 10;
  if (peerVer > QLMC_VER_USERDATA) L = userLen + 18;
  if (L + 5 > 256) return {};
  std::vector<uint8_t> f(256, 0);
  f[0] = QLM_REQ_RECHECK;
  tv::putLE32(&f[1], uint32_t(L));
  if (byNumber) {
    f[5] = 1;
    tv::putLE32(&f[6], uint32_t(nbr));
  }
  f[10] = reqVideo ? 1 : 0;
  f[12] = 1;
  f[14] = dropMode;
  tv::putLE32(&f[15], uint32_t(QLMC_VER_OWN));
  tv::putLE32(&f[19], uint32_t(userLen));
  if (userLen > 0) std::copy(userData, userData + userLen, f.begin() + 23);
  f.resize(size_t(L) + 5);
  return f;
}

std::vector<uint8_t> QlmBuildCheckPass(const char* user, size_t userLen, const char* pass, size_t passLen) {
  if (userLen > 255) userLen = 0;
  if (passLen > 255) passLen = 0;
  std::vector<uint8_t> m(9 + userLen + passLen, 0);
  m[0] = QLM_REQ_CHECKPASS;
  tv::putLE32(&m[1], uint32_t(userLen));
  tv::putLE32(&m[5], uint32_t(passLen));
  if (userLen) std::copy(user, user + userLen, m.begin() + 9);
  if (passLen) std::copy(pass, pass + passLen, m.begin() + 9 + long(userLen));
  return m;
}

bool QlmGroupValid(const char g[4]) {
  int len = 0;
  while (len < 4 && g[len] != 0) ++len;
  if (len == 0) return false;
  for (int i = 0; i < len; ++i) {
    char c = g[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  for (int i = len; i < 4; ++i)
    if (g[i] != 0) return false;
  return true;
}

void QlmBuildHelpConnReq(const STCONNECTPARAM& p, uint8_t out[QLM_HELPCONNREQ_SIZE]) {
  std::fill(out, out + QLM_HELPCONNREQ_SIZE, 0);
  out[0] = 1;
  tv::putLE32(out + 4, uint32_t(p.nLocalChannel));
  tv::putLE32(out + 8, uint32_t(p.nChannel));
  tv::putLE32(out + 36, uint32_t(p.nNbrNo));
  std::copy(p.chGroup, p.chGroup + 3, out + 40);
  std::copy(p.chUser, p.chUser + 255, out + 81);
  std::copy(p.chPassword, p.chPassword + 255, out + 337);
}
