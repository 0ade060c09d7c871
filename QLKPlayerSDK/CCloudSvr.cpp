/*
 * Connects the player's adapter layer to the classic QLMC client library: the CCloudSvr methods
 * turn adapter calls into QLK_ calls, and the callbacks registered by init turn library events
 * into DevAdapter_ calls under the same id. create stores a device record and hands out its id,
 * start connects from a copy of that record, end disconnects and destory forgets it. A stream or
 * play header has to arrive before video, since it stores the per-id OInfo that decides how frame
 * tags are stripped. Both maps are shared between API calls and callbacks under their own mutex,
 * and neither mutex is held during a QLK_ call or a DevAdapter_On delivery.
 */
#include "QLKPlayerSDK/CCloudSvr.h"

#include <json/json.h>

#include <cstring>
#include <optional>

#include "QLKPlayerSDK/adapters.h"
#include "QLKPlayerSDK/utils/hvlog.h"
#include "QLKPlayerSDK/utils/putils.h"
#include "platform/foundation/safe_json.h"
#include "qlmsdk/QLMC/QlClient.h"

namespace {
std::mutex g_devMutex;
std::map<int, CCloudSvr::DevRecord> g_devs;
int32_t g_lastId = 0;                // guarded by g_devMutex
std::string g_apHost = "10.10.0.1";  // guarded by g_devMutex
int g_apPort = 9101;                 // guarded by g_devMutex
// Guards g_info only. No path holds this mutex and g_devMutex together, so there is no lock order
// to keep; a change that nests them would have to set one.
std::mutex g_infoMutex;
std::map<int, CCloudSvr::OInfo> g_info;

// Little-endian reads put together from single bytes, so the packet offsets used below need no
// alignment.
uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Each byte is widened to uint32_t before its shift; a byte of 0x80 or more shifted by 24 as an
// int would not fit.
uint32_t u32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Lets callbacks drop events for ids that were never created or are already destroyed. The lock
// ends with the call, so the answer describes that moment only.
bool hasDev(int id) {
  std::lock_guard<std::mutex> lk(g_devMutex);
  return g_devs.count(id) != 0;
}
// Returns a copy, so callers use it without the lock while a new header may replace the entry. It
// is empty until the first header for the id has been parsed.
std::optional<CCloudSvr::OInfo> oinfo(int id) {
  std::lock_guard<std::mutex> lk(g_infoMutex);
  auto it = g_info.find(id);
  if (it == g_info.end()) return std::nullopt;
  return it->second;
}
void setOInfo(int id, const CCloudSvr::OInfo& o) {
  std::lock_guard<std::mutex> lk(g_infoMutex);
  g_info[id] = o;
}

// Writes the value on one line, since an empty indentation removes line breaks and padding, and
// ends it with a newline.
std::string fastJson(const Json::Value& v) {
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  return Json::writeString(b, v) + "\n";
}

HVAVInfo streamDefaults() {
  HVAVInfo av{};
  return av;  // record defaults: codecs -1, start code and reserved all bits set, the rest 0
}

void frameText(HV_CALLBACK_TYPE type, int id, int param, const std::string& text, int len) {
  DevAdapter_OnFrameText(type, id, param, reinterpret_cast<const uint8_t*>(text.c_str()), len);
}

// The 96 byte minimum also covers the fixed offsets, up to 69, that both header parsers read once
// this returns true.
bool hasVuz(const uint8_t* d, int size) { return size >= 96 && d[34] == 'V' && d[35] == 'U' && d[36] == 'Z'; }

// --- library callbacks (the types of qlmsdk/QLMC/QlClient.h)
// --------------------------------------------------------------------------------

void ConnectChange(int id, unsigned char status, char* data, int, int dataLen, char*) {
  // Each status change of a known device is delivered twice: first as connection info, then as an
  // empty frame on the stream path. The message pointer is passed on without a copy.
  if (!hasDev(id)) return;
  HVConnectInfo ci{};
  ci.id = id;
  ci.status = status;
  ci.libKind = HV_LIB_CLASSIC;
  ci.pMsg = data;
  ci.nMsgLen = dataLen;
  DevAdapter_OnConnect(id, &ci);
  HVFrame empty{};
  DevAdapter_OnStream(id, &empty);
}

// Strips the "QLS" prefix of a video frame. False when the frame is to be dropped.
bool stripVideoPrefix(const CCloudSvr::OInfo& o, const uint8_t*& data, int& size, bool playback, int* kindOut) {
  // Untagged frames, and those too short to hold the 8 byte prefix plus one byte of data, pass
  // unchanged and leave kindOut untouched.
  if (size < 9 || !has_qls_tag(data)) return true;
  // The word after the tag holds the kind in its low 4 bits and the payload length in the next 20.
  // 0x00012341 means kind 1 and 0x1234 = 4660 bytes.
  uint32_t word = u32(data + 4);
  int kind = word & 0xF;
  int payload = int((word >> 4) & 0xFFFFF);
  if (kindOut) *kindOut = kind;
  if (o.videoCodec != 0) {
    // The top byte of the start code names the device family. parsePlayHeader stores a start code
    // of -1, which gives family 0xFF, so after a play header is_vuz alone decides between the two
    // branches below.
    int family = int((uint32_t(o.startCode) >> 24) & 0xFF);
    if (playback && !o.is_vuz && family != 0x07 && family != 0x11) {
      if (payload > size - 8) return false;  // a length beyond the frame is not trusted
      size = payload;
    } else {
      // Here the stated length is ignored and all that follows the prefix is kept. For a 1008 byte
      // frame that states 900, this branch yields 1000 bytes and the one above 900.
      size -= 8;
    }
  } else {
    // With videoCodec 0 just kinds 0 and 1 count as video, and the frame is cut to its stated
    // length. Other kinds, or a length beyond the data, drop the frame.
    if (kind != 0 && kind != 1) return false;
    if (payload > size - 8) return false;
    size = payload;
  }
  data += 8;
  return true;
}

// Audio frames may carry the tag too; it is skipped whatever it says.
void stripAudioPrefix(HVFrame* f) {
  if (f->nSize >= 9 && has_qls_tag(f->pBuf)) {
    f->pBuf += 8;
    f->nSize -= 8;
  }
}

void NormalData(int id, unsigned char type, unsigned char* data, int size, int, int) {
  // A null pointer is accepted only together with size 0; the cases below check the size before
  // they read from data.
  if (!hasDev(id) || size < 0 || (size > 0 && !data)) return;
  HVFrame f{};
  f.nSize = size;
  f.pBuf = const_cast<uint8_t*>(data);
  switch (type) {
    case 1:
    case 2:
    case 3: {
      auto o = oinfo(id);
      // Without a stored header the tag rules are unknown, so video that comes before the first
      // header is dropped.
      if (!o) return;
      // Types 2 and 3 are both delivered as HV_FRAME_P2 here, while PlayData keeps them apart.
      f.nType = type == 1 ? HV_FRAME_I : HV_FRAME_P2;
      const uint8_t* d = data;
      int s = size;
      if (!stripVideoPrefix(*o, d, s, false, nullptr)) return;
      f.pBuf = const_cast<uint8_t*>(d);
      f.nSize = s;
      break;
    }
    case 4:
      f.nType = HV_FRAME_AUDIO;
      stripAudioPrefix(&f);
      break;
    case 8: {
      if (size < 1) return;
      if (data[0] != 0) {
        HV_INFO("adapterID:%d other O frame", id);
        return;
      }
      HVAVInfo av = streamDefaults();
      CCloudSvr::OInfo o;
      if (!classic::parseStreamHeader(data, size, &av, &o)) return;
      // Stored before the header is delivered, so the strip rules are in place by the time the
      // adapter learns of the stream.
      setOInfo(id, o);
      HV_INFO("adapterID:%d devType:%d devStartCode:0x%08X audioSampleRate:%d supportVIFrame:%d", id, av.nDeviceType,
              av.nStartCode, av.nAudioSampleRate, av.isSupportVIFrame);
      HVFrame h{};
      h.nType = HV_FRAME_HEADER;
      h.nSize = sizeof(HVAVInfo);
      // The header frame points at the local av, which lives only until this callback returns.
      h.pBuf = reinterpret_cast<uint8_t*>(&av);
      DevAdapter_OnStream(id, &h);
      return;
    }
    // This type is forwarded with any tag still in place and needs no stored header; PlayData
    // strips the tag from the same type.
    case 22:
      f.nType = HV_FRAME_VI;
      break;
    default:
      return;
  }
  DevAdapter_OnStream(id, &f);
}

void CheckResult(int id, unsigned char* buffer, int size) {
  const char* text = reinterpret_cast<const char*>(buffer);
  if (!hasDev(id)) return;
  if (!text) {
    DevAdapter_OnFrameText(HV_CB_CHECK_RESULT, id, 0, nullptr, size);
    return;
  }
  // The text may come without a terminator, so its length is bounded by the received size; a size
  // of 0 or less gives an empty text.
  size_t n = size > 0 ? strnlen(text, size_t(size)) : 0;
  // Text that does not parse becomes a null value and is still delivered, as a plain
  // HV_CB_CHECK_RESULT. The JSON only selects the callback type; the original bytes are what is
  // passed on.
  const Json::Value v = safe::parse(std::string_view(text, n)).value_or(Json::Value());
  HV_CALLBACK_TYPE t = HV_CB_CHECK_RESULT;
  if (safe::objectForKey(v, "method").isString() && safe::text(v, "method") == "remoteRecordDate")
    t = HV_CB_CHECK_RESULT_DATE;
  DevAdapter_OnFrameText(t, id, 0, reinterpret_cast<const uint8_t*>(text), size);
}

void ChatData(int id, unsigned char chatType, unsigned char* data, int size) {
  // The gate here is the stored header, not the device record: chat data is dropped until a header
  // for the id has been parsed.
  auto o = oinfo(id);
  if (!o) return;
  if (chatType == 65) {
    HVFrame f{};
    f.nType = HV_FRAME_AUDIO;
    f.nSource = 1;
    f.pBuf = const_cast<uint8_t*>(data);
    f.nSize = size;
    // With audio codec 3 a 76 byte packet is a 16 byte head followed by 60 bytes of audio, and
    // just the audio is passed on. Packets of other sizes go through whole.
    if (o->audioCodec == 3 && size == 76) {
      f.pBuf += 16;
      f.nSize = 60;
    }
    DevAdapter_OnStream(id, &f);
    return;
  }
  DevAdapter_OnFrameText(HV_CB_CHAT, id, chatType, data, size);
}

void TextData(int id, unsigned char dataType, unsigned char* data, int size) {
  if (!hasDev(id)) {
    HV_ERROR("no adapterID:%d's map!", id);
    return;
  }
  // Only type 81 is decoded as a text packet; any other type yields a JSON object that holds just
  // flag 0.
  std::string text = dataType == 81 ? classic::textPacketJson(data, size) : fastJson([] {
    Json::Value v;
    v["flag"] = 0;
    return v;
  }());
  frameText(HV_CB_TEXT, id, dataType, text, size);
}

void Download(int id, unsigned char msgType, unsigned char* data, int size, int fileLength) {
  uint8_t* d = const_cast<uint8_t*>(data);
  if (size < 0 || (size > 0 && !data)) return;
  bool progress = true;
  switch (msgType) {
    // The fixed record layout is read up to byte 63, well inside the 96 bytes required. The result
    // goes out as an HVAVInfo, which is valid only during the call, and no progress text follows.
    case 0x25: {
      if (size < 96) {
        HV_ERROR("adapterID:%d short file head:%d", id, size);
        return;
      }
      HVAVInfo av{};
      av.nDeviceType = 0;
      av.eVencType = u16(data + 38);
      av.nWidth = u16(data + 44);
      av.nHeight = u16(data + 46);
      uint16_t den = u16(data + 50);
      // The division is done on integers, so 30000 / 1001 gives 29. A zero denominator gives rate
      // 0.
      av.fFrameRate = den ? float(u16(data + 48) / den) : 0.f;
      av.eAencType = classic::usefulAudioType(u16(data + 52));
      av.nAudioSampleRate = u16(data + 54);
      av.nAudioChannels = u16(data + 56);
      av.nAudioBits = u16(data + 58);
      av.nRecordTotalFrames = int32_t(u32(data + 60));
      av.nAudioType = -1;
      DevAdapter_OnDownload(id, HV_DL_HEAD, 1, reinterpret_cast<uint8_t*>(&av), sizeof av, fileLength);
      return;
    }
    case 0x29:
      // Data of this type has to start with the tag and a space; anything else is reported as an
      // error text. Both ways return before the progress text.
      if (size >= 4 && memcmp(data, "QLS\x20", 4) == 0) {
        DevAdapter_OnDownload(id, HV_DL_DATA, 1, d, size, fileLength);
      } else {
        frameText(HV_CB_DOWNLOAD, id, 0x29, "{\"err\":true}", size);
      }
      return;
    case 0x21:
      // Bytes 36 to 39 must add up to more than 7: 1, 1, 2, 3 is refused and 2, 1, 2, 3 is
      // accepted. The size test comes first because it makes those four bytes readable. Either way
      // the progress text below follows.
      if (size >= 40 && int(data[36]) + data[37] + data[38] + data[39] > 7)
        DevAdapter_OnDownload(id, HV_DL_DATA, 0, d, size, fileLength);
      else
        frameText(HV_CB_DOWNLOAD, id, 0x21, "{\"err\":true}", size);
      break;
    case 0x22:  // the file sent whole
      DevAdapter_OnDownload(id, HV_DL_END, -1, d, size, fileLength);
      break;
    case 0x23:  // failed, stopped or refused by the device: what came is not the file, and is not kept
    case 0x24:
    case 0x76:
      DevAdapter_OnDownload(id, HV_DL_FAILED, -1, d, size, fileLength);
      break;
    default:
      break;
  }
  if (progress) {
    // Reached by types 0x21 to 0x24, 0x76 and unknown ones, so for those the adapter gets this
    // progress text after any data or end event.
    Json::Value v;
    v["size"] = size;
    v["length"] = fileLength;
    frameText(HV_CB_DOWNLOAD, id, msgType, fastJson(v), size);
  }
}

void PlayData(int id, unsigned char dataType, unsigned char* data, int size, int, int, int count, uint64_t time,
              int seq) {
  if (!hasDev(id) || size < 0 || (size > 0 && !data)) return;
  Json::Value j;
  j["count"] = count;
  j["time"] = int32_t(uint32_t(uint64_t(time)));
  j["FrameSeq"] = seq;
  std::string progress = fastJson(j);
  HVFrame f{};
  f.bPlayBack = 1;
  // An empty packet is a state message, not a frame: codes 0x32, 0x39 and 0x77 are 50, 57 and 119
  // in decimal, as in the constant names. Other empty packets are ignored, so everything below has
  // at least one byte.
  if (size == 0) {
    int playType = dataType == 0x32   ? HV_PLAY_STATE_50
                   : dataType == 0x39 ? HV_PLAY_STATE_57
                   : dataType == 0x77 ? HV_PLAY_STATE_119
                                      : 0;
    if (playType) DevAdapter_OnPlay(id, playType, &f, progress.c_str());
    return;
  }
  f.pBuf = const_cast<uint8_t*>(data);
  f.nSize = size;
  switch (dataType) {
    case 1:
    case 2:
    case 3:
    case 22: {
      auto o = oinfo(id);
      if (!o) return;
      f.nType = dataType == 1 ? HV_FRAME_I : dataType == 2 ? HV_FRAME_P : dataType == 3 ? HV_FRAME_P2 : HV_FRAME_VI;
      const uint8_t* d = data;
      int s = size;
      int kind = -1;
      // Has to be tested on the original data, since stripping moves d past the tag. When it is
      // true and videoCodec is 0, a frame that survives stripping has kind 0 or 1, and that kind
      // overrides the data type, even for type 22.
      bool prefixed = size >= 9 && has_qls_tag(data);
      if (!stripVideoPrefix(*o, d, s, true, &kind)) return;
      // In an old stream the tag's kind decides: 1 a key frame, 0 an inter-coded frame (as data type 3).
      if (prefixed && o->videoCodec == 0) f.nType = kind == 1 ? HV_FRAME_I : HV_FRAME_P2;
      f.pBuf = const_cast<uint8_t*>(d);
      f.nSize = s;
      break;
    }
    case 4:
      f.nType = HV_FRAME_AUDIO;
      stripAudioPrefix(&f);
      break;
    case 8: {
      HVAVInfo av = streamDefaults();
      CCloudSvr::OInfo o;
      // This parser has no failure result: a header too short for any layout still yields the
      // defaults, which are stored and delivered.
      classic::parsePlayHeader(data, size, &av, &o);
      setOInfo(id, o);
      f.nType = HV_FRAME_HEADER;
      f.pBuf = reinterpret_cast<uint8_t*>(&av);
      f.nSize = sizeof av;
      DevAdapter_OnPlay(id, HV_PLAY_FRAME, &f, progress.c_str());
      return;
    }
    default:
      return;
  }
  DevAdapter_OnPlay(id, HV_PLAY_FRAME, &f, progress.c_str());
}

std::string cstr(const char* s) { return s ? std::string(s) : std::string(); }
}  // namespace

