#include "QLKPlayerSDK/HVLocalMP4.h"

#include <cstring>

#include "QLKPlayerSDK/utils/hvlog.h"
#include "QLKPlayerSDK/utils/putils.h"
#include "platform/base/clock.h"

namespace {
std::mutex g_openMutex;
int32_t g_lastId = 0xFFFFF;
}  // namespace

HVLocalMP4::~HVLocalMP4() {
  end();
  HV_INFO("~HV_LOCAL_MP4");
  if (reader_) QP_UnpkgClose(reader_);
  HV_INFO("~HV_LOCAL_MP4");
}

int HVLocalMP4::open(const char* path, StreamFn stream, TextFn text) {
  HV_INFO("open");
  stream_ = stream;
  text_ = text;
  if (!path) return -1;
  reader_ = QP_UnpkgOpen(path, &info_, 0);
  HV_INFO("iNumVideoSamples:%d dFrameRate:%f iNumAudioSamples:%d", int(info_.videoSampleCount), info_.frameRate,
          int(info_.audioSampleCount));
  if (!reader_) return -1;
  std::lock_guard<std::mutex> lk(g_openMutex);
  header_ = HVAVInfo{};
  header_.nDeviceType = 0;
  header_.eVencType = strcmp(info_.videoCode, "avc1") == 0 ? 1 : 2;
  std::string a(info_.audioCode, strnlen(info_.audioCode, 7));
  int ac = a == "alaw" ? 1 : a == "ulaw" ? 2 : 0;
  header_.eAencType = header_.nAudioType = ac;
  header_.nWidth = int32_t(info_.width);
  header_.nHeight = int32_t(info_.height);
  header_.nRecordTotalFrames = int32_t(info_.videoSampleCount);
  header_.fFrameRate = float(info_.frameRate);
  header_.nAudioBits = 16;
  header_.nAudioSampleRate = 8000;
  header_.nAudioChannels = 0;
  header_.is05 = 0;
  header_.nStartCode = 0;
  header_.nReserved = 0;
  m_adapterD = ++g_lastId;
  HV_INFO("video type === %s, audio type === %s m_adapterD:%d", info_.videoCode, a.c_str(), m_adapterD);
  return m_adapterD;
}

int HVLocalMP4::seek(int n) {
  HV_INFO("VideoFrameNo:%d", n);
  if (!reader_) return 1;
  std::lock_guard<std::mutex> lk(mutex_);
  std::lock_guard<std::mutex> rl(readMutex_);
  int key = QP_UnpkgFindKeyFrame(reader_, n, 0);
  if (key >= 1) m_keyFrameNo = key;
  uint64_t vts = 0, ats = 0;
  int audio = QP_UnpkgFindAudioFrame(reader_, m_keyFrameNo, &vts, &ats);
  if (audio >= 1) {
    m_audioFrameNo = audio;
    m_videoPts = vts;
    m_audioPts = ats;
  }
  HV_INFO("m_keyFrameNo:%d，m_audioFrameNo:%d m_videoPts:%llu m_audioPts:%llu", m_keyFrameNo, m_audioFrameNo,
          static_cast<unsigned long long>(m_videoPts), static_cast<unsigned long long>(m_audioPts));
  return 1;
}

int HVLocalMP4::play() {
  if (!reader_ || video_.joinable()) return 1;
  HVFrame h{};
  h.nType = HV_FRAME_HEADER;
  h.nSize = sizeof(HVAVInfo);
  h.pBuf = reinterpret_cast<uint8_t*>(&header_);
  if (stream_) stream_(m_adapterD, &h);
  // A file without a frame rate is paced at 25 frames per second.
  m_timeBetweenFrames = info_.frameRate > 0 ? 1000.0 / info_.frameRate : 40.0;
  HV_INFO("iNumVideoSamples:%d", int(info_.videoSampleCount));
  if (text_)
    text_(HV_CB_LOCAL_TOTAL, m_adapterD, int32_t(info_.videoSampleCount), reinterpret_cast<const uint8_t*>(""), 0);
  {
    std::lock_guard<std::mutex> lk(mutex_);
    running_ = true;
    audioDone_ = false;
  }
  auto self = shared_from_this();
  video_ = std::thread([self] { self->videoThread(); });
  audio_ = std::thread([self] { self->audioThread(); });
  return 1;
}

void HVLocalMP4::pause() {
  std::lock_guard<std::mutex> lk(mutex_);
  paused_ = true;
}

void HVLocalMP4::resume() {
  {
    std::lock_guard<std::mutex> lk(mutex_);
    paused_ = false;
  }
  cv_.notify_all();
}

void HVLocalMP4::end() {
  {
    std::lock_guard<std::mutex> lk(mutex_);
    running_ = false;
    ending_ = true;
  }
  cv_.notify_all();
  // Called on one of the pacing threads itself (an event it raised ended the player, and the thread's
  // reference was the last), that thread cannot be joined: it ends right after this.
  join_unless_self(video_);
  join_unless_self(audio_);
}

