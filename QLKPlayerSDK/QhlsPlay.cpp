#include "QLKPlayerSDK/QhlsPlay.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "QLKPlayerSDK/utils/NetRecord.h"
#include "QLKPlayerSDK/utils/hvlog.h"
#include "QLKPlayerSDK/utils/putils.h"
#include "platform/base/clock.h"

namespace {
constexpr int32_t kCloudId = HV_CLOUD_PLAYER_ID;
constexpr int kVideoBufferSize = 512000;
constexpr size_t kMaxPathChars = 255;
// A recording whose frame rate is unknown (0 or not finite) is paced at 25 frames a second.
constexpr uint32_t kDefaultFrameMs = 40;

void raiseText(QhlsPlay::TextFn fn, HV_CALLBACK_TYPE type, int param) {
  if (fn) fn(type, kCloudId, param, reinterpret_cast<const uint8_t*>(""), 0);
}
}  // namespace

// --- frame store ----------------------------------------------------------------------------------------

void QhlsDataBuffer::pushData(int index, const HVFrame& frame) {
  auto s = std::make_unique<Stored>();
  s->frame = frame;
  if (frame.nType != 0 && frame.nSize > 0 && frame.pBuf) {
    s->data.assign(frame.pBuf, frame.pBuf + frame.nSize);
    s->frame.pBuf = s->data.data();
  } else {
    s->frame.pBuf = nullptr;
  }
  std::lock_guard<std::mutex> lk(mutex_);
  auto& slot = frames_[index];
  if (slot) bytes_ -= slot->data.size();
  bytes_ += s->data.size();
  slot = std::move(s);
}

const HVFrame* QhlsDataBuffer::getData(int index) {
  std::lock_guard<std::mutex> lk(mutex_);
  auto it = frames_.find(index);
  return it == frames_.end() ? nullptr : &it->second->frame;
}

size_t QhlsDataBuffer::bytes() {
  std::lock_guard<std::mutex> lk(mutex_);
  return bytes_;
}

// --- parse ----------------------------------------------------------------------------------------------

QhlsParse::QhlsParse(int videoBufferSize) : qhls::CTSParser(videoBufferSize) {}

void QhlsParse::OnStreamType(int videoKind, int audioKind) {
  if (!m_hadSetOFrame) {
    HVAVInfo& h = m_GAVInfo;
    h = HVAVInfo{};
    h.nDeviceType = 0;
    h.eVencType = videoKind == 1 ? 2 : 1;
    h.nWidth = 1280;
    h.nHeight = 720;
    h.fFrameRate = 0;
    h.eAencType = audioKind == 2 ? 1 : audioKind == 3 ? 2 : -1;
    h.nAudioSampleRate = 8000;
    h.nAudioChannels = 0;
    h.nAudioBits = 16;
    h.nAudioType = h.eAencType;
    h.nRecordTotalFrames = 60;
    h.nStartCode = 0xFFFFFFFFu;
    h.nReserved = 0xFFFFFFFFu;
    m_hadSetOFrame = true;
    return;
  }
  // Each segment starts with a table: the rate so far is that of the frames before it. Frames that all
  // carry one time stamp give no rate.
  const float seconds = float(m_endTs - m_startTs) / 1000.0f;
  if (seconds > 0) m_GAVInfo.fFrameRate = float(m_totalVideoFrame) / seconds;
}

void QhlsParse::OnFrameData(int frameKind, int64_t time, const uint8_t* data, int length) {
  const int64_t ts = int64_t(double(time) / 1000.0);
  if (!m_hasStart) {
    m_startTs = ts;
    m_hasStart = true;
  }
  HVFrame f{};
  f.nSize = length;
  f.ullTs = uint64_t(ts);
  f.pBuf = const_cast<uint8_t*>(data);
  f.bClock = 1;
  switch (frameKind) {
    case 1:
      m_IFramePosiotion.push_back(m_totalVideoFrame);
      m_endTs = ts;
      f.nType = HV_FRAME_I;
      break;
    case 0:
    case 2:
      m_endTs = ts;
      f.nType = HV_FRAME_P2;
      break;
    case 4:
      f.nType = HV_FRAME_AUDIO;
      m_audioBuffer.pushData(m_totalAudioFrame++, f);
      return;
    default:
      return;
  }
  f.nFrameSeq = m_totalVideoFrame;
  m_videoBuffer.pushData(m_totalVideoFrame++, f);
}

int QhlsParse::getLatelyIFramePosition(int index) const {
  const auto& t = m_IFramePosiotion;
  if (t.empty()) return 0;
  if (t.back() < index) return t.back();
  size_t r = 0;
  while (t[r] < index) ++r;  // the last entry is at or above the index
  if (t[r] == index) return index;
  const int right = t[r];
  const int left = r == 0 ? 0 : t[r - 1];
  return (index - left) > (right - index) ? right : left;
}

// --- player ---------------------------------------------------------------------------------------------

