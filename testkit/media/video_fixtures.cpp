/*
 * Builds test videos by running ffmpeg on a synthetic source, and turns streams back into raw
 * planes that serve as the reference. The encoding functions write into mediaDir() and return a
 * path, which can go straight into ffmpegDecodeYuv; the planes it returns can then be passed as
 * `ref` to samePlane or firstDifferentRow. Data moves between the steps as files, and a failed
 * ffmpeg run shows up as an empty path or an empty list of frames.
 */
#include "testkit/media/video_fixtures.h"

#include <cstring>

#include "testkit/media/media.h"

namespace tk {

std::vector<YuvFrame> ffmpegDecodeYuv(const std::string& path, int width, int height,
                                      const std::vector<std::string>& extra, const std::string& pixFmt) {
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error"};
  args.insert(args.end(), extra.begin(), extra.end());
  // The output name comes from the input path alone and -y overwrites it, so two decodes of one
  // path must not run at the same time.
  std::string out = path + ".ref.yuv";
  args.insert(args.end(), {"-i", path, "-f", "rawvideo", "-pix_fmt", pixFmt, "-y", out});
  std::vector<YuvFrame> frames;
  if (runProgram(args) != 0) return frames;
  std::vector<uint8_t> raw = readFile(out);
  // Width and height must be positive and even, since the chroma size is halved with integer
  // division. At 320x240 a frame is 76800 luma bytes plus twice 19200 chroma bytes, 115200 in all.
  const size_t ys = size_t(width) * height, cs = size_t(width / 2) * (height / 2);
  // A trailing piece shorter than a whole frame is left out, so callers that expect a certain
  // number of frames should check the size of the result.
  for (size_t at = 0; at + ys + 2 * cs <= raw.size(); at += ys + 2 * cs) {
    YuvFrame f;
    f.width = width;
    f.height = height;
    f.y.assign(raw.begin() + long(at), raw.begin() + long(at + ys));
    f.u.assign(raw.begin() + long(at + ys), raw.begin() + long(at + ys + cs));
    f.v.assign(raw.begin() + long(at + ys + cs), raw.begin() + long(at + ys + 2 * cs));
    frames.push_back(std::move(f));
  }
  return frames;
}

// The file is named after `name` and the codec only; a second call with the same pair overwrites
// the first stream, whatever its size or gop.
std::string makeVideoStream(bool hevc, int width, int height, int frames, int gop, const std::string& name) {
  std::string path = mediaDir() + "/" + name + (hevc ? ".h265" : ".h264");
  std::string src = "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=25";
  std::vector<std::string> args = {
      "ffmpeg",   "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", src, "-frames:v", std::to_string(frames),
      "-pix_fmt", "yuv420p"};
  std::string g = std::to_string(gop);
  if (hevc) {
    // Equal keyint and min-keyint with scene cuts off pin the key frames to multiples of gop: 50
    // frames at gop 25 have them at 0 and 25.
    args.insert(args.end(),
                {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                 "keyint=" + g + ":min-keyint=" + g + ":scenecut=0:bframes=0:info=0:log-level=error", "-f", "hevc"});
  } else {
    // With -sc_threshold 0 a scene change cannot add a key frame between the multiples of -g.
    args.insert(args.end(),
                {"-c:v", "libx264", "-preset", "veryfast", "-bf", "0", "-g", g, "-sc_threshold", "0", "-f", "h264"});
  }
  args.push_back(path);
  return runProgram(args) == 0 ? path : std::string();
}

std::string makeBaselineStream(int width, int height, int frames, int gop, int qp, const std::string& name) {
  std::string path = mediaDir() + "/" + name + ".h264";
  std::string src = "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=25";
  std::string g = std::to_string(gop);
  // Moving content (testsrc2 scrolls) with noise so that every macroblock kind and residual shows up.
  // ipratio 1 (and ffmpeg's own I-frame factor 1) keeps intra frames at the asked QP too.
  std::string params = "keyint=" + g + ":min-keyint=" + g +
                       ":scenecut=0:bframes=0:ref=1:slices=1:cabac=0:8x8dct=0:deblock=2,2:weightp=0"
                       ":partitions=p8x8,i4x4:ipratio=1.0:qp=" +
                       std::to_string(qp) + ":aq-mode=0:mbtree=0:psy=0:trellis=0";
  // The noise is temporal (allf=t), so it changes from frame to frame and prediction from the
  // previous picture leaves something to code.
  std::vector<std::string> args = {"ffmpeg",
                                   "-nostdin",
                                   "-v",
                                   "error",
                                   "-y",
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   src,
                                   "-vf",
                                   "noise=alls=12:allf=t",
                                   "-frames:v",
                                   std::to_string(frames),
                                   "-pix_fmt",
                                   "yuv420p",
                                   "-c:v",
                                   "libx264",
                                   "-profile:v",
                                   "baseline",
                                   "-preset",
                                   "medium",
                                   "-threads",
                                   "1",
                                   "-i_qfactor",
                                   "1",
                                   "-x264-params",
                                   params,
                                   "-f",
                                   "h264",
                                   path};
  return runProgram(args) == 0 ? path : std::string();
}

// Only the first w bytes of each row are compared, so padding up to the pitch may hold anything.
// With w 320 and pitch 384, row 2 compares plane bytes from 768 with ref bytes from 640. A ref too
// short for w x h reports row 0 without reading either buffer.
int firstDifferentRow(const uint8_t* plane, int pitch, const std::vector<uint8_t>& ref, int w, int h) {
  if (ref.size() < size_t(w) * h) return 0;
  for (int r = 0; r < h; ++r)
    if (std::memcmp(plane + long(r) * pitch, ref.data() + size_t(r) * w, size_t(w)) != 0) return r;
  return -1;
}

bool samePlane(const uint8_t* plane, int pitch, const std::vector<uint8_t>& ref, int w, int h) {
  return firstDifferentRow(plane, pitch, ref, w, h) < 0;
}

}  // namespace tk
