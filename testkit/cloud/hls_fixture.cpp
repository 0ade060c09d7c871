#include "testkit/cloud/hls_fixture.h"

#include <fstream>
#include <sstream>

#include "testkit/core/shell_command.h"

namespace tk::cloud {

bool makeHlsRecording(const std::string& dir, const std::string& name, int seconds) {
  std::string cmd =
      "ffmpeg -nostdin -y -v error -f lavfi -i testsrc=size=160x120:rate=25 -t " + std::to_string(seconds) +
      " -c:v libx264 -pix_fmt yuv420p -g 25 -bf 0 -f hls -hls_time 1 -hls_list_size 0 -hls_segment_filename '" + dir +
      "/seg%d.ts' '" + dir + "/" + name + ".m3u8'";
  return tk::runShellCommand(cmd) == 0;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace tk::cloud
