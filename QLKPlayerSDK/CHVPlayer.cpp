/*
 * Takes one player's frames from arrival to decoded picture and sound, and its talk sound the
 * other way. Live frames enter through onStream and playback frames through onPlay; both tag them
 * with their mode, queue them, report events and feed the recorder. getVideo and getAudio pull
 * from the two queues and decode, and a header taken by getVideo opens the decoders for what
 * follows. sendTalk changes the pitch if asked, encodes and sends. Separate mutexes guard mode
 * flags, stream parameters, recording, talk, the audio decoder and the saved key frame; the video
 * decoders have none and belong to the thread that calls getVideo.
 */
#include "QLKPlayerSDK/CHVPlayer.h"

#include <json/json.h>

#include <cstring>

#include "NPlayer/src/codec/audio_codec.h"
#include "QDEC05/QLD05.h"
#include "QEDC04/QLD04.h"
#include "QLKPlayerSDK/DevAdapter.h"
#include "QLKPlayerSDK/HVLocalMP4.h"
#include "QLKPlayerSDK/QhlsPlay.h"
#include "QLKPlayerSDK/utils/VoiceChanger.h"
#include "QLKPlayerSDK/utils/hvlog.h"
#include "QLKPlayerSDK/utils/putils.h"
#include "platform/foundation/safe_json.h"

namespace {
// Limit of 1572864 bytes for the playback key frame kept for recording. A larger key is not kept,
// and the earlier one stays.
constexpr size_t kKeptKeyMax = 0x180000;
// Number of frames still waiting behind the one just taken at which getVideo starts to drop.
constexpr size_t kOverload = 51;

// Gives the text without a line feed; callers that want one add it.
std::string oneLine(const Json::Value& v) {
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  return Json::writeString(b, v);
}
}  // namespace

// The unsigned casts make a type of -1 appear as 4294967295 in the text, so a reader must not
// expect a negative number for it.
std::string hvHeaderJson(const HVAVInfo& av) {
  Json::Value j(Json::objectValue);
  j["is_vuz"] = av.is_vuz != 0;
  j["width"] = av.nWidth;
  j["height"] = av.nHeight;
  j["is05"] = av.is05 != 0;
  j["fps"] = double(av.fFrameRate);
  j["device_type"] = av.nDeviceType;
  j["start_code"] = Json::UInt(av.nStartCode);
  j["reserved"] = Json::UInt(av.nReserved);
  j["auto_stop_recorder"] = false;
  j["audio_bit"] = av.nAudioBits;
  j["audio_type"] = Json::UInt(uint32_t(av.nAudioType));
  j["audio_enc_type"] = Json::UInt(uint32_t(av.eAencType));
  j["audio_channel"] = av.nAudioChannels;
  j["audio_sample_rate"] = av.nAudioSampleRate;
  j["video_encType"] = Json::UInt(uint32_t(av.eVencType));
  return oneLine(j) + "\n";
}

CHVPlayer::CHVPlayer(int32_t id) : CHVPlayer(id, std::to_string(id)) {}

CHVPlayer::CHVPlayer(int32_t id, const std::string& queueName)
    : playerID_(id), video_(queueName), audio_("AUDIO" + queueName) {}

// The order matters. Closing the queues first ends a pull that waits in them, then the frame
// sources end, and only then do decoders, encoder and queued frames go. closeDecoders takes no
// lock, so getVideo must have returned before its part runs.
CHVPlayer::~CHVPlayer() {
  shutdown();
  if (localMp4) localMp4->end();  // its threads end before anything they use goes
  localMp4.reset();
  if (cloud) cloud->QhlsPlayDestroy();
  cloud.reset();
  closeDecoders();
  {
    std::lock_guard<std::mutex> lk(audioMutex_);
    if (audioDec_) QAD_DecodeCloseEx(audioDec_);
    audioDec_ = nullptr;
  }
  {
    std::lock_guard<std::mutex> lk(talkMutex_);
    if (talkEnc_) QAE_EncodeCloseEx(talkEnc_);
    talkEnc_ = nullptr;
    HVSoundTouch_Release(changer_);
    changer_ = nullptr;
  }
  video_.clear();
  audio_.clear();
  std::lock_guard<std::mutex> lk(keyMutex_);
  CDataBuffer::releaseFrame(savedKeyFrame_);
  savedKeyFrame_ = nullptr;
}

// Closed queues make getVideo return -1 instead of waiting on.
void CHVPlayer::shutdown() {
  video_.close();
  audio_.close();
  std::lock_guard<std::mutex> lk(recMutex_);
  if (recorder_) recorder_->stop();
  // State 2 is the one in which downloadStart may open a file, so in that state nothing is left to
  // finish. In other states the download ends as incomplete.
  if (download_ && download_->state() != 2) download_->finish(false);
}

// Returns a copy made under the lock, so the caller sees one consistent set of values while the
// pulls go on changing av_.
HVAVInfo CHVPlayer::av() {
  std::lock_guard<std::mutex> lk(avMutex_);
  return av_;
}