QhlsPlay::QhlsPlay(const char* m3u8Path, const char* url, const char* fileName, StreamFn stream, TextFn text,
                   ConnectFn connect)
    : m_M3U8Path(m3u8Path ? std::string(m3u8Path).substr(0, kMaxPathChars) : std::string()),
      m_download(std::make_unique<QhlsDownload>(m_M3U8Path.c_str(), url, fileName)),
      m_parse(std::make_unique<QhlsParse>(kVideoBufferSize)),
      stream_(stream),
      text_(text),
      connect_(connect) {}

QhlsPlay::~QhlsPlay() { QhlsPlayDestroy(); }

int QhlsPlay::QhlsDownloadFile(const char* deviceGuid, int type, const char* cloudUrl) {
  int r = 0;
  if (m_download->getCloudInfo(deviceGuid, type, cloudUrl)) r = m_download->downloadFile();
  m_parse->setVersion(m_download->getVersion());
  return r;
}

int QhlsPlay::QhlsParsing() {
  uint8_t packet[qhls::kTsPacketSize];
  for (const std::string& name : m_download->m_tsFileList) {
    const std::string path = m_M3U8Path + "/" + name;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
      HV_INFO("openfile filed");
      continue;
    }
    while (std::fread(packet, 1, sizeof packet, f) == sizeof packet) m_parse->parsePacket(packet);
    std::fclose(f);
  }
  HVConnectInfo info{};
  info.id = kCloudId;
  info.status = 1;
  info.libKind = 1;
  if (connect_) connect_(kCloudId, &info);
  return 1;
}

int QhlsPlay::QhlsPlayData() {
  stopThreads();  // a second start begins again from the first frame
  const int32_t totalVideo = m_parse->m_totalVideoFrame;
  const int32_t totalTime = int32_t(m_parse->m_endTs - m_parse->m_startTs);
  {
    std::lock_guard<std::mutex> lk(mutex_);
    m_videoPosition = m_audioPosition = 0;
    m_videottl = m_audiottl = 0;
    m_isCalculating = false;
    if (!m_isRunning) return totalVideo;  // destroyed
    playing_ = true;
  }
  raiseText(text_, HV_CALLBACK_TYPE(29), totalVideo);
  raiseText(text_, HV_CALLBACK_TYPE(36), totalTime);
  const float fps = m_parse->m_GAVInfo.fFrameRate;
  const float step = fps > 0 && std::isfinite(fps) ? 1000.0f / fps : 0.0f;
  m_perFrameTime = step >= 1.0f && step < 10000.0f ? uint32_t(step) : kDefaultFrameMs;
  HV_INFO("m_perFrameTime:%u", m_perFrameTime);
  HVFrame header{};
  header.nType = HV_FRAME_HEADER;
  header.nSize = int32_t(sizeof(HVAVInfo));
  header.pBuf = reinterpret_cast<uint8_t*>(&m_parse->m_GAVInfo);
  header.bClock = 1;
  if (stream_) stream_(kCloudId, &header);
  auto self = shared_from_this();
  video_ = std::thread([self] { self->playerRunVideo_priv(); });
  audio_ = std::thread([self] { self->playerRunAudio_priv(); });
  return totalVideo;
}

void QhlsPlay::QhlsPlayPause() {
  std::lock_guard<std::mutex> lk(mutex_);
  m_isPausing = true;
}

void QhlsPlay::QhlsPlayResume() {
  {
    std::lock_guard<std::mutex> lk(mutex_);
    m_isPausing = false;
  }
  cv_.notify_all();
}

void QhlsPlay::QhlsPlaySeek(int index) {
  const int32_t video = m_parse->getLatelyIFramePosition(index);
  const int32_t totalVideo = m_parse->m_totalVideoFrame;
  const int32_t totalAudio = m_parse->m_totalAudioFrame;
  {
    std::lock_guard<std::mutex> lk(mutex_);
    m_isCalculating = true;
    m_videoPosition = video;
    m_audioPosition = totalVideo > 0 ? int32_t(float(video) / float(totalVideo) * float(totalAudio)) : 0;
    m_videottl = m_audiottl = 0;
  }
  cv_.notify_all();
}

bool QhlsPlay::pause_ms(std::unique_lock<std::mutex>& lk, int64_t ms) {
  auto& clock = tv::defaultClock();
  const int64_t deadline = clock.steadyUs() + ms * 1000;
  while (m_isRunning && playing_ && clock.steadyUs() < deadline) clock.waitUntil(cv_, lk, deadline);
  return m_isRunning && playing_;
}

