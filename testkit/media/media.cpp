/*
 * Makes test clips with external tools and takes media data apart for the tests. Programs run
 * through runProgram, which collects their output in files under mediaDir(). Clips are built at
 * the first request and shared afterwards; a clip that couldn't be made is null, and that null is
 * kept as well, so callers must check it. The splitters cut elementary streams into frames, and
 * walk searches the nested boxes of an MP4 file for findBox and findBoxes.
 */
#include "testkit/media/media.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>

#include "platform/foundation/safe_json.h"
#include "testkit/core/temp_dir.h"

#ifdef TK_HAVE_OPENCORE_AMRNB
#include <opencore-amrnb/interf_enc.h>
#endif

extern char** environ;

namespace tk {

namespace {

// A file that can't be opened gives an empty string, just like an empty file.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string uniqueName(const std::string& stem) {
  static std::mutex m;
  static int n = 0;
  // The lock keeps two threads from getting the same number and so writing to the same output
  // file.
  std::lock_guard<std::mutex> l(m);
  return mediaDir() + "/" + stem + std::to_string(++n);
}

}  // namespace

const std::string& mediaDir() {
  static TempDir dir;
  return dir.path();
}

// Runs a program found through PATH and waits for it. The result is its exit code, or -1 when it
// couldn't start or was ended by a signal. Output goes to files, not pipes, so a program that
// writes much can't stall while this side waits. `args` must hold at least the program name.
int runProgram(const std::vector<std::string>& args, std::string* out, std::string* err) {
  std::string outPath = uniqueName("out"), errPath = uniqueName("err");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  // These pointers refer to the strings in `args`, which outlive the spawn; the closing null marks
  // the end of the list.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The program starts with no signal blocked, whatever the calling thread blocks (the demo's world threads leave
  // the ending signals to its main thread), so a terminal's ^C still reaches it.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  int status = -1;
  if (rc == 0) {
    // A wait interrupted by a signal is taken up again, so the child is still reaped and its
    // status known.
    while (waitpid(pid, &status, 0) < 0) {
    }
    status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  if (out) *out = slurp(outPath);
  if (err) *err = slurp(errPath);
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return rc == 0 ? status : -1;
}

bool ffmpegHasEncoder(const std::string& name) {
  std::string out;
  if (runProgram({"ffmpeg", "-hide_banner", "-encoders"}, &out) != 0) return false;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string flags, enc;
    words >> flags >> enc;
    // Compares the whole second word of a line, so asking for one encoder isn't satisfied by a
    // longer name that contains it.
    if (enc == name) return true;
  }
  return false;
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::string s = slurp(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  return bool(out);
}

// Works in two passes: first the byte ranges between start codes, then the grouping of those units
// into frames. A frame ends when it already holds a slice and the next unit is a parameter set or
// similar prefix, or the first slice of a picture. SPS, PPS, key slice, P slice thus give two
// frames.
std::vector<Frame> splitAnnexB(const std::vector<uint8_t>& es, bool hevc) {
  // NAL units between start codes, trailing zero bytes dropped
  std::vector<std::pair<size_t, size_t>> nals;
  size_t n = es.size(), i = 0, start = SIZE_MAX;
  while (i + 3 <= n) {
    if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1) {
      if (start != SIZE_MAX) nals.push_back({start, i});
      start = i + 3;
      i += 3;
    } else {
      ++i;
    }
  }
  if (start != SIZE_MAX) nals.push_back({start, n});
  std::vector<Frame> frames;
  Frame cur;
  bool curHasVcl = false;
  for (auto [b, e] : nals) {
    while (e > b && es[e - 1] == 0) --e;
    if (e <= b) continue;
    // A first header byte of 0x40 is type 32 in HEVC; 0x67 is type 7 in H.264.
    int type = hevc ? (es[b] >> 1) & 0x3F : es[b] & 0x1F;
    bool vcl = hevc ? type < 32 : (type >= 1 && type <= 5);
    bool firstSlice = false;
    if (vcl) {
      size_t hdr = hevc ? 2 : 1;
      // In HEVC this bit is the first-slice flag. In H.264 it is the whole Exp-Golomb code for
      // first macroblock 0, so further slices of the same picture have it clear.
      firstSlice = b + hdr < e && (es[b + hdr] & 0x80);
    }
    bool prefix = hevc ? (type >= 32 && type <= 35) || type == 39 : (type == 6 || type == 7 || type == 8 || type == 9);
    if (curHasVcl && (prefix || (vcl && firstSlice))) {
      frames.push_back(std::move(cur));
      cur.clear();
      curHasVcl = false;
    }
    // Start codes of either length come out as four bytes, which is why makeVideo finds the unit
    // header at index 4.
    cur.insert(cur.end(), {0, 0, 0, 1});
    cur.insert(cur.end(), es.begin() + long(b), es.begin() + long(e));
    curHasVcl = curHasVcl || vcl;
  }
  if (!cur.empty()) frames.push_back(std::move(cur));
  return frames;
}