namespace classic {
// Maps the wire values 1 to 4 onto 0 to 3, so 4 becomes 3; all others become -1.
int usefulAudioType(int t) { return t >= 1 && t <= 4 ? t - 1 : -1; }

bool parseStreamHeader(const uint8_t* d, int size, HVAVInfo* av, CCloudSvr::OInfo* info) {
  // The fixed part ends with the word at bytes 26 to 29. A shorter header is refused before av or
  // info is touched.
  if (size < 30) return false;
  av->fFrameRate = 25;
  av->nAudioSampleRate = 8000;
  av->nAudioChannels = 1;
  uint32_t start = u32(d + 2);
  av->nStartCode = start;
  av->nWidth = int32_t(u32(d + 6));
  av->nHeight = int32_t(u32(d + 10));
  av->nReserved = u32(d + 26);
  // The low three bytes must read QLS in memory order and the top byte is the family: bytes 51 4C
  // 53 0A load as 0x0A534C51, family 0x0A. Family 0x05 is also accepted with 0x3A as its first
  // byte. Without a match fam is -1 and the default row applies.
  bool qls = (start & 0xFFFFFF) == 0x534C51 || ((start >> 24) == 0x05 && (start & 0xFFFFFF) == 0x534C3A);
  int fam = qls ? int(start >> 24) : -1;
  struct Row {
    int dev, aenc, atype, bits, is05;
  };
  // The row gives the values a plain header does not carry. Unknown families keep this one, and an
  // extended header overrides the audio fields and is05 further down.
  Row row{0, 3, -1, 8, 1};
  switch (fam) {
    case 0x04:
    case 0x09:
      row = {0, 3, -1, 8, 0};
      break;
    case 0x05:
      row = {1, -1, -1, 8, 1};
      break;
    case 0x06:
      row = {2, 3, -1, 8, 1};
      break;
    case 0x07:
      row = {3, 3, -1, 16, 1};
      break;
    case 0x0A:
      row = {0, 3, 0, 16, 1};
      break;
    case 0x10:
    case 0x11:
      row = {4, 1, 1, 16, 1};
      break;
    case 0x20:
      row = {5, 1, 1, 16, 1};
      // This family's start code is replaced by the word at offset 26. info receives the replaced
      // value too, so stripVideoPrefix takes its family from there.
      av->nStartCode = av->nReserved;
      break;
    default:
      break;
  }
  av->nDeviceType = row.dev;
  av->eAencType = row.aenc;
  av->nAudioType = row.atype;
  av->nAudioBits = row.bits;
  av->is05 = uint8_t(row.is05);
  int vcodec = 1;
  // The extended header states codec, rate and audio itself, so these replace the row's values,
  // and is05 becomes 1 even for families 0x04 and 0x09. The device type still comes from the row.
  if (hasVuz(d, size)) {
    vcodec = u16(d + 40);
    uint16_t num = u16(d + 50), den = u16(d + 52);
    // A zero denominator keeps the rate of 25 set at the top.
    if (den) av->fFrameRate = float(num / den);
    av->eAencType = av->nAudioType = usefulAudioType(u16(d + 54));
    av->nAudioSampleRate = u16(d + 56);
    av->nAudioChannels = u16(d + 58);
    av->nAudioBits = u16(d + 60);
    av->isSupportVIFrame = d[69] ? 1 : 0;
    av->is05 = 1;
    av->is_vuz = 1;
  } else if (fam == 0x0A && size >= 40) {
    // The rate is stored times 10000 and cut to whole frames: 250000 gives 25.
    av->fFrameRate = float(int32_t(u32(d + 36)) / 10000);
    av->is_vuz = 1;
  }
  // With is05 at 0 the codec is forced to 0, which makes stripVideoPrefix and PlayData apply the
  // rules for old streams.
  av->eVencType = av->is05 ? vcodec : 0;
  av->fFrameRate = float(int(av->fFrameRate));
  info->startCode = int32_t(av->nStartCode);
  info->audioCodec = av->eAencType;
  info->is_vuz = av->is_vuz;
  info->videoCodec = av->eVencType;
  return true;
}

// Sets defaults first, then tries three layouts from the most specific to the least: the extended
// header, the QLS tagged one, and bare numbers. The order matters because the last one accepts any
// bytes.
void parsePlayHeader(const uint8_t* d, int size, HVAVInfo* av, CCloudSvr::OInfo* info) {
  av->fFrameRate = 25;
  av->nAudioSampleRate = 8000;
  av->nAudioChannels = 1;
  av->nAudioBits = 8;
  av->eAencType = 3;
  av->nAudioType = -1;
  av->nDeviceType = 0;
  av->is05 = 1;
  av->nStartCode = 0xFFFFFFFFu;
  av->nReserved = 0xFFFFFFFFu;
  if (hasVuz(d, size)) {
    av->nWidth = int32_t(u32(d + 6));
    av->nHeight = int32_t(u32(d + 10));
    av->eVencType = u16(d + 40);
    uint16_t num = u16(d + 50), den = u16(d + 52);
    if (den) av->fFrameRate = float(num / den);
    av->eAencType = av->nAudioType = usefulAudioType(u16(d + 54));
    av->nAudioSampleRate = u16(d + 56);
    av->nAudioChannels = u16(d + 58);
    av->nAudioBits = u16(d + 60);
    av->nRecordTotalFrames = int32_t(u32(d + 62));
    av->isSupportVIFrame = d[69] ? 1 : 0;
    av->is_vuz = 1;
  } else if (size >= 12 && has_qls_tag(d)) {
    av->nWidth = int32_t(u32(d + 4));
    av->nHeight = int32_t(u32(d + 8));
    // A tagged play header means an old stream, so later frames are judged by the kind in their
    // tag. This layout's frame total is not read and is reported as -1.
    av->eVencType = 0;
    av->nRecordTotalFrames = -1;
  } else {
    // Each field is read only if the header reaches that far. Below 8 bytes the width and height
    // stay as the caller set them, and below 12 the frame total is 0.
    if (size >= 8) {
      av->nWidth = int32_t(u32(d));
      av->nHeight = int32_t(u32(d + 4));
    }
    av->nRecordTotalFrames = size >= 12 ? int32_t(u32(d + 8)) : 0;
    av->eVencType = 1;
  }
  info->startCode = -1;
  info->audioCodec = av->eAencType;
  info->is_vuz = av->is_vuz;
  info->videoCodec = av->eVencType;
}

namespace {
// The first n bytes of the data text, never past the packet.
std::string copyN(const std::vector<char>& area, int textEnd, int off, long n) {
  // Offsets inside the 20 byte packet head are refused. With a packet of 50 bytes, an offset of 20
  // and n = 100, the copy is limited to 30 bytes.
  if (off < 20 || off > textEnd || n <= 0) return {};
  long avail = textEnd - off;
  if (n > avail) n = avail;
  std::string s(area.data() + off, size_t(n));
  return std::string(s.c_str());  // stops at an inner NUL, as a C text does
}
// Reads up to the first NUL or the end of the packet, whichever comes first. Unlike copyN it
// accepts offsets inside the head, because some packet types start their text at byte 4.
std::string textAt(const std::vector<char>& area, int textEnd, int off) {
  if (off < 0 || off >= textEnd) return {};
  return std::string(area.data() + off, strnlen(area.data() + off, size_t(textEnd - off)));
}
// Converts only text that guess_text_kind reports as 3. The result is copied into the returned
// string before g is destroyed, and a failed conversion gives an empty string.
std::string utf8IfGbk(const std::string& s) {
  if (guess_text_kind(s.c_str()) != 3) return s;
  GBK g(s.c_str());
  const char* r = g.toUTF8();
  return r ? r : "";
}
}  // namespace

// Turns one text packet into JSON: the head fields are always included, then the packet type, and
// for type 6 also the count and extend fields, choose the flag and any message, list or result.
// Lengths and counts in the packet come from the device, so each is checked against the received
// size before use.
std::string textPacketJson(const uint8_t* data, int size) {
  constexpr int kArea = 153604;
  int n = size < 0 ? 0 : size > kArea ? kArea : size;
  // The zeroed area lets the head of a packet shorter than 20 bytes be read as zeros. The extra
  // byte keeps a terminator behind a packet that fills the area; longer packets are cut.
  std::vector<char> area(kArea + 1, 0);
  if (n && data) memcpy(area.data(), data, size_t(n));
  auto* a = reinterpret_cast<const uint8_t*>(area.data());
  // From the low end the first word holds 5 bits of type, 8 of count, 8 of id and 11 of length:
  // 0x0C802046 is type 6, count 2, id 1, length 100.
  uint32_t w = u32(a);
  int ptype = int(w & 0x1F), pcount = int((w >> 5) & 0xFF), pid = int((w >> 13) & 0xFF), plen = int(w >> 21);
  int32_t et = int32_t(u32(a + 4)), e1 = int32_t(u32(a + 8)), e2 = int32_t(u32(a + 12)), e3 = int32_t(u32(a + 16));
  Json::Value j;
  j["packet_type"] = ptype;
  j["packet_count"] = pcount;
  j["packet_id"] = pid;
  j["packet_length"] = plen;
  j["extend_type"] = et;
  j["extend_arg1"] = e1;
  j["extend_arg2"] = e2;
  j["extend_arg3"] = e3;
  const int end = n;  // nothing is read past the received packet
  const std::string dataText = textAt(area, end, 20);
  const bool gbk = guess_text_kind(dataText.c_str()) == 3;
  auto msg = [&](const std::string& s) { j["msg"] = s; };
  // Shared fallback that looks only at extend_type. Type 6 packets use it for the extend types
  // their own branch does not handle.
  auto defaultRow = [&] {
    if (et == 1) {
      msg(copyN(area, end, 20, e1));
      j["flag"] = 7;
    } else if (et == 3) {
      Json::Value list(Json::arrayValue);
      // Stops at the announced count or at the last whole 64 byte record: a 200 byte packet holds
      // two, since a third would end at 212.
      for (long i = 0; i < e1 && 20 + (i + 1) * 64 <= end; ++i) {
        const char* e = area.data() + 20 + i * 64;
        std::string name(e, strnlen(e, 32));
        // A name that fills all 32 bytes or is of kind 0 is logged in hex. Only kind 0 is left out
        // of the list, so a full-length name is still reported.
        if (name.size() == 32 || guess_text_kind(name.c_str()) == 0) {
          char* hx = hex_dump(reinterpret_cast<const uint8_t*>(e), 0, 32);
          HV_INFO("wifi name %s", hx);
          delete[] hx;
          if (guess_text_kind(name.c_str()) == 0) continue;
        }
        Json::Value o;
        o["name"] = utf8IfGbk(name);
        o["pwd"] = std::string(e + 32, strnlen(e + 32, 16));
        o["quality"] = int32_t(u32(reinterpret_cast<const uint8_t*>(e) + 48));
        o["keystat"] = int32_t(u32(reinterpret_cast<const uint8_t*>(e) + 52));
        o["auth"] = int(uint8_t(e[56]));
        o["enc"] = int(uint8_t(e[57]));
        list.append(o);
      }
      j["wifi"] = list;
      j["flag"] = 2;
    } else if (et == 39) {
      msg(copyN(area, end, 20, e3));
      j["flag"] = 0;
    } else {
      j["flag"] = 0;
    }
  };
  // Counts skip from the end of the 20 byte head. The range is checked before the sum is narrowed
  // to int; for packets shorter than the head every skip is refused.
  auto after = [&](long skip, long len) {
    if (skip < 0 || skip > end - 20) return std::string();
    return copyN(area, end, int(20 + skip), len);
  };
  switch (ptype) {
    case 2:
      msg(textAt(area, end, 4));
      j["flag"] = 80;
      break;
    case 5: {
      // The text offset comes from the packet and is relative to byte 4, so extend_type 16 points
      // at byte 20. Offsets outside the packet give an empty message.
      long off = 4L + et;
      msg(off >= 0 && off < end ? textAt(area, end, int(off)) : std::string());
      j["flag"] = pid == 2 ? 3 : pid == 5 ? 1 : 0;
      break;
    }
    case 6:
      // For this packet type the count field acts as a command number, and extend_type then
      // selects the reply within it.
      switch (pcount) {
        case 2:
          // For extend_type 10 the first argument is a result code: -1 gives flag 6, 0 gives 5 and
          // anything else 4.
          if (et == 8) {
            msg(after(e1, e2));
            j["flag"] = 8;
          } else if (et == 11) {
            j["result"] = e1;
            j["flag"] = 11;
          } else if (et == 10)
            j["flag"] = e1 == -1 ? 6 : e1 != 0 ? 4 : 5;
          else
            defaultRow();
          break;
        case 3:
          if (et == 8) {
            msg(copyN(area, end, 20, e1));
            j["flag"] = 8;
          } else if (et == 7)
            j["flag"] = 100;
          else if (et == 1) {
            msg(copyN(area, end, 20, e1));
            j["flag"] = 7;
          } else
            j["flag"] = et;
          break;
        case 4:
          // The key is present only when the text was recognised as GBK.
          if (gbk) j["extend_msg"] = utf8IfGbk(dataText);
          j["flag"] = 20;
          break;
        case 6:
          if (et == 2)
            j["flag"] = 18;
          else if (et == 3) {
            msg(after(e1, e2));
            j["flag"] = 17;
          } else
            defaultRow();
          break;
        case 8:
          msg(copyN(area, end, 20, e2));
          j["flag"] = 8;
          break;
        case 23:
          if (et == 1) {
            // GBK text is converted whole, up to its NUL; other text is cut at the length in
            // extend_arg2.
            msg(gbk ? utf8IfGbk(dataText) : copyN(area, end, 20, e2));
            j["flag"] = 1;
          } else
            j["flag"] = et;
          break;
        case 24:
          if (et == 1) {
            Json::Value list(Json::arrayValue);
            // Records are 76 bytes: start and end time, a type byte, then a name of up to 64 bytes
            // from offset 9, which ends at 73. Incomplete records at the end are not read.
            for (long i = 0; i < e1 && 20 + (i + 1) * 76 <= end; ++i) {
              const uint8_t* e = a + 20 + i * 76;
              std::string name(reinterpret_cast<const char*>(e + 9), strnlen(reinterpret_cast<const char*>(e + 9), 64));
              // Entries whose name is of kind 0 are logged and skipped, so the list can be shorter
              // than the announced count.
              if (guess_text_kind(name.c_str()) == 0) {
                char* hx = hex_dump(e + 9, 0, 64);
                HV_INFO("record name %s", hx);
                delete[] hx;
                continue;
              }
              Json::Value o;
              o["name"] = utf8IfGbk(name);
              o["starttime"] = u32(e);
              o["endingtime"] = u32(e + 4);
              o["videoType"] = int(e[8]);
              list.append(o);
            }
            j["remotevideo"] = list;
            j["flag"] = 1;
          } else {
            j["flag"] = et;
          }
          break;
        case 48:
        case 49:
        case 50:
          if (et == 1) {
            msg(copyN(area, end, 20, e1));
            j["flag"] = pcount;
          } else
            j["flag"] = 0;
          break;
        default:
          msg(copyN(area, end, 20, e2));
          j["flag"] = 0;
          break;
      }
      break;
    case 12:
      j["flag"] = 85;
      break;
    case 16:
    case 17:
    case 18:
    case 19: {
      std::string raw = textAt(area, end, 4);
      if (et == 1) {
        msg(guess_text_kind(raw.c_str()) == 3 ? utf8IfGbk(raw) : raw);
        j["flag"] = 86;
      } else {
        msg(raw);
        j["flag"] = ptype;
      }
      break;
    }
    default:
      defaultRow();
      break;
  }
  return fastJson(j);
}
}  // namespace classic

