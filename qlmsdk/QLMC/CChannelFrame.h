// The channel frame [type:1][payload length n: 32-bit little-endian][n bytes] and its message types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum QLM_MSG_TYPE : uint8_t {
  QLM_DATA_IFRAME = 0x01,
  QLM_DATA_FRAME2 = 0x02,
  QLM_DATA_FRAME3 = 0x03,
  QLM_DATA_AUDIO = 0x04,
  QLM_DATA_INFO = 0x05,
  QLM_CMD_FRAMEACK = 0x06,
  QLM_CMD_DATAACK = 0x07,
  QLM_DATA_HEADER = 0x08,
  QLM_DATA_FRAME9 = 0x09,
  QLM_REQ_CHECK = 0x10,
  QLM_RSP_CHECKDATA = 0x11,
  QLM_RSP_CHECKOVER = 0x12,
  QLM_REQ_RECHECK = 0x13,
  QLM_RSP_RECHECK = 0x14,
  QLM_RSP_OLDRECHECK = 0x15,
  QLM_DATA_FRAME16 = 0x16,
  QLM_REQ_DOWNLOAD = 0x20,
  QLM_RSP_DOWNLOADDATA = 0x21,
  QLM_RSP_DOWNLOADEND1 = 0x22,
  QLM_RSP_DOWNLOADEND2 = 0x23,
  QLM_CMD_DOWNLOADSTOP = 0x24,
  QLM_RSP_DOWNLOADSVHEAD = 0x25,
  QLM_RSP_DOWNLOADSVDATA = 0x29,
  QLM_REQ_PLAY = 0x30,
  QLM_RSP_PLAYDATA = 0x31,
  QLM_RSP_PLAYEND1 = 0x32,
  QLM_CMD_PLAYSTOP = 0x36,
  QLM_RSP_PLAYEND2 = 0x39,
  QLM_REQ_TIMEPOINT_PLAY = 0x3A,
  QLM_CMD_TIMEPOINT_PLAYSTOP = 0x3B,
  QLM_REQ_CHAT = 0x40,
  QLM_RSP_CHATDATA = 0x41,
  QLM_RSP_CHATACCEPT = 0x42,
  QLM_CMD_CHATSTOP = 0x43,
  QLM_REQ_TEXT = 0x50,
  QLM_RSP_TEXTDATA = 0x51,
  QLM_RSP_TEXTACCEPT = 0x52,
  QLM_CMD_TEXTSTOP = 0x53,
  QLM_RSP_VALUE = 0x64,
  QLM_DATA_RESTART = 0x66,
  QLM_RSP_REFUSETEXT = 0x67,
  QLM_REQ_CHECKPASS = 0x71,
  QLM_RSP_CHECKPASS = 0x72,
  QLM_RSP_CHECKFAIL = 0x73,
  QLM_RSP_NOSERVICE = 0x74,
  QLM_RSP_DOWNLOADEND3 = 0x76,
  QLM_RSP_PLAYEND3 = 0x77,
  QLM_RSP_BUFFERPARAM = 0x79,
  QLM_RSP_INVALIDTYPE = 0x7A,
  QLM_RSP_OVERLIMIT = 0x7B,
  QLM_CMD_DISCONN = 0x80,
  QLM_RSP_BM = 0x94,
  QLM_REQ_PARTNERTCP = 0x95,
  QLM_CMD_KEEPALIVE = 0x96,
  QLM_RSP_PARTNERLIST = 0x98,
  QLM_RSP_CHUNKREPLY = 0x99,
  QLM_RSP_BUFRESET = 0x9A,
  QLM_REQ_UDPPROBE = 0x9B,
  QLM_REQ_CHUNK = 0x9D,
  QLM_RSP_CHUNKDATA = 0x9E,
  QLM_CMD_PARTNERADDR = 0x9F,
  QLM_RSP_CHUNKMISS = 0xA0,
  QLM_CMD_UDPPROBE = 0xA1,
  QLM_RSP_HELPBUFRATE = 0xA2,
  QLM_REQ_UPFILE = 0xB2,
};