// State 0 is the recording state. Without a recorder, or in another state, the frame is passed
// over silently.
void CHVPlayer::writeRecord(const HVFrame* f) {
  std::lock_guard<std::mutex> lk(recMutex_);
  if (recorder_ && recorder_->state() == 0) recorder_->write(f);
}

// Accepts a header only if it holds a whole HVAVInfo; more bytes are ignored. memcpy is used
// because the buffer need not be aligned for the struct. The result goes to streamAv_, the newest
// header received, while av_ holds the one in use.
bool CHVPlayer::takeHeader(const HVFrame* f, HVAVInfo* h) {
  if (!f->pBuf || f->nSize < int(sizeof(HVAVInfo))) return false;
  memcpy(h, f->pBuf, sizeof *h);
  {
    std::lock_guard<std::mutex> lk(avMutex_);
    streamAv_ = *h;
    // Counted against headersTaken_ in getVideo: with 2 seen and 1 taken, a header still waits in
    // the queue, and startRecord then uses streamAv_.
    ++headersSeen_;
  }
  std::lock_guard<std::mutex> lk(mutex_);
  // A new stream starts the recording rules of recordPlayback afresh: no key has passed yet, and
  // the kept key may be put in once.
  keyToInject_ = beforeFirstKey_ = true;
  isSupportVIFrame_ = h->isSupportVIFrame;
  return true;
}

void CHVPlayer::onStream(HVFrame* f) {
  HV_INFO("playerID:%d", playerID_);
  {
    std::lock_guard<std::mutex> lk(mutex_);
    // During playback live frames are dropped here, before queue and recorder; only the empty
    // marker passes.
    if (playBack_ && f->nType != HV_FRAME_EMPTY) return;
  }
  // getVideo compares this tag with the mode at the time it takes the frame, so live frames queued
  // before a switch to playback are recognised as stale.
  f->bPlayBack = 0;
  HV_INFO("frametype:%d", f->nType);
  switch (f->nType) {
    case HV_FRAME_EMPTY:
    case HV_FRAME_RESUME:
    case HV_FRAME_CLOUD_END:
    case HV_FRAME_LOCAL_END:
      // Markers go into both queues, so that the video pull and the audio pull each get one.
      video_.push(f);
      audio_.push(f);
      break;
    case HV_FRAME_HEADER: {
      HVAVInfo h;
      if (!takeHeader(f, &h)) return;
      // A header with bClock set is announced by a fixed text whose length includes the
      // terminator. Others are sent as JSON, whose length leaves out the closing line feed.
      if (f->bClock) {
        static const char kMsg[] = "{\"msg\":\"O Frame Coming\"}";
        DevAdapter_OnFrameText(HV_CB_STREAM_HEADER, playerID_, 0, reinterpret_cast<const uint8_t*>(kMsg),
                               int(sizeof kMsg));
      } else {
        std::string js = hvHeaderJson(h);
        DevAdapter_OnFrameText(HV_CB_STREAM_HEADER, playerID_, 8, reinterpret_cast<const uint8_t*>(js.c_str()),
                               int(js.size()) - 1);
      }
      // Only the video queue gets the header: getVideo is what opens the decoders and makes
      // getAudio reopen its own.
      video_.push(f);
      break;
    }
    case HV_FRAME_I:
      DevAdapter_OnFrameText(HV_CB_KEY_FRAME, playerID_, 4, nullptr, 0);
      [[fallthrough]];
    case HV_FRAME_P:
    case HV_FRAME_P2:
    case HV_FRAME_VI:
      video_.push(f);
      // Frames without data are still queued, where getVideo skips them, but they never reach the
      // recorder.
      if (f->pBuf && f->nSize > 0) {
        HV_INFO("frame->ullTs:%llu", static_cast<unsigned long long>(f->ullTs));
        writeRecord(f);
      }
      break;
    case HV_FRAME_AUDIO:
      // The source check applies to listening only; the recorder gets the frame from either
      // source.
      if (f->nSource == dataSource_.load()) audio_.push(f);
      writeRecord(f);
      break;
    default:
      break;
  }
}