int CCloudSvr::init(int localPort, const char* sdkDir, int reserved, int oemId, int) {
  // The reserved argument is a number here, never a text the library could read: it is passed as none.
  (void)reserved;
  int ok = QLK_InitSDK(localPort, sdkDir, nullptr, oemId);
  if (ok == 1) {
    HV_INFO("QLK_InitSDK success.");
  } else {
    HV_INFO("QLK_InitSDK failed.");
  }
  // Registered whatever QLK_InitSDK returned; the return value reports that result alone.
  QLK_RegisterCallBack(ConnectChange, NormalData, CheckResult, ChatData, TextData, Download, PlayData);
  return ok == 1 ? 0 : -1;
}

// Copies every text out of dev, so the record does not depend on the caller's memory later. dev
// must not be null.
int CCloudSvr::create(const HVDevInfo* dev) {
  const auto& c = dev->CLASSIC;
  DevRecord r;
  r.isWithoutIp = c.isWithoutIp;
  r.nRemoteChannel = c.nRemoteChannel;
  // Remembers a null address apart from an empty one, because start passes null on to the library.
  r.hasIp = c.ip != nullptr;
  r.ip = cstr(c.ip);
  r.port = c.port;
  r.user = cstr(c.user);
  r.password = cstr(c.password);
  r.nNbrNumber = c.nNbrNumber;
  r.group = cstr(c.group).substr(0, 4);
  r.isLocalDetect = c.isLocalDetect;
  r.turnType = c.turnType;
  r.connectType = c.connectType;
  r.isAp = c.isAp;
  r.netLibType = c.netLibType;
  r.isPlayDirectly = c.isPlayDirectly;
  r.isSupportVIFrame = c.isSupportVIFrame;
  // Held from the duplicate search to the insertion, so two simultaneous calls can neither both
  // add the same device nor get the same id.
  std::lock_guard<std::mutex> lk(g_devMutex);
  for (auto& [id, e] : g_devs) {
    if (e.nRemoteChannel != r.nRemoteChannel) continue;
    // On the same channel, a device without a number (-1) is matched by address and port, any
    // other by its number. The same address on another channel is a new device.
    if (r.nNbrNumber == -1 ? (e.ip == r.ip && e.port == r.port) : (e.nNbrNumber == r.nNbrNumber)) return -2;
  }
  // The lambda reads g_devs directly because the lock is already held; calling hasDev here would
  // lock the same mutex twice.
  int id = DevAdapter_NextFreeId(&g_lastId, HV_CLASSIC_IDS, [](int32_t id) { return g_devs.count(id) != 0; });
  if (id < 0) return -1;
  g_devs[id] = r;
  HV_INFO("adapterID:%d", id);
  return id;
}

