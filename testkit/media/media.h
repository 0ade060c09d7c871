// Test media made on the spot with ffmpeg's test sources, cut into frames the way devices send them,
// and ffprobe/ffmpeg as independent judges of the MP4 files we write.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tk {

using Frame = std::vector<uint8_t>;

// Runs a program (no shell) and captures its standard output and error. Returns the exit status,
// or -1 when it could not be started.
int runProgram(const std::vector<std::string>& args, std::string* out = nullptr, std::string* err = nullptr);

bool ffmpegHasEncoder(const std::string& name);

std::vector<uint8_t> readFile(const std::string& path);
bool writeFile(const std::string& path, const std::vector<uint8_t>& data);

// Cuts an Annex-B elementary stream into access units. Every NAL unit gets a 4-byte start code, so the
// first frame holds the parameter sets and the key frame in one buffer.
std::vector<Frame> splitAnnexB(const std::vector<uint8_t>& es, bool hevc);
// Cuts an ADTS stream into its frames (header included).
std::vector<Frame> splitAdts(const std::vector<uint8_t>& stream);

struct VideoClip {
  bool hevc = false;
  int width = 0, height = 0;
  double fps = 25;
  std::string esPath;  // the elementary stream as ffmpeg wrote it
  std::vector<Frame> frames;
  std::vector<bool> key;  // frame begins with parameter sets and holds a key picture
};

struct AudioClip {
  std::string codec;  // "alaw", "ulaw", "amr", "aac"
  int sampleRate = 0, channels = 0;
  double frameMs = 0;
  std::string path;  // the raw stream as written
  std::vector<Frame> frames;
};

// Clips of a few seconds (320x240 at 25 fps), made once per test process. Video clips carry a key
// frame with parameter sets every 25 frames. Returns null when the tool chain cannot make it.
const VideoClip* h264Clip();
const VideoClip* h265Clip();
// 40 ms G.711 frames of 320 bytes, 40 ms AMR-NB frames of 42 bytes (two 7.95 kbit/s frames),
// ADTS AAC-LC 44.1 kHz stereo.
const AudioClip* alawClip();
const AudioClip* ulawClip();
const AudioClip* amrClip();
const AudioClip* aacClip();

// A folder that lives as long as the test process.
const std::string& mediaDir();

// ffprobe -show_streams -show_format -count_frames as JSON (null on failure).
Json::Value ffprobe(const std::string& path);
// The stream of the given codec_type ("video" / "audio") of a probe, or null.
Json::Value probeStream(const Json::Value& probe, const std::string& type);
// What `ffmpeg -v error -i path -f null -` prints (empty = decoded without complaint).
std::string ffmpegDecodeErrors(const std::string& path);
// `ffmpeg -i in <extra> -c copy out`; true on success.
bool ffmpegCopy(const std::string& in, const std::string& out, const std::vector<std::string>& extra = {});

// Finds the payload of the first box of `type` anywhere in an MP4 file's box tree.
bool findBox(const std::vector<uint8_t>& file, const char* type, std::vector<uint8_t>* payload);
// The payloads of every box of `type`, in file order.
std::vector<std::vector<uint8_t>> findBoxes(const std::vector<uint8_t>& file, const char* type);

}  // namespace tk
