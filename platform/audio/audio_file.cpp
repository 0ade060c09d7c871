/*
 * Reads a sound file into 16-bit samples and writes such samples as WAV or AAC. decodeAudioFile
 * and writeAacFile run through FFmpeg functions that tvav::load makes available, so load must
 * succeed before any of them is called; writeWavFile builds its bytes by hand and needs no
 * library. Samples are interleaved in all three, and a count means single values over all
 * channels, not frames. Decoding keeps the sample rate and reduces the sound to one or two
 * channels.
 */
#include "platform/audio/audio_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/av/av_loader.h"

namespace tv::audio {
namespace {

// Releases what was allocated on every return path, in reverse order of creation; pointers still
// null are skipped by FFmpeg. Create it only after tvav::load has succeeded, because the
// destructor calls tvav functions itself.
struct Cleanup {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* pkt = nullptr;
  AVFrame* frame = nullptr;
  ~Cleanup() {
    tvav::av_frame_free(&frame);
    tvav::av_packet_free(&pkt);
    tvav::swr_free(&swr);
    tvav::avcodec_free_context(&codec);
    tvav::avformat_close_input(&fmt);
  }
};

// Writes the low byte first, as WAV requires: 0x1234 becomes 34 12. Higher bits are dropped, which
// put32 relies on for its two halves.
void put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

}  // namespace

// Decodes the best audio stream packet by packet and collects the converted samples in out. On
// failure error holds the reason and out.samples is empty. Damage in part of a file is tolerated
// as long as some sound comes out.
bool decodeAudioFile(const std::string& path, DecodedAudio& out, std::string& error) {
  out = {};
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "no such file";
    return false;
  }
  if (uint64_t(st.st_size) > kMaxAudioFileBytes) {
    error = "file too large";
    return false;
  }
  if (!tvav::load(&error)) return false;
  Cleanup c;
  if (tvav::avformat_open_input(&c.fmt, path.c_str(), nullptr, nullptr) < 0 ||
      tvav::avformat_find_stream_info(c.fmt, nullptr) < 0) {
    error = "not a sound file";
    return false;
  }
  const AVCodec* decoder = nullptr;
  int stream = tvav::av_find_best_stream(c.fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (stream < 0 || !decoder) {
    error = "no sound in the file";
    return false;
  }
  c.codec = tvav::avcodec_alloc_context3(decoder);
  if (!c.codec || tvav::avcodec_parameters_to_context(c.codec, c.fmt->streams[stream]->codecpar) < 0 ||
      tvav::avcodec_open2(c.codec, decoder, nullptr) < 0) {
    error = "cannot decode the sound";
    return false;
  }
  int rate = c.codec->sample_rate;
  int inChannels = c.codec->ch_layout.nb_channels;
  if (rate < 1000 || rate > 192000 || inChannels < 1 || inChannels > 16) {
    error = "unsupported sound format";
    return false;
  }
  out.sampleRate = uint32_t(rate);
  // Mono stays mono and everything wider is mixed to stereo, so a file with six channels gives
  // two.
  out.channels = inChannels >= 2 ? 2 : 1;
  AVChannelLayout outLayout;
  tvav::av_channel_layout_default(&outLayout, int(out.channels));
  // The rate is the same on both sides, so only the sample format and the channel count change.
  if (tvav::swr_alloc_set_opts2(&c.swr, &outLayout, AV_SAMPLE_FMT_S16, rate, &c.codec->ch_layout, c.codec->sample_fmt,
                                rate, 0, nullptr) < 0 ||
      tvav::swr_init(c.swr) < 0) {
    error = "cannot convert the sound";
    return false;
  }
  // The limit counts single samples, so the number of frames is multiplied by the channels.
  const size_t maxSamples = size_t(kMaxAudioSeconds * rate) * out.channels;
  // A raw ADTS stream carries no note of the encoder's delay; AAC encoders put 1024 frames of it in front,
  // which are dropped so the sound lasts what was recorded.
  size_t skipSamples = 0;
  if (c.codec->codec_id == AV_CODEC_ID_AAC && c.fmt->iformat && std::string(c.fmt->iformat->name) == "aac")
    skipSamples = 1024 * out.channels;
  c.pkt = tvav::av_packet_alloc();
  c.frame = tvav::av_frame_alloc();
  bool damaged = false;
  // Takes every frame the decoder has ready. True means that reading may go on, even after a
  // damaged frame; false means that decoding must stop.
  auto drain = [&]() -> bool {
    for (;;) {
      int r = tvav::avcodec_receive_frame(c.codec, c.frame);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) {
        damaged = true;
        return true;
      }
      // This is an upper bound. The vector grows by that much and is then cut to what was
      // converted: with two channels, room for 1056 frames and 1024 delivered, it grows by 2112
      // values and keeps 2048.
      int room = tvav::swr_get_out_samples(c.swr, c.frame->nb_samples);
      if (room < 0) return false;
      size_t at = out.samples.size();
      out.samples.resize(at + size_t(room) * out.channels);
      uint8_t* dst = reinterpret_cast<uint8_t*>(out.samples.data() + at);
      int got = tvav::swr_convert(c.swr, &dst, room, const_cast<const uint8_t**>(c.frame->extended_data),
                                  c.frame->nb_samples);
      out.samples.resize(at + size_t(std::max(got, 0)) * out.channels);
      tvav::av_frame_unref(c.frame);
      if (out.samples.size() > maxSamples) return false;
    }
  };
  while (tvav::av_read_frame(c.fmt, c.pkt) >= 0) {
    if (c.pkt->stream_index == stream) {
      if (tvav::avcodec_send_packet(c.codec, c.pkt) < 0) damaged = true;
      if (!drain()) {
        tvav::av_packet_unref(c.pkt);
        error = "sound too long";
        out = {};
        return false;
      }
    }
    tvav::av_packet_unref(c.pkt);
  }
  // A null packet tells the decoder that the input has ended, so the frames it still holds come
  // out in the last drain.
  tvav::avcodec_send_packet(c.codec, nullptr);
  if (!drain()) {
    error = "sound too long";
    out = {};
    return false;
  }
  // The minimum keeps the erase within the vector when the sound is shorter than the delay.
  out.samples.erase(out.samples.begin(), out.samples.begin() + std::min(skipSamples, out.samples.size()));
  if (out.samples.empty()) {
    error = damaged ? "damaged sound" : "no sound in the file";
    out = {};
    return false;
  }
  return true;
}