// A playback recording should begin with a frame that decodes by itself, so frames before the
// first key are held back. Where VI frames are supported, a key kept from earlier can stand in: if
// the first frame after the header is a VI, the file gets the kept key, then the VI, then all that
// follows. recMutex_ is taken before mutex_; code that needs both must keep this order to avoid a
// deadlock.
void CHVPlayer::recordPlayback(HVFrame* f) {
  std::lock_guard<std::mutex> rl(recMutex_);
  if (!recorder_ || recorder_->state() != 0) return;
  std::lock_guard<std::mutex> lk(mutex_);
  // Clearing the flag first sends a real key frame to the last branch, so the kept key is not
  // written before it.
  if (f->nType == HV_FRAME_I) beforeFirstKey_ = false;
  if (isSupportVIFrame_ && keyToInject_ && !keptKey_.empty() && beforeFirstKey_) {
    HV_INFO("input I frame __isSupportVIFrame:%d nType:%d", isSupportVIFrame_, f->nType);
    HVFrame k{};
    k.nType = HV_FRAME_I;
    k.bPlayBack = 1;
    // This points into keptKey_ itself, so the write must happen while mutex_ is held; onPlay may
    // replace the buffer as soon as it is free.
    k.pBuf = keptKey_.data();
    k.nSize = int(keptKey_.size());
    recorder_->write(&k);
    keyToInject_ = false;
    recorder_->write(f);
    if (f->nType == HV_FRAME_VI) beforeFirstKey_ = false;
  } else if (isSupportVIFrame_ && f->nType == HV_FRAME_VI) {
    beforeFirstKey_ = false;
    recorder_->write(f);
  } else if (!beforeFirstKey_) {
    recorder_->write(f);
  }
}

// Outside playback the whole call is ignored, events included. Anything other than HV_PLAY_FRAME
// is queued for both pulls and reported with playType as its code.
void CHVPlayer::onPlay(int playType, HVFrame* f, const char* progress) {
  {
    std::lock_guard<std::mutex> lk(mutex_);
    if (!playBack_) return;
  }
  // The length counts the terminator: "abc" gives 4, while a null text gives 0.
  int progLen = progress ? int(strlen(progress)) + 1 : 0;
  if (playType != HV_PLAY_FRAME) {
    video_.push(f);
    audio_.push(f);
    DevAdapter_OnFrameText(HV_CB_PLAYBACK, playerID_, playType, reinterpret_cast<const uint8_t*>(progress), progLen);
    return;
  }
  f->bPlayBack = 1;
  switch (f->nType) {
    case HV_FRAME_EMPTY:
      video_.push(f);
      audio_.push(f);
      break;
    case HV_FRAME_HEADER: {
      HVAVInfo h;
      if (!takeHeader(f, &h)) return;
      {
        std::lock_guard<std::mutex> lk(avMutex_);
        // Playback puts the header into av_ on arrival, whereas a live header gets there only when
        // getVideo takes it.
        av_ = h;
      }
      const Json::Value p =
          progress ? safe::parseObject(std::string_view(progress)).value_or(Json::Value()) : Json::Value();
      // A number beyond 64 bits (2^63, 1e19) reads as absent.
      auto num = [&](const char* k) {
        // A missing or non-numeric entry reads as 0, also when there was no progress text at all.
        const Json::Value& v = safe::objectForKey(p, k);
        return v.isNumeric() ? safe::integer<int64_t>(v).value_or(0) : 0;
      };
      Json::Value j;
      j["audio_type"] = Json::UInt(uint32_t(h.eAencType));
      j["audio_sample_rate"] = h.nAudioSampleRate;
      j["audio_channel"] = h.nAudioChannels;
      j["audio_bit"] = h.nAudioBits;
      j["count"] = Json::Int64(num("count"));
      j["time"] = Json::Int64(num("time"));
      // Cut to 32 bits: 4294967297 is reported as 1.
      j["FrameSeq"] = Json::UInt(uint32_t(num("FrameSeq")));
      j["width"] = h.nWidth;
      j["height"] = h.nHeight;
      j["fps"] = double(h.fFrameRate);
      j["video_encType"] = Json::UInt(uint32_t(h.eVencType));
      j["total"] = h.nRecordTotalFrames;
      HV_INFO("total:%d", h.nRecordTotalFrames);
      std::string js = oneLine(j);
      DevAdapter_OnFrameText(HV_CB_PLAYBACK, playerID_, 3, reinterpret_cast<const uint8_t*>(js.c_str()),
                             int(js.size()));
      video_.push(f);
      break;
    }
    case HV_FRAME_I:
      if (isSupportVIFrame_ && f->pBuf && f->nSize > 0 && size_t(f->nSize) <= kKeptKeyMax) {
        std::lock_guard<std::mutex> lk(mutex_);
        // Kept for recordPlayback, which writes it ahead of a stream that does not open with a
        // key.
        keptKey_.assign(f->pBuf, f->pBuf + f->nSize);
      }
      [[fallthrough]];
    case HV_FRAME_P:
    case HV_FRAME_P2:
    case HV_FRAME_VI:
      video_.push(f);
      recordPlayback(f);
      DevAdapter_OnFrameText(HV_CB_PLAYBACK, playerID_, f->nType, reinterpret_cast<const uint8_t*>(progress), progLen);
      break;
    case HV_FRAME_AUDIO: {
      bool on;
      {
        std::lock_guard<std::mutex> lk(mutex_);
        on = audioOn_;
      }
      // Switching the sound off keeps it out of the queue but not out of a recording.
      if (on) audio_.push(f);
      writeRecord(f);
      break;
    }
    default:
      break;
  }
}