constexpr int QLM_FRAME_HEAD = 5;
// The receive buffer of a link, and the bound of every frame's payload length.
constexpr int QLM_MAX_MSG = 819200;
// A QLUDT link reads only while this much of its receive buffer is free, so a frame must fit in the rest.
constexpr int QLM_UDT_READ_ROOM = 307200;
// Each send builds its frame in a buffer of this size.
constexpr int QLM_SEND_BUF = 30720;
constexpr int QLM_SEND_MAX_PAYLOAD = 30714;

// Appends the frame [type][n][data] to `out`.
void QlmBuildFrame(uint8_t type, const uint8_t* data, int32_t n, std::vector<uint8_t>& out);

// One step of a stream reader over the bytes at the front of its buffer.
enum class FrameStep {
  kNeedMore,    // wait for more bytes
  kDropByte,    // unknown type: drop one byte and resynchronise
  kDropHeader,  // bad length: drop the 5 header bytes and resynchronise
  kFrame,       // a whole frame of `total` bytes is buffered
};

struct FrameView {
  uint8_t type = 0;
  int32_t n = 0;
  const uint8_t* payload = nullptr;
  size_t total = 0;  // bytes the frame occupies in the buffer
};

struct FrameRules {
  bool (*known)(uint8_t type) = nullptr;
  // Largest number of buffered bytes one frame may take; a frame that can never fit is refused.
  size_t maxTotal = QLM_MAX_MSG;
  // Peers older than 20130116 put 4 uncounted stamp bytes before each video frame.
  bool oldVideo = false;
};

FrameStep QlmNextFrame(const uint8_t* buf, size_t len, const FrameRules& rules, FrameView* out);

// The types the channel's own reader knows, and their per-type length rule (false: drop the header).
bool QlmChannelKnownType(uint8_t type);
bool QlmChannelLengthOk(uint8_t type, int32_t n);
bool QlmIsVideoType(uint8_t type);

// The device's version-recheck answer (QLM_RSP_RECHECK payload) as the channel reads it.
struct RecheckAnswer {
  uint8_t result = 0;
  int16_t parts[4] = {0, 0, 0, 0};
  uint8_t partnerNo[4] = {};
  uint8_t partnerMode = 0;  // p13 as received
  bool partner2 = false;
  bool hasFrameTimes = false;
  int8_t playFrameTime = 0;
  int8_t videoFrameTime = 0;
  int32_t peerProtocol = 0;
  int32_t userLen = 0;  // 0 when absent, 0, above 128, or beyond the received bytes
  const uint8_t* userData = nullptr;
};

// Reads a QLM_RSP_RECHECK payload of declared length `n` of which `avail` bytes were received.
// `readUserData` is false on the stream links of the oldest peers. False when the payload is unusable
// (n outside 15..819199, or fewer bytes received than the fixed fields need).
bool QlmParseRecheck(const uint8_t* payload, int32_t n, int32_t avail, bool readUserData, RecheckAnswer* out);

// Builds the version-recheck request for a peer of version `peerVer`; empty when it would exceed 256 bytes.
std::vector<uint8_t> QlmBuildRecheck(int32_t peerVer, bool byNumber, int32_t nbr, bool reqVideo, uint8_t dropMode,
                                     const uint8_t* userData, int32_t userLen);

// Builds the password request [0x71][U][P][user][password] (a length above 255 counts as 0).
std::vector<uint8_t> QlmBuildCheckPass(const char* user, size_t userLen, const char* pass, size_t passLen);

// True when `group` (at most 4 bytes, NUL-padded) holds 1 to 4 ASCII letters and nothing else.
bool QlmGroupValid(const char group[4]);

// The helper connect request (632 bytes) a channel keeps beside its parameters: by number, local channel, device
// channel, number, group, user name and password at their fixed offsets; every other byte zero.
constexpr int QLM_HELPCONNREQ_SIZE = 632;
struct STCONNECTPARAM;
void QlmBuildHelpConnReq(const STCONNECTPARAM& p, uint8_t out[QLM_HELPCONNREQ_SIZE]);