// Builds the whole file in memory, then writes it. The limit on count leaves space in the 32-bit
// size field for the 36 header bytes added to the data.
bool writeWavFile(const std::string& path, const int16_t* samples, size_t count, uint32_t sampleRate,
                  uint32_t channels) {
  if (channels < 1 || channels > 2 || count * 2 > 0xFFFFFF00ULL) return false;
  std::vector<uint8_t> b;
  uint32_t dataBytes = uint32_t(count * 2);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  // This size leaves out the first 8 bytes of the file: 4 for WAVE, 24 for the format chunk and 8
  // for the data chunk header make 36.
  put32(b, 36 + dataBytes);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(b, 16);
  put16(b, 1);
  put16(b, channels);
  put32(b, sampleRate);
  // Bytes per second: 44100 Hz in stereo gives 44100 * 2 * 2 = 176400.
  put32(b, sampleRate * channels * 2);
  put16(b, channels * 2);
  put16(b, 16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put32(b, dataBytes);
  for (size_t i = 0; i < count; ++i) put16(b, uint16_t(samples[i]));
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t off = 0;
  while (off < b.size()) {
    // A write may take only part of the data, so the loop goes on from off; the final comparison
    // tells whether all of it was written.
    ssize_t w = ::write(fd, b.data() + off, b.size() - off);
    if (w <= 0) break;
    off += size_t(w);
  }
  ::close(fd);
  return off == b.size();
}

// Converts the samples to planar float, encodes them in blocks and writes the packets as an ADTS
// stream. The encoder must be open before its parameters are copied to the stream, and the header
// must be written before the first packet.
bool writeAacFile(const std::string& path, const int16_t* samples, size_t count, uint32_t sampleRate,
                  uint32_t channels) {
  if (channels < 1 || channels > 2 || sampleRate < 8000 || sampleRate > 48000) return false;
  if (!tvav::load()) return false;
  const AVCodec* encoder = tvav::avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!encoder) return false;
  AVFormatContext* oc = nullptr;
  if (tvav::avformat_alloc_output_context2(&oc, nullptr, "adts", path.c_str()) < 0 || !oc) return false;
  Cleanup c;  // frees the encoder, converter, packet and frame
  // Declared after c, so it runs first, closing the output and freeing its context before the
  // encoder goes. c.fmt stays null, because avformat_close_input is meant for input contexts.
  struct OutputGuard {
    AVFormatContext* oc;
    ~OutputGuard() {
      if (oc->pb) tvav::avio_closep(&oc->pb);
      tvav::avformat_free_context(oc);
    }
  } guard{oc};
  c.codec = tvav::avcodec_alloc_context3(encoder);
  if (!c.codec) return false;
  c.codec->sample_rate = int(sampleRate);
  c.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c.codec->bit_rate = channels * 48000;
  tvav::av_channel_layout_default(&c.codec->ch_layout, int(channels));
  if (tvav::avcodec_open2(c.codec, encoder, nullptr) < 0) return false;
  AVStream* st = tvav::avformat_new_stream(oc, nullptr);
  if (!st || tvav::avcodec_parameters_from_context(st->codecpar, c.codec) < 0) return false;
  // One tick is one frame of samples, so pts can simply count frames.
  st->time_base = AVRational{1, int(sampleRate)};
  // The file is made owner-only before FFmpeg opens it.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  if (tvav::avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || tvav::avformat_write_header(oc, nullptr) < 0)
    return false;
  if (tvav::swr_alloc_set_opts2(&c.swr, &c.codec->ch_layout, AV_SAMPLE_FMT_FLTP, int(sampleRate), &c.codec->ch_layout,
                                AV_SAMPLE_FMT_S16, int(sampleRate), 0, nullptr) < 0 ||
      tvav::swr_init(c.swr) < 0)
    return false;
  c.pkt = tvav::av_packet_alloc();
  c.frame = tvav::av_frame_alloc();
  const int frameSize = c.codec->frame_size > 0 ? c.codec->frame_size : 1024;
  // The division drops an incomplete last frame when count is odd in stereo.
  size_t frames = count / channels;
  int64_t pts = 0;
  bool ok = true;
  auto pump = [&]() {
    while (tvav::avcodec_receive_packet(c.codec, c.pkt) == 0) {
      // The muxer may have chosen another time base when the header was written, so the times are
      // converted for each packet.
      tvav::av_packet_rescale_ts(c.pkt, c.codec->time_base, st->time_base);
      c.pkt->stream_index = st->index;
      if (tvav::av_interleaved_write_frame(oc, c.pkt) < 0) ok = false;
    }
  };
  // Only the last block may be short: 2500 frames with a frame size of 1024 go in as 1024, 1024
  // and 452.
  for (size_t at = 0; at < frames && ok; at += size_t(frameSize)) {
    int n = int(std::min<size_t>(size_t(frameSize), frames - at));
    // Clears all fields, so they are set again below. A new buffer is requested for each block
    // because the encoder may still hold the previous one.
    tvav::av_frame_unref(c.frame);
    c.frame->nb_samples = n;
    c.frame->format = AV_SAMPLE_FMT_FLTP;
    tvav::av_channel_layout_copy(&c.frame->ch_layout, &c.codec->ch_layout);
    c.frame->sample_rate = int(sampleRate);
    if (tvav::av_frame_get_buffer(c.frame, 0) < 0) return false;
    // at counts frames, so the offset is multiplied by the channels: frame 1024 in stereo starts
    // at sample 2048.
    const uint8_t* src = reinterpret_cast<const uint8_t*>(samples + at * channels);
    if (tvav::swr_convert(c.swr, c.frame->extended_data, n, &src, n) != n) return false;
    c.frame->pts = pts;
    pts += n;
    if (tvav::avcodec_send_frame(c.codec, c.frame) < 0) return false;
    pump();
  }
  // A null frame starts the flush. The packets the encoder held back must be written before the
  // trailer.
  tvav::avcodec_send_frame(c.codec, nullptr);
  pump();
  return ok && tvav::av_write_trailer(oc) == 0;
}

}  // namespace tv::audio