// The lock is released before each progress callback, because recMutex_ is not recursive and a
// callback that called downloadEnd on the same thread would block forever. An end or failure event
// finishes the file but keeps the object, so downloadStart can use it again.
void CHVPlayer::onDownload(int dlType, int kind, uint8_t* data, int len) {
  std::unique_lock<std::mutex> lk(recMutex_);
  if (!download_) return;
  if (dlType == HV_DL_END || dlType == HV_DL_FAILED) {
    download_->finish(dlType == HV_DL_END);
    return;
  }
  auto progress = [&] {
    // Reads download_, so it must be called before the lock is released.
    Json::Value j;
    j["curFrame"] = Json::UInt(uint32_t(download_->curFrame()));
    j["totalFrames"] = Json::UInt(uint32_t(download_->totalFrames()));
    return oneLine(j) + "\n";
  };
  if (dlType == HV_DL_HEAD && (kind == 1 || kind == 2)) {
    // Kinds 1 and 2 begin with a header, which must hold a whole HVAVInfo; a shorter one is
    // ignored.
    if (!data || len < int(sizeof(HVAVInfo))) return;
    HVAVInfo h;
    memcpy(&h, data, sizeof h);
    download_->setKind(kind, &h);
    std::string js = progress();
    lk.unlock();
    DevAdapter_OnFrameText(HV_CB_DOWNLOAD, playerID_, 37, reinterpret_cast<const uint8_t*>(js.c_str()), len);
  } else if (dlType == HV_DL_DATA && kind == 0) {
    // Kind 0 has no header to announce it, so its first data block sets the kind.
    if (download_->kind() != 0) download_->setKind(0, nullptr);
    download_->write(data, len);
  } else if (dlType == HV_DL_DATA && (kind == 1 || kind == 2)) {
    download_->write(data, len);
    std::string js = progress();
    HV_INFO("jmsg.info:%s", js.c_str());
    lk.unlock();
    DevAdapter_OnFrameText(HV_CB_DOWNLOAD, playerID_, 41, reinterpret_cast<const uint8_t*>(js.c_str()), len);
  }
}

void CHVPlayer::closeDecoders() {
  if (wrapDec_) QLD05_DecodeCloseEx(wrapDec_);
  wrapDec_ = nullptr;
  if (libDec_) {
    // decodeVideo lends this field to frame data. The library's own pointer goes back before the
    // close, so that it closes with the buffer it opened with.
    libDec_->pData = libOwnBuf_;
    QLD04_DecodeClose(libDec_);
  }
  libDec_ = nullptr;
  libOwnBuf_ = nullptr;
}

// Runs on the video pull when it takes a header. The old decoders go first, and with them the
// planes of earlier pictures, which getVideo hands out as plain pointers.
void CHVPlayer::openDecoders(const HVAVInfo& h) {
  closeDecoders();
  if (h.eVencType == 1 || h.eVencType == 2) {
    // Stream types 1 and 2 become decoder types 0 and 1, and the second argument marks widths up
    // to 720: type 2 at 1280 wide opens with 1 and 0.
    wrapDec_ = QLD05_DecodeOpenEx(h.eVencType - 1, h.nWidth <= 720 ? 1 : 0);
    if (!wrapDec_) HV_INFO("playerID:%d QLD05_DecodeOpenEx error.", playerID_);
  }
  libParam_ = QLD04_DecodeParam{};
  libParam_.nWidth = h.nWidth;
  libParam_.nHeight = h.nHeight;
  libDec_ = QLD04_DecodeOpen(&libParam_);
  if (libDec_)
    libOwnBuf_ = libDec_->pData;
  else
    HV_ERROR("playerID:%d QLD04_DecodeOpen error.", playerID_);
  {
    // The audio pull reopens its decoder at its next take: the PCM it handed out last lives in the
    // decoder, and its caller may still be copying it.
    std::lock_guard<std::mutex> lk(audioMutex_);
    audioCodec_ = kAudioReopen;
  }
  {
    std::lock_guard<std::mutex> lk(talkMutex_);
    if (talkEnc_) QAE_EncodeCloseEx(talkEnc_);
    QAE_AudioParam p{};
    p.codec = h.eAencType == 1 ? 1 : 2;
    // Values the header leaves at zero or below fall back to 8000 Hz, 16 bits and one channel.
    p.sampleRate = uint32_t(h.nAudioSampleRate > 0 ? h.nAudioSampleRate : 8000);
    p.bitsPerSample = uint32_t(h.nAudioBits > 0 ? h.nAudioBits : 16);
    p.channels = uint32_t(h.nAudioChannels > 0 ? h.nAudioChannels : 1);
    // 640 bytes are 320 samples of 16 bits, or 40 ms at 8000 Hz mono. sendTalk cuts its input into
    // blocks of the same size.
    p.frameBytes = 640;
    talkEnc_ = QAE_EncodeOpenEx(&p);
  }
}