std::vector<Frame> splitAdts(const std::vector<uint8_t>& s) {
  std::vector<Frame> frames;
  size_t i = 0;
  while (i + 7 <= s.size() && s[i] == 0xFF && (s[i + 1] & 0xF0) == 0xF0) {
    // The 13-bit length covers header and payload and spans three bytes: low bits 0, then 0x2E and
    // 0x60, give 368 + 3 = 371.
    size_t len = ((s[i + 3] & 3u) << 11) | (size_t(s[i + 4]) << 3) | (s[i + 5] >> 5);
    // A length below the 7-byte header could leave the loop standing still, and a frame cut off by
    // the end of the data is dropped.
    if (len < 7 || i + len > s.size()) break;
    frames.emplace_back(s.begin() + long(i), s.begin() + long(i + len));
    i += len;
  }
  return frames;
}

namespace {

// Encodes a 4 s test pattern with a key picture each 25 frames. B-frames and scene cuts are
// switched off, so frames stay in display order and key pictures fall at fixed places.
std::unique_ptr<VideoClip> makeVideo(bool hevc) {
  auto clip = std::make_unique<VideoClip>();
  clip->hevc = hevc;
  clip->width = 320;
  clip->height = 240;
  clip->fps = 25;
  clip->esPath = mediaDir() + (hevc ? "/clip.h265" : "/clip.h264");
  std::vector<std::string> args = {
      "ffmpeg",   "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=4",
      "-pix_fmt", "yuv420p"};
  if (hevc) {
    args.insert(args.end(), {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                             "keyint=25:min-keyint=25:scenecut=0:bframes=0:repeat-headers=1:info=0:open-gop=0:"
                             "log-level=error",
                             "-bsf:v", "filter_units=remove_types=39|40", "-f", "hevc"});
  } else {
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-bf", "0", "-g", "25", "-sc_threshold", "0",
                             "-bsf:v", "filter_units=remove_types=6", "-f", "h264"});
  }
  args.push_back(clip->esPath);
  if (runProgram(args) != 0) return nullptr;
  clip->frames = splitAnnexB(readFile(clip->esPath), hevc);
  if (clip->frames.empty()) return nullptr;
  for (const auto& f : clip->frames) {
    int t = hevc ? (f[4] >> 1) & 0x3F : f[4] & 0x1F;
    // A frame counts as key when it opens with a VPS or SPS, which relies on the parameter sets
    // being repeated before each key picture.
    clip->key.push_back(hevc ? t == 32 : t == 7);
  }
  return clip;
}

std::unique_ptr<AudioClip> makeRaw(const std::string& codec, const std::string& fmt) {
  auto clip = std::make_unique<AudioClip>();
  clip->codec = codec;
  clip->sampleRate = 8000;
  clip->channels = 1;
  clip->frameMs = 40;
  clip->path = mediaDir() + "/clip." + fmt;
  if (runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                  "sine=frequency=440:sample_rate=8000:duration=4", "-ac", "1", "-f", fmt, clip->path}) != 0)
    return nullptr;
  auto data = readFile(clip->path);
  // G.711 takes one byte per sample, so 320 bytes are 40 ms at 8000 Hz; a shorter remainder is
  // left out.
  for (size_t i = 0; i + 320 <= data.size(); i += 320)
    clip->frames.emplace_back(data.begin() + long(i), data.begin() + long(i + 320));
  return clip;
}