// Takes effect at the next start, which copies both values under the same lock.
void CCloudSvr::setAccessPoint(const std::string& host, int port) {
  std::lock_guard<std::mutex> lk(g_devMutex);
  g_apHost = host;
  g_apPort = port;
}

int CCloudSvr::start(int id) {
  DevRecord r;
  std::string apHost;
  int apPort = 0;
  {
    // Everything needed is copied here so the library is called without the lock; callbacks such
    // as ConnectChange take this mutex through hasDev.
    std::lock_guard<std::mutex> lk(g_devMutex);
    apHost = g_apHost;
    apPort = g_apPort;
    auto it = g_devs.find(id);
    if (it == g_devs.end()) {
      HV_INFO("no adapterID:%d's map, maybe not create.", id);
      return -1;
    }
    r = it->second;
  }
  // This call takes no device id, so the data is set just before the connect it is meant for.
  uint8_t user[64] = {};
  user[0] = 1;
  user[1] = r.isSupportVIFrame;
  QLK_SetUserConnectData(user, 64);
  // Access point mode goes before netLibType and uses the shared host and port in place of the
  // record's address, with channel 1 and no device number.
  if (r.isAp) {
    QLK_Connect(r.isWithoutIp, id, 1, apHost.c_str(), apPort, r.user.c_str(), r.password.c_str(), -1, "A", false, 1, 5,
                true);
  } else if (r.netLibType == 0) {
    if (r.nNbrNumber == -1)
      QLK_ConnectIP(id, r.nRemoteChannel, r.hasIp ? r.ip.c_str() : nullptr, r.port, true);
    else
      QLK_ConnectNBR1(id, r.nRemoteChannel, r.nNbrNumber, r.group.c_str(), true);
  } else if (r.netLibType == 1) {
    QLK_Connect(r.isWithoutIp, id, r.nRemoteChannel, r.hasIp ? r.ip.c_str() : nullptr, r.port, r.user.c_str(),
                r.password.c_str(), r.nNbrNumber, r.group.c_str(), r.isLocalDetect != 0, r.turnType, r.connectType,
                r.isPlayDirectly != 0);
  }
  return 0;
}