// Gives -1 for an unknown video type, which makes getVideo drop the frame and wait for a key, and
// 0 when there is no picture. The planes in out are not copied; they stay the decoder's.
int CHVPlayer::decodeVideo(const HVFrame* f, HVVideoFrame* out) {
  out->nRound = (out->nRound + 1) % 10;
  // Zero until a picture is there, so getVideo can tell by width and height whether the size may
  // be taken over.
  out->nWidth = out->nHeight = 0;
  int venc;
  {
    std::lock_guard<std::mutex> lk(avMutex_);
    venc = av_.eVencType;
  }
  if (venc == 1 || venc == 2) {
    if (!wrapDec_) return 0;
    QLD05_Packet pkt{f->nSize, f->pBuf};
    QLD05_Picture* pic = nullptr;
    int32_t flush = 0;
    int r = QLD05_DecodeOneFrameEx(wrapDec_, &pkt, &pic, &flush);
    if (r <= 0) {
      HV_INFO("QLD05_DecodeOneFrameEx error. result:%d", r);
      return 0;
    }
    if (!pic || !pic->nGotPicture) return 0;
    out->pY = pic->pY;
    out->nYPitch = pic->nYPitch;
    out->pU = pic->pV;  // Cr first
    out->nUPitch = pic->nVPitch;
    out->pV = pic->pU;
    // The pitches are swapped along with the planes; otherwise a picture with unequal chroma
    // pitches would be read askew.
    out->nVPitch = pic->nUPitch;
    out->nWidth = pic->nWidth;
    out->nHeight = pic->nHeight;
    return r;
  }
  if (venc == 0) {
    if (!libDec_) return 1;
    libDec_->nFrameType = f->nType == HV_FRAME_I ? 1 : 0;
    if (!f->pBuf || f->nSize <= 0) return 0;
    libDec_->pData = f->pBuf;
    libDec_->nDataLen = f->nSize;
    QLD04_DecodeOneFrame(libDec_);
    // The frame was lent for this one call. getVideo releases it next, so the decoder must not
    // keep a pointer to it.
    libDec_->pData = libOwnBuf_;
    out->pY = libDec_->pY;
    out->nYPitch = libDec_->nYPitch;
    out->pU = libDec_->pV;  // Cr first
    out->pV = libDec_->pU;
    out->nUPitch = out->nVPitch = libDec_->nUVPitch;
    out->nWidth = libDec_->nWidth;
    out->nHeight = libDec_->nHeight;
    return 1;
  }
  return -1;
}