void QhlsPlay::playerRunVideo_priv() {
  const int32_t total = m_parse->m_totalVideoFrame;
  std::unique_lock<std::mutex> lk(mutex_);
  while (m_videoPosition < total) {
    if (m_isCalculating) {
      m_isCalculating = false;  // the seek's position is taken on this turn
      cv_.notify_all();
      continue;
    }
    if (!m_isRunning || !playing_) break;
    if (m_isPausing) {
      pause_ms(lk, 200);
      continue;
    }
    const int32_t index = m_videoPosition;
    const HVFrame* stored = m_parse->m_videoBuffer.getData(index);
    if (!stored) {  // a frame that could not be kept: go on with the next
      ++m_videoPosition;
      continue;
    }
    m_videottl = stored->ullTs;
    cv_.notify_all();
    lk.unlock();
    HVFrame f = *stored;
    if (stream_) stream_(kCloudId, &f);
    raiseText(text_, HV_CALLBACK_TYPE(30), index);
    lk.lock();
    if (m_videoPosition == index && !m_isCalculating) ++m_videoPosition;
    pause_ms(lk, m_perFrameTime);
  }
  lk.unlock();
  HVFrame end{};
  end.nType = HV_FRAME_CLOUD_END;
  if (stream_) stream_(kCloudId, &end);
}

void QhlsPlay::playerRunAudio_priv() {
  const int32_t total = m_parse->m_totalAudioFrame;
  std::unique_lock<std::mutex> lk(mutex_);
  while (m_audioPosition < total) {
    if (!m_isRunning || !playing_) break;
    if (m_isCalculating) {
      pause_ms(lk, 20);
      continue;
    }
    if (m_isPausing) {
      pause_ms(lk, 200);
      continue;
    }
    if (m_audiottl != 0 && m_audiottl > m_videottl) {
      // Sound never runs ahead of the picture: wait for the video clock (a new video frame wakes us).
      const uint64_t v = m_videottl;
      auto& clock = tv::defaultClock();
      const int64_t deadline = clock.steadyUs() + int64_t(m_audiottl - m_videottl) * 1000;
      while (m_isRunning && playing_ && !m_isCalculating && m_videottl == v && clock.steadyUs() < deadline)
        clock.waitUntil(cv_, lk, deadline);
      if (m_videottl == v && !m_isCalculating && m_isRunning && playing_) m_audiottl = m_videottl;
      continue;
    }
    const int32_t index = m_audioPosition;
    const HVFrame* stored = m_parse->m_audioBuffer.getData(index);
    if (!stored) {
      ++m_audioPosition;
      continue;
    }
    m_audiottl = stored->ullTs;
    lk.unlock();
    HVFrame f = *stored;
    if (stream_) stream_(kCloudId, &f);
    lk.lock();
    if (m_audioPosition == index && !m_isCalculating) ++m_audioPosition;
  }
}

int QhlsPlay::QhlsPlaytoMp4(const char* path, const HVAVInfo& playerHeader) {
  std::lock_guard<std::mutex> lk(recMutex_);
  // One conversion at a time: a second would write into the first one's file.
  if (m_recorder) return -1;
  // The decoded picture size, once the player has one.
  if (playerHeader.nWidth > 0 && playerHeader.nHeight > 0) {
    m_parse->m_GAVInfo.nWidth = playerHeader.nWidth;
    m_parse->m_GAVInfo.nHeight = playerHeader.nHeight;
  }
  auto recorder = std::make_shared<CNetRecord>();
  HVAVInfo header = m_parse->m_GAVInfo;
  const int r = recorder->start(path, 1, 1, 1, &header, 0);
  m_recorder = recorder;
  auto self = shared_from_this();
  converters_.emplace_back([self, recorder] { self->toMp4_priv(recorder); });
  return r;
}

void QhlsPlay::toMp4_priv(std::shared_ptr<CNetRecord> recorder) {
  const int32_t totalVideo = m_parse->m_totalVideoFrame;
  const int32_t totalAudio = m_parse->m_totalAudioFrame;
  auto writeAll = [&](QhlsDataBuffer& store, int32_t total) {
    for (int32_t i = 0; i < total && recorder->state() == 0; ++i) {
      {
        std::lock_guard<std::mutex> lk(mutex_);
        if (!m_isRunning) return;
      }
      if (const HVFrame* f = store.getData(i)) recorder->write(f);
    }
  };
  writeAll(m_parse->m_videoBuffer, totalVideo);
  writeAll(m_parse->m_audioBuffer, totalAudio);
  recorder->stop();
  {
    std::lock_guard<std::mutex> lk(recMutex_);
    if (m_recorder == recorder) m_recorder.reset();
  }
  raiseText(text_, HV_CALLBACK_TYPE(14), 0);
}

void QhlsPlay::stopThreads() {
  {
    std::lock_guard<std::mutex> lk(mutex_);
    playing_ = false;
  }
  cv_.notify_all();
  join_unless_self(video_);
  join_unless_self(audio_);
}

void QhlsPlay::QhlsPlayDestroy() {
  {
    std::lock_guard<std::mutex> lk(mutex_);
    m_isPausing = false;
    m_isRunning = false;
  }
  stopThreads();
  std::vector<std::thread> converters;
  {
    std::lock_guard<std::mutex> lk(recMutex_);
    converters.swap(converters_);
  }
  for (std::thread& t : converters) join_unless_self(t);
}
