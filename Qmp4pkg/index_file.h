// The recording index file written beside an MP4 recording: a 1024-byte head with the stream's
// parameters, then 40-byte frame records in blocks of 25.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qmp4 {

struct IndexRecord {
  uint8_t kind = 0;  // 'V' or 'A'
  uint8_t mark = 0;
  uint64_t frameNumber = 0;
  uint64_t size = 0;
  uint64_t timestamp = 0;
  uint64_t position = 0;
};

class IndexFile {
 public:
  static constexpr size_t kHeadSize = 1024;
  static constexpr size_t kRingSize = 25;
  static constexpr size_t kRecordSize = 40;
  // The parameter-set block ends before the AAC bytes at 1008.
  static constexpr size_t kMaxParamBlock = 976;

  IndexFile() = default;
  ~IndexFile();
  IndexFile(const IndexFile&) = delete;
  IndexFile& operator=(const IndexFile&) = delete;

  // Opens (creates, truncates, owner-only). Prints a line and stays closed on failure.
  bool open(const std::string& path);
  void close();
  bool isOpen() const { return fd_ >= 0; }

  void writeAacParams(uint8_t objectType, uint8_t channels, uint32_t sampleRate);
  void writeHead(bool audio, const char* audioCode, bool video, const char* videoCode, float frameRate, uint32_t width,
                 uint32_t height);
  void writeParamBlock(const uint8_t* block, size_t len);
  void markSeen();
  // Moves the file position to the first record.
  void startRecords();

  static void encodeRecord(const IndexRecord& r, uint8_t* out);
  void writeRing(const IndexRecord* ring);

 private:
  void writeAt(uint64_t off, const uint8_t* p, size_t n);
  int fd_ = -1;
};

}  // namespace qmp4