// Each call gives at most one result, skipping frames it may not show. Above 0 is the decoder's
// success, 0 means a marker, a timeout or no picture, and -1 means a header was taken, a key is
// still awaited or the queue is closed. A mode other than 1 just takes one frame off the queue and
// discards it.
int CHVPlayer::getVideo(int mode, HVVideoFrame* out, HVFrameInfo* info) {
  if (mode != 1) {
    HVFrame* f = video_.pop();
    CDataBuffer::releaseFrame(f);
    return 0;
  }
  HVVideoFrame scratchV{};
  HVFrameInfo scratchI{};
  // Scratch objects stand in for null arguments, so the code below can write without checks.
  if (!out) out = &scratchV;
  if (!info) info = &scratchI;
  for (;;) {
    bool timedOut = false;
    HVFrame* f = video_.pop(CDataBuffer::kPopWaitMs, &timedOut);
    if (!f) {
      if (video_.closed()) return -1;  // the player is going away
      if (timedOut) {
        // Nothing came: hand the loop its thread back as for an empty marker.
        *info = HVFrameInfo{};
        info->nType = HV_FRAME_EMPTY;
        return 0;
      }
      continue;  // the count ran ahead of the frames: take again
    }
    // waitKey_ is the request from other threads, waitKeyPull_ this pull's own state. The exchange
    // takes a request exactly once, even if setPlayBack sets it again at the same moment.
    if (waitKey_.exchange(false)) waitKeyPull_ = true;
    const bool isCloud = cloud != nullptr;
    // Set before any frame is dropped, so the clock that getAudio follows also moves on with
    // frames that are not shown.
    if (isCloud && f->bClock) videoClock = f->ullTs;
    if (f->nType == HV_FRAME_HEADER && f->pBuf) {
      HVAVInfo h;
      memcpy(&h, f->pBuf, sizeof h);
      {
        std::lock_guard<std::mutex> lk(avMutex_);
        av_ = h;
        ++headersTaken_;
      }
      // Starts the count of frames that decides further down whether a key frame is saved for
      // resume.
      keyCountdown_ = 8;
      openDecoders(h);
      waitKeyPull_ = true;
      info->nType = f->nType;
      info->nSize = f->nSize;
      info->nFrameSeq = f->nFrameSeq;
      CDataBuffer::releaseFrame(f);
      return -1;
    }
    bool playBack;
    {
      std::lock_guard<std::mutex> lk(mutex_);
      playBack = playBack_;
    }
    // The frame was queued before the mode changed, so it is dropped. A marker still ends the
    // call, because its purpose is to give the caller its thread back. Headers were handled above,
    // whatever their mode.
    if ((f->bPlayBack != 0) != playBack) {
      if (f->nType == HV_FRAME_EMPTY) {
        HV_INFO("playerID:%d marker of the other mode", playerID_);
        CDataBuffer::releaseFrame(f);
        return 0;
      }
      CDataBuffer::releaseFrame(f);
      continue;
    }
    // Drops a backlog instead of playing it late. With 60 frames waiting, the takes that leave 59
    // down to 51 are dropped and the tenth goes on, but decoding resumes only at a key or VI
    // frame. Cloud streams are exempt.
    if (!isCloud && video_.size() >= kOverload) {
      waitKeyPull_ = true;
      CDataBuffer::releaseFrame(f);
      continue;
    }
    auto fill = [&] {
      info->nType = f->nType;
      info->nSize = f->nSize;
      info->ullTs = f->ullTs;
      info->nFrameSeq = f->nFrameSeq;
      info->is_play_back = f->bPlayBack;
    };
    if (f->nType == HV_FRAME_CLOUD_END || f->nType == HV_FRAME_LOCAL_END || f->nType == HV_FRAME_EMPTY) {
      // An empty marker does not break the stream, so decoding may go on after it; after an end
      // marker it has to start from a key.
      if (f->nType != HV_FRAME_EMPTY) waitKeyPull_ = true;
      fill();
      CDataBuffer::releaseFrame(f);
      return 0;
    }
    if (f->nType == HV_FRAME_RESUME) {
      waitKeyPull_ = true;
      info->nType = f->nType;
      info->nSize = f->nSize;
      info->nFrameSeq = f->nFrameSeq;
      CDataBuffer::releaseFrame(f);
      return 0;
    }
    if (!f->pBuf || f->nSize <= 0) {
      CDataBuffer::releaseFrame(f);
      continue;
    }
    // Looks for streams made of key frames only. The header sets the count to 8, so the fifth to
    // eighth frames with data are checked; if all are key frames, the eighth is saved and resume
    // can send it again. A key saved once is never replaced.
    if (keyCountdown_ >= 0) {
      if (f->nType != HV_FRAME_I && keyCountdown_ <= 4) sawInterFrame_ = true;
      --keyCountdown_;
      if (!sawInterFrame_ && f->nType == HV_FRAME_I && keyCountdown_ == 0) {
        std::lock_guard<std::mutex> lk(keyMutex_);
        if (!savedKeyFrame_) {
          savedKeyFrame_ = CDataBuffer::copyFrame(f);
          if (savedKeyFrame_) savedKeyFrame_->nSource = 0;
        }
      }
    }
    // Returns instead of looping, so the caller gets control back for each frame skipped while a
    // key is awaited.
    if (f->nType != HV_FRAME_I && f->nType != HV_FRAME_VI && waitKeyPull_) {
      CDataBuffer::releaseFrame(f);
      return -1;
    }
    if (f->nType == HV_FRAME_I || f->nType == HV_FRAME_VI) waitKeyPull_ = false;
    fill();
    int r = decodeVideo(f, out);
    if (r < 0) {
      waitKeyPull_ = true;
      CDataBuffer::releaseFrame(f);
      continue;
    }
    if (out->nWidth && out->nHeight) {
      std::lock_guard<std::mutex> lk(avMutex_);
      // The decoded size overrides the header's, so av() and a recording started later use what
      // the stream really carries.
      if (out->nWidth != av_.nWidth || out->nHeight != av_.nHeight) {
        av_.nWidth = out->nWidth;
        av_.nHeight = out->nHeight;
      }
    }
    CDataBuffer::releaseFrame(f);
    return r;
  }
}