// The record stays, so the same id can be started again.
int CCloudSvr::end(int id) {
  QLK_DisConnect(id);
  return 0;
}

// Does not disconnect; that is the job of end. Once the record is gone, NormalData and PlayData
// drop whatever still arrives for the id. The locks are taken one after the other, never nested.
int CCloudSvr::destory(int id) {
  {
    std::lock_guard<std::mutex> lk(g_devMutex);
    g_devs.erase(id);
  }
  std::lock_guard<std::mutex> lk(g_infoMutex);
  return g_info.erase(id) ? 0 : -1;
}

void CCloudSvr::release() { QLK_ReleaseSDK(); }

int CCloudSvr::sendData(int id, int type, const uint8_t* data, int len) {
  QLK_SendData(id, static_cast<unsigned char>(type), data, len);
  return 0;
}

// Hands back the library's own result, while sendData reports 0 regardless.
int CCloudSvr::sendCmd(int id, int type, const uint8_t* data, int len) {
  return QLK_SendCMD(id, static_cast<unsigned char>(type), data, len);
}

int CCloudSvr::callPlayerFun(int id, int code, va_list) {
  // Code 22 is the only query answered, with 1 when the peer's version and flag both qualify and 0
  // otherwise; -1 means an unsupported code.
  if (code != 22) return -1;
  STPEERINFO peer;
  QLK_GetPeerInfo(id, &peer);
  return peer.nVer > 20170213 && peer.uchPeerFlagB == 1 ? 1 : 0;
}

// The device records live in the globals above, so all instances work on the same devices.
CDevWrapBase* newClassicAdapter() { return new CCloudSvr(); }