void HVLocalMP4::pace(int64_t ms) {
  if (ms <= 0) return;
  std::unique_lock<std::mutex> lk(mutex_);
  auto& clock = tv::defaultClock();
  int64_t deadline = clock.steadyUs() + ms * 1000;
  while (!ending_ && clock.steadyUs() < deadline) clock.waitUntil(cv_, lk, deadline);
}

void HVLocalMP4::videoThread() {
  const int64_t step = int64_t(m_timeBetweenFrames);
  for (;;) {
    int32_t no;
    {
      std::lock_guard<std::mutex> lk(mutex_);
      if (m_keyFrameNo > int32_t(info_.videoSampleCount)) break;
      if (!running_) break;
      no = m_keyFrameNo;
      if (paused_) {
        no = -1;
      }
    }
    if (no < 0) {
      HV_INFO("m_timeBetweenFrames:%f", m_timeBetweenFrames);
      pace(step);
      continue;
    }
    HV_INFO("m_keyFrameNo:%d", no);
    QP_UnpkgFrame f{};
    f.type = 1;
    f.number = uint32_t(no);
    int got;
    {
      std::lock_guard<std::mutex> rl(readMutex_);
      got = QP_UnpkgOneFrame(reader_, &f);
    }
    if (got == 1 && f.data && f.size > 0) {
      HVFrame v{};
      v.nType = f.key ? HV_FRAME_I : HV_FRAME_P2;
      v.nSize = int32_t(f.size);
      v.ullTs = f.timestamp;
      v.pBuf = f.data;
      {
        std::lock_guard<std::mutex> lk(mutex_);
        m_videoPts = f.timestamp;
      }
      cv_.notify_all();
      if (stream_) stream_(m_adapterD, &v);
      if (text_) text_(HV_CB_LOCAL_POS, m_adapterD, no, reinterpret_cast<const uint8_t*>(""), 0);
      HV_INFO("nSize:%d bKeyFrame:%d ullTs:%llu", int(f.size), int(f.key),
              static_cast<unsigned long long>(f.timestamp));
    }
    {
      std::lock_guard<std::mutex> lk(mutex_);
      // A seek may have moved the number meanwhile; advance from where the read was.
      if (m_keyFrameNo == no) m_keyFrameNo = no + 1;
    }
    pace(step);
  }
  {
    std::unique_lock<std::mutex> lk(mutex_);
    bool ended = ending_;
    running_ = false;
    cv_.notify_all();
    // The audio thread sees running cleared and stops; wait for it (it never waits on us here).
    while (!audioDone_ && !ended) {
      tv::defaultClock().waitFor(cv_, lk, 30000);
      ended = ending_;
    }
    if (ended) return;
  }
  HVFrame endFrame{};
  endFrame.nType = HV_FRAME_LOCAL_END;
  if (stream_) stream_(m_adapterD, &endFrame);
}

void HVLocalMP4::audioThread() {
  HV_INFO("m_audioFrameNo:%d totalAudioFrameNum:%d", m_audioFrameNo, int(info_.audioSampleCount));
  const int64_t step = int64_t(m_timeBetweenFrames);
  for (;;) {
    int32_t no;
    int64_t ahead = 0;
    bool paused;
    {
      std::lock_guard<std::mutex> lk(mutex_);
      if (m_audioFrameNo > int32_t(info_.audioSampleCount) || !running_) break;
      paused = paused_;
      no = m_audioFrameNo;
      HV_INFO("m_audioFrameNo:%d m_audioPts:%llu m_videoPts:%llu", no, static_cast<unsigned long long>(m_audioPts),
              static_cast<unsigned long long>(m_videoPts));
      if (m_videoPts < m_audioPts) ahead = int64_t(m_audioPts - m_videoPts);
    }
    if (paused) {
      pace(step);
      continue;
    }
    if (ahead > 0) {
      // Wait for the video clock to catch up; a new video sample wakes us.
      std::unique_lock<std::mutex> lk(mutex_);
      auto& clock = tv::defaultClock();
      int64_t deadline = clock.steadyUs() + ahead * 1000;
      uint64_t v = m_videoPts;
      while (!ending_ && running_ && m_videoPts == v && clock.steadyUs() < deadline) clock.waitUntil(cv_, lk, deadline);
      continue;
    }
    QP_UnpkgFrame f{};
    f.type = 2;
    f.number = uint32_t(no);
    int got;
    {
      std::lock_guard<std::mutex> rl(readMutex_);
      got = QP_UnpkgOneFrame(reader_, &f);
    }
    if (got == 1 && f.data) {
      HVFrame a{};
      a.nType = HV_FRAME_AUDIO;
      a.nSize = int32_t(f.size);
      a.ullTs = f.timestamp;
      a.pBuf = f.data;
      {
        std::lock_guard<std::mutex> lk(mutex_);
        m_audioPts = f.timestamp;
      }
      if (stream_) stream_(m_adapterD, &a);
    } else {
      HV_INFO("QP_UnpkgOneFrame false");
    }
    std::lock_guard<std::mutex> lk(mutex_);
    if (m_audioFrameNo == no) m_audioFrameNo = no + 1;
  }
  std::lock_guard<std::mutex> lk(mutex_);
  audioDone_ = true;
  cv_.notify_all();
}