// Returns the number of PCM bytes, or 0 when there is nothing to play. The PCM lies in the decoder
// or in audioCopy_, so the caller must use it up before the next call.
int CHVPlayer::getAudio(HVAudioFrame* out) {
  HVFrame* f = audio_.pop();
  if (!f) return 0;
  // Releases the frame on every way out, which the many early returns below rely on.
  struct Release {
    HVFrame* f;
    ~Release() { CDataBuffer::releaseFrame(f); }
  } rel{f};
  if (f->nType == HV_FRAME_EMPTY) return 0;
  if (f->nType != HV_FRAME_AUDIO) return 0;
  if (cloud && f->bClock) {
    // Cloud sound follows the picture: what is far behind the video clock is dropped.
    uint64_t clock = videoClock.load();
    // No clocked video frame has been taken yet, so it gets one short chance to come. If the clock
    // stays 0, the sound passes the check below.
    if (clock == 0) {
      sleep_ms(30);
      clock = videoClock.load();
    }
    // With the clock at 10000, sound stamped 9880 is dropped and 9881 is played.
    if (f->ullTs + 120 <= clock) return 0;
    if (f->ullTs >= clock + 120) HV_INFO("ts:%llu", static_cast<unsigned long long>(f->ullTs - clock - 60));
  }
  // Checked again at the take, since the source may have changed while the frame was queued.
  if (f->nSource != dataSource_.load()) return 0;
  HVAudioFrame scratch{};
  if (!out) out = &scratch;
  out->ullTs = f->ullTs;
  int codec;
  {
    std::lock_guard<std::mutex> lk(avMutex_);
    // Sound from source 0 uses the header's nAudioType, sound from another source its eAencType.
    codec = f->nSource != 0 ? av_.eAencType : av_.nAudioType;
  }
  bool on;
  {
    std::lock_guard<std::mutex> lk(mutex_);
    on = audioOn_;
  }
  std::lock_guard<std::mutex> lk(audioMutex_);
  // The codec is remembered even if the open fails, so a failed open is not repeated for every
  // frame, only after a codec change or a new header.
  if (codec != audioCodec_) {
    if (audioDec_) QAD_DecodeCloseEx(audioDec_);
    audioDec_ = nullptr;
    audioCodec_ = codec;
    if (codec != -1) {
      HV_INFO("-------audioType--%d ", codec);
      audioDec_ = QAD_DecodeOpenEx(codec);
    }
  }
  if (codec == -1) {
    if (!on || !f->pBuf) return 0;
    // Sound that needs no decoding is copied, because the frame is released on return. At most
    // 1024 bytes are passed on: a frame of 2000 gives its first 1024.
    int n = f->nSize < 1024 ? f->nSize : 1024;
    memcpy(audioCopy_, f->pBuf, size_t(n));
    out->pPcm = audioCopy_;
    return n;
  }
  // Each codec has one fixed frame size, and a frame of another size is not given to the decoder.
  // Codecs outside 0 to 3 get -1, so their frames yield no sound.
  int expect = codec == 0 ? 42 : (codec == 1 || codec == 2) ? 320 : codec == 3 ? 60 : -1;
  if (!on || !audioDec_ || !f->pBuf || f->nSize != expect) return 0;
  int16_t* pcm = nullptr;
  int n = QAD_DecodeOneFrameEx(audioDec_, f->pBuf, &pcm);
  if (n <= 0) return 0;
  out->pPcm = reinterpret_cast<uint8_t*>(pcm);
  return n;
}

void CHVPlayer::setPlayAudio(bool on) {
  std::lock_guard<std::mutex> lk(mutex_);
  audioOn_ = on;
}

void CHVPlayer::setPlayBack(bool on) {
  std::lock_guard<std::mutex> lk(mutex_);
  playBack_ = on;
  // The decoder still holds pictures of the other mode, so the next pull must start from a key
  // frame.
  waitKey_ = true;
}

// Uses fixed 8000 Hz, 16 bits and one channel, unlike openDecoders, which follows the header; only
// the codec choice comes from av_. talkMutex_ is taken before avMutex_ here.
void CHVPlayer::audioEncode(bool on) {
  std::lock_guard<std::mutex> lk(talkMutex_);
  if (talkEnc_) QAE_EncodeCloseEx(talkEnc_);
  talkEnc_ = nullptr;
  if (!on) return;
  int aenc;
  {
    std::lock_guard<std::mutex> l2(avMutex_);
    aenc = av_.eAencType;
  }
  QAE_AudioParam p{};
  p.codec = aenc == 1 ? 1 : 2;
  p.sampleRate = 8000;
  p.bitsPerSample = 16;
  p.channels = 1;
  p.frameBytes = 640;
  talkEnc_ = QAE_EncodeOpenEx(&p);
}

// The encoded blocks are collected under the lock but sent after it is released, so a slow send
// does not hold up the pitch controls. A remainder below 640 bytes is left out: 1500 bytes give
// two blocks and 220 unused.
int CHVPlayer::sendTalk(const uint8_t* pcm, int len) {
  std::vector<uint8_t> encoded;
  {
    std::lock_guard<std::mutex> lk(talkMutex_);
    if (changerOn_) {
      HV_INFO("senddata with soundtouch size:%d", len);
      uint8_t* changed = nullptr;
      int n = HVSoundTouch_Process(changer_, pcm, len, &changed, 1);
      if (n <= 0) return -1;
      // From here pcm points to memory handed out by the changer, so encoding must stay under the
      // same lock that soundTouchStop takes to release it.
      pcm = changed;
      len = n;
    } else {
      HV_INFO("senddata without soundtouch.\n");
    }
    if (talkEnc_ && pcm && len > 0) {
      // The encoder takes whole 640-byte blocks of PCM.
      for (int off = 0; off + 640 <= len; off += 640) {
        uint8_t* out = nullptr;
        int n = QAE_EncodeOneFrameEx(talkEnc_, pcm + off, &out);
        // Copied at once, since the encoder hands out its own buffer again for the next block.
        if (n > 0 && out) encoded.insert(encoded.end(), out, out + n);
      }
    }
  }
  return DevAdapter_SendData(playerID_, 65, encoded.data(), int(encoded.size()));
}