std::unique_ptr<AudioClip> makeAac() {
  auto clip = std::make_unique<AudioClip>();
  clip->codec = "aac";
  clip->sampleRate = 44100;
  clip->channels = 2;
  // An AAC frame holds 1024 samples, about 23.2 ms at this rate.
  clip->frameMs = 1024 * 1000.0 / 44100;
  clip->path = mediaDir() + "/clip.aac";
  if (runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                  "sine=frequency=440:sample_rate=44100:duration=4", "-ac", "2", "-c:a", "aac", "-b:a", "64k", "-f",
                  "adts", clip->path}) != 0)
    return nullptr;
  clip->frames = splitAdts(readFile(clip->path));
  if (clip->frames.empty()) return nullptr;
  return clip;
}

// AMR-NB storage frames of 7.95 kbit/s (21 bytes each), two to a 40 ms device frame.
std::vector<uint8_t> amrFramesFromFfmpeg() {
  if (!ffmpegHasEncoder("libopencore_amrnb")) return {};
  std::string path = mediaDir() + "/clip.amr";
  if (runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                  "sine=frequency=440:sample_rate=8000:duration=4", "-ac", "1", "-c:a", "libopencore_amrnb", "-b:a",
                  "7.95k", "-f", "amr", path}) != 0)
    return {};
  auto data = readFile(path);
  // The six-byte file header is checked and removed, so what remains is frames alone, as the
  // library path also produces.
  if (data.size() < 6 || std::memcmp(data.data(), "#!AMR\n", 6) != 0) return {};
  return std::vector<uint8_t>(data.begin() + 6, data.end());
}

std::vector<uint8_t> amrFramesFromLibrary() {
#ifdef TK_HAVE_OPENCORE_AMRNB
  void* enc = Encoder_Interface_init(0);
  if (!enc) return {};
  std::vector<uint8_t> out;
  short pcm[160];
  unsigned char buf[64];
  for (int f = 0; f < 200; ++f) {
    // The phase runs on from the overall sample number, so the sine has no jump between frames;
    // 200 frames of 160 samples make 4 s.
    for (int i = 0; i < 160; ++i) pcm[i] = short(8000 * std::sin(2 * M_PI * 440 * (f * 160 + i) / 8000.0));
    int n = Encoder_Interface_Encode(enc, MR795, pcm, buf, 0);
    // makeAmr cuts the stream at fixed multiples of 21 bytes, so one frame of another size would
    // shift all later ones; the whole result is discarded.
    if (n != 21) {
      out.clear();
      break;
    }
    out.insert(out.end(), buf, buf + n);
  }
  Encoder_Interface_exit(enc);
  return out;
#else
  return {};
#endif
}

std::unique_ptr<AudioClip> makeAmr() {
  auto stream = amrFramesFromFfmpeg();
  // The linked library is the fallback for an ffmpeg without the AMR encoder.
  if (stream.empty()) stream = amrFramesFromLibrary();
  if (stream.empty()) return nullptr;
  auto clip = std::make_unique<AudioClip>();
  clip->codec = "amr";
  clip->sampleRate = 8000;
  clip->channels = 1;
  clip->frameMs = 40;
  for (size_t i = 0; i + 42 <= stream.size(); i += 42)
    clip->frames.emplace_back(stream.begin() + long(i), stream.begin() + long(i + 42));
  if (clip->frames.empty()) return nullptr;
  return clip;
}

}  // namespace

const VideoClip* h264Clip() {
  // The static runs makeVideo once, even with several threads calling, and keeps the clip alive
  // for the pointers handed out.
  static std::unique_ptr<VideoClip> c = makeVideo(false);
  return c.get();
}
const VideoClip* h265Clip() {
  static std::unique_ptr<VideoClip> c = makeVideo(true);
  return c.get();
}
const AudioClip* alawClip() {
  static std::unique_ptr<AudioClip> c = makeRaw("alaw", "alaw");
  return c.get();
}
const AudioClip* ulawClip() {
  static std::unique_ptr<AudioClip> c = makeRaw("ulaw", "mulaw");
  return c.get();
}
const AudioClip* amrClip() {
  static std::unique_ptr<AudioClip> c = makeAmr();
  return c.get();
}
const AudioClip* aacClip() {
  static std::unique_ptr<AudioClip> c = makeAac();
  return c.get();
}