// The new changer is set up completely before the lock, then swapped in, so sendTalk never sees
// one half configured. If none can be created, the old one is still released and sound goes out
// unchanged.
void CHVPlayer::soundTouchStart(double semitones) {
  HV_INFO("SoundTouchStart pitchSemiTones:%d", int(semitones));
  HVSoundTouch* h = HVSoundTouch_Create();
  if (h) {
    HVSoundTouch_SetChannels(h, 1);
    HVSoundTouch_SetSampleRate(h, 8000);
    HVSoundTouch_SetTempo(h, 1.0f);
    HVSoundTouch_SetPitchSemiTones(h, float(semitones));
  }
  {
    std::lock_guard<std::mutex> lk(talkMutex_);
    HVSoundTouch_Release(changer_);
    changer_ = h;
    changerOn_ = h != nullptr;
  }
  HV_INFO("SoundTouchStart pitchSemiTones:%d", int(semitones));
}

// Does nothing unless a changer is running; the value is not remembered for a later start.
void CHVPlayer::soundTouchUpdate(double semitones) {
  HV_INFO("SoundTouchUpdate pitchSemiTones:%f", semitones);
  std::lock_guard<std::mutex> lk(talkMutex_);
  if (changerOn_) HVSoundTouch_SetPitchSemiTones(changer_, float(semitones));
}

void CHVPlayer::soundTouchStop() {
  HV_INFO("SoundTouchStop");
  std::lock_guard<std::mutex> lk(talkMutex_);
  changerOn_ = false;
  HVSoundTouch_Release(changer_);
  changer_ = nullptr;
}

void CHVPlayer::pushNull() {
  HV_INFO("pushNULLData");
  HVFrame e{};
  DevAdapter_OnStream(playerID_, &e);
  HVFrame p{};
  p.bPlayBack = 1;
  DevAdapter_OnPlay(playerID_, HV_PLAY_FRAME, &p, "");
}

void CHVPlayer::pause() {
  HVFrame e{};
  DevAdapter_OnStream(playerID_, &e);
  HVFrame p{};
  DevAdapter_OnPlay(playerID_, HV_PLAY_FRAME, &p, nullptr);
}

void CHVPlayer::resume() {
  HVFrame r{};
  r.nType = HV_FRAME_RESUME;
  {
    std::lock_guard<std::mutex> lk(mutex_);
    r.bPlayBack = playBack_ ? 1 : 0;
  }
  DevAdapter_OnStream(playerID_, &r);
  HVFrame p{};
  p.bPlayBack = 1;
  DevAdapter_OnPlay(playerID_, HV_PLAY_FRAME, &p, nullptr);
  // The video pull may save the key frame meanwhile: send a copy taken under the lock, outside it.
  HVFrame* key = nullptr;
  {
    std::lock_guard<std::mutex> lk(keyMutex_);
    if (savedKeyFrame_) key = CDataBuffer::copyFrame(savedKeyFrame_);
  }
  if (key) DevAdapter_OnStream(playerID_, key);
  CDataBuffer::releaseFrame(key);
}

// Refuses with -1 while a recording runs, leaving it untouched.
int CHVPlayer::startRecord(const char* path, int withAudio, int withVideo, int keepAudio, int timeStamped) {
  std::lock_guard<std::mutex> lk(recMutex_);
  if (!recorder_) recorder_ = std::make_unique<CNetRecord>();
  if (recorder_->state() != 1) {
    HV_INFO("playerID:%d Record is already start.\n", playerID_);
    return -1;
  }
  HVAVInfo h;
  {
    std::lock_guard<std::mutex> lk(avMutex_);
    // If a header is still queued, av_ describes the stream before it, while the frames now
    // reaching the recorder already belong to the new one.
    h = headersTaken_ < headersSeen_ ? streamAv_ : av_;
  }
  return recorder_->start(path, withAudio, withVideo, keepAudio, &h, timeStamped);
}

int CHVPlayer::stopRecord() {
  std::lock_guard<std::mutex> lk(recMutex_);
  if (!recorder_) return -1;
  int r = recorder_->stop();
  // Writers test recorder_ for null under the same lock, so frames arriving after this are passed
  // over, and the next start begins with a new object.
  recorder_.reset();
  return r;
}

// Returns 0 also when a download is already open; that one goes on and the new path is ignored.
int CHVPlayer::downloadStart(const char* path) {
  std::lock_guard<std::mutex> lk(recMutex_);
  if (!download_) download_ = std::make_unique<CDownload>();
  if (download_->state() == 2)
    download_->open(path);
  else
    HV_INFO("playerID:%d Download is already start.\n", playerID_);
  return 0;
}

// Gives -1 only if there is no download object. One that already finished returns 0 and keeps its
// file.
int CHVPlayer::downloadEnd() {
  std::lock_guard<std::mutex> lk(recMutex_);
  if (!download_) return -1;
  if (download_->state() != 2) {
    // Still open: the device has not said the file came whole (its end finishes the download itself), so what
    // came so far is a partial file and goes.
    download_->finish(false);
    download_.reset();
  }
  return 0;
}