// A failed run and an unreadable report both give a null value. Counting frames makes ffprobe read
// through the whole file.
Json::Value ffprobe(const std::string& path) {
  std::string out;
  if (runProgram(
          {"ffprobe", "-v", "error", "-print_format", "json", "-show_streams", "-show_format", "-count_frames", path},
          &out) != 0)
    return Json::Value();
  safe::ParseRules rules;
  rules.maxBytes = 64 << 20;  // ffprobe's own report of a test clip
  return safe::parse(out, rules).value_or(Json::Value());
}

Json::Value probeStream(const Json::Value& probe, const std::string& type) {
  for (const auto& s : safe::elements(safe::objectForKey(probe, "streams")))
    if (safe::text(s, "codec_type") == type) return s;
  return Json::Value();
}

// Decodes the file and throws the pictures and sound away, so just the error text is left; empty
// means no complaint. A failing exit without any text is turned into a message, so it can't pass
// for success.
std::string ffmpegDecodeErrors(const std::string& path) {
  std::string out, err;
  int rc = runProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"}, &out, &err);
  if (rc != 0 && err.empty()) err = "ffmpeg exited with " + std::to_string(rc);
  return err;
}

bool ffmpegCopy(const std::string& in, const std::string& out, const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
  // The extra arguments stand before -i, so ffmpeg applies them to the input.
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), {"-i", in, "-c", "copy", out});
  return runProgram(args) == 0;
}

namespace {

// Searches depth first. Without `all` it stops at the first match and returns true; with `all` it
// gathers the matches and goes on, so it returns false even when it found some. A matching box is
// not searched for further ones inside it.
bool walk(const uint8_t* p, size_t n, const char* type, std::vector<uint8_t>* payload,
          std::vector<std::vector<uint8_t>>* all = nullptr) {
  size_t i = 0;
  while (i + 8 <= n) {
    // The size includes the header. The value 1 means that a 64-bit size follows the type, and 0
    // that the box reaches to the end of its surroundings.
    uint64_t size = (uint64_t(p[i]) << 24) | (p[i + 1] << 16) | (p[i + 2] << 8) | p[i + 3];
    size_t hdr = 8;
    if (size == 1 && i + 16 <= n) {
      size = 0;
      for (int k = 0; k < 8; ++k) size = (size << 8) | p[i + 8 + k];
      hdr = 16;
    } else if (size == 0) {
      size = n - i;
    }
    // Comparing with the bytes left avoids an overflowing sum, and the lower bound keeps the
    // payload length from wrapping below zero.
    if (size < hdr || size > n - i) return false;
    std::string t(reinterpret_cast<const char*>(p + i + 4), 4);
    const uint8_t* body = p + i + hdr;
    size_t len = size_t(size) - hdr;
    if (t == type) {
      if (all) {
        all->emplace_back(body, body + len);
        i += size_t(size);
        continue;
      }
      if (payload) payload->assign(body, body + len);
      return true;
    }
    // The number of fixed bytes before the child boxes; SIZE_MAX marks a box that isn't entered.
    // An stsd has 8 such bytes, a video sample entry 78 and an audio one 28.
    size_t skip = SIZE_MAX;
    if (t == "moov" || t == "trak" || t == "mdia" || t == "minf" || t == "stbl" || t == "dinf" || t == "edts")
      skip = 0;
    else if (t == "stsd")
      skip = 8;
    else if (t == "avc1" || t == "hvc1" || t == "hev1")
      skip = 78;
    else if (t == "mp4a")
      skip = 28;
    if (skip != SIZE_MAX && skip <= len && walk(body + skip, len - skip, type, payload, all)) return true;
    i += size_t(size);
  }
  return false;
}

}  // namespace

// `payload` may be null to ask just whether the box exists, and is left as it was when there is
// none.
bool findBox(const std::vector<uint8_t>& file, const char* type, std::vector<uint8_t>* payload) {
  return walk(file.data(), file.size(), type, payload);
}

std::vector<std::vector<uint8_t>> findBoxes(const std::vector<uint8_t>& file, const char* type) {
  std::vector<std::vector<uint8_t>> all;
  // The return value says nothing in this mode; boxes gathered before a malformed one stay in the
  // result.
  walk(file.data(), file.size(), type, nullptr, &all);
  return all;
}

}  // namespace tk
