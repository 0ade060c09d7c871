/*
 * Runs the file manager and the whole-file write, read and flush helpers against real folders in a
 * sandbox, and checks each result with return values, error codes and permission bits. The
 * replacement test forks children that are killed or run under a file-size limit, while the parent
 * reads the same path and judges what they left behind. It also counts the entries of the
 * documents folder, so stray temporary files must be cleared before the count means anything. The
 * flush test puts something other than a regular file at the path and bounds the wait with a
 * second thread.
 */
#include "platform/foundation/file_manager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/environment.h"
#include "platform/foundation/sandbox.h"
#include "testkit/foundation/foundation_fixture.h"

namespace {

class FileManagerTest : public tk::FoundationTest {
 protected:
  NSFileManager& fm = NSFileManager::defaultManager();
  // The mask drops the file-type bits, so the result compares directly with values such as 0700.
  // If stat fails, the zeroed struct yields 0 and the expectation here names the path.
  static unsigned mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
  }
  static std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }
};

TEST_F(FileManagerTest, SandboxFoldersAreCreatedOwnerOnlyOnFirstUse) {
  std::string root = foundation().home() + "/fresh-root";
  // Setting the root creates nothing, as the next check shows. The single request for the
  // documents folder then makes all five folders, not just the one asked for.
  tv::Environment::setSandboxRoot(root);
  EXPECT_FALSE(fm.fileExistsAtPath(root));
  std::string docs = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true)[0];
  EXPECT_EQ(docs, root + "/Documents");
  for (const char* sub :
       {"/Documents", "/Library/Application Support", "/Library/Caches", "/Library/Preferences", "/tmp"}) {
    // Starting from false means that a call which reports existence but leaves the flag alone
    // still fails the check.
    bool dir = false;
    EXPECT_TRUE(fm.fileExistsAtPath(root + sub, &dir) && dir) << sub;
    EXPECT_EQ(mode(root + sub), 0700u) << sub;
  }
  EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSCachesDirectory)[0], root + "/Library/Caches");
  EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSApplicationSupportDirectory)[0],
            root + "/Library/Application Support");
  // Unlike the other folders, the temporary one ends in a slash, so a file name can be appended
  // directly.
  EXPECT_EQ(NSTemporaryDirectory(), root + "/tmp/");
  EXPECT_EQ(NSHomeDirectory(), root);
}

TEST_F(FileManagerTest, CreateMoveCopyListAndRemove) {
  std::string docs = tv::sandbox::documents();
  std::string album = docs + "/1001/PELLIX_Video/20260101";
  // Has to run while the parent folders are still missing, because the next call creates them.
  EXPECT_FALSE(fm.createDirectoryAtPath(album, false)) << "no intermediates";
  ASSERT_TRUE(fm.createDirectoryAtPath(album, true));
  EXPECT_TRUE(fm.createDirectoryAtPath(album, true)) << "an existing folder is fine";
  // The mode is checked on an intermediate folder, since 0700 must hold for every level made on
  // the way and not only for the last one.
  EXPECT_EQ(mode(docs + "/1001"), 0700u);

  ASSERT_TRUE(fm.createFileAtPath(album + "/a.mp4", bytes("movie")));
  EXPECT_EQ(mode(album + "/a.mp4"), 0600u);
  ASSERT_TRUE(fm.createFileAtPath(album + "/b.jpg", bytes("picture!")));
  std::error_code ec;
  // A regular file stands where a parent folder is needed, so even the call that makes
  // intermediates has to fail and fill in the error.
  EXPECT_FALSE(fm.createDirectoryAtPath(album + "/a.mp4/x", true, &ec));
  EXPECT_TRUE(ec);

  Json::Value attrs = fm.attributesOfItemAtPath(album + "/b.jpg");
  EXPECT_EQ(attrs[NSFileSize].asUInt64(), 8u);
  EXPECT_EQ(attrs[NSFileType].asString(), NSFileTypeRegular);
  // Read as seconds since 1970, the bound lies in September 2020. A zero, or a count that starts
  // in 2001, would fall below it.
  EXPECT_GT(attrs[NSFileModificationDate].asDouble(), 1.6e9);
  EXPECT_GT(attrs[NSFileCreationDate].asDouble(), 1.6e9);
  EXPECT_EQ(fm.attributesOfItemAtPath(album)[NSFileType].asString(), NSFileTypeDirectory);
  EXPECT_TRUE(fm.attributesOfItemAtPath(album + "/none").isNull());

  // The vectors are compared in order, so listings must come back sorted. The recursive one gives
  // paths relative to the folder asked about, with each folder ahead of its contents.
  EXPECT_EQ(fm.contentsOfDirectoryAtPath(album), (std::vector<std::string>{"a.mp4", "b.jpg"}));
  EXPECT_EQ(fm.subpathsOfDirectoryAtPath(docs + "/1001"),
            (std::vector<std::string>{"PELLIX_Video", "PELLIX_Video/20260101", "PELLIX_Video/20260101/a.mp4",
                                      "PELLIX_Video/20260101/b.jpg"}));

  // A plain POSIX rename would silently replace b.jpg, so the refusal has to come from the file
  // manager itself.
  EXPECT_FALSE(fm.moveItemAtPath(album + "/a.mp4", album + "/b.jpg", &ec)) << "destination exists";
  EXPECT_EQ(ec, std::errc::file_exists);
  ASSERT_TRUE(fm.moveItemAtPath(album + "/a.mp4", album + "/c.mp4"));
  EXPECT_FALSE(fm.fileExistsAtPath(album + "/a.mp4"));
  ASSERT_TRUE(fm.copyItemAtPath(docs + "/1001", docs + "/1002"));
  EXPECT_EQ(*fm.contentsAtPath(docs + "/1002/PELLIX_Video/20260101/c.mp4"), bytes("movie"));
  EXPECT_EQ(mode(docs + "/1002/PELLIX_Video/20260101/c.mp4"), 0600u);
  // The same copy succeeded a moment ago. It is refused now because 1002 exists, so a copy neither
  // merges into nor overwrites a folder.
  EXPECT_FALSE(fm.copyItemAtPath(docs + "/1001", docs + "/1002"));

  ASSERT_TRUE(fm.removeItemAtPath(docs + "/1001"));
  EXPECT_FALSE(fm.fileExistsAtPath(docs + "/1001"));
  // Removing something that is already gone is an error with its own code, not a silent success.
  EXPECT_FALSE(fm.removeItemAtPath(docs + "/1001", &ec));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(fm.contentsAtPath(docs + "/1001/x").has_value());
  EXPECT_TRUE(fm.contentsOfDirectoryAtPath(docs + "/missing", &ec).empty());
  EXPECT_TRUE(ec);
}

TEST_F(FileManagerTest, AtomicWritesNeverLeaveAHalfWrittenFile) {
  std::string path = tv::sandbox::documents() + "/accountServiceConfig.md";
  // The old text is 1 MiB of 'o' and the new one 8 MiB of 'n'. They differ in both length and
  // letter, so a truncated file and a mixture of the two can each be recognised.
  std::string oldText(1 << 20, 'o');
  ASSERT_TRUE(tv::writeFileAtomically(path, oldText));
  // A writer killed in the middle of replacing the file: readers see the old file whole, and no
  // temporary file is visible under the target's name.
  for (int round = 0; round < 5; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string newText(8 << 20, 'n');
      // The child never leaves this loop and so never returns into the test framework; only the
      // parent's SIGKILL ends it.
      for (;;) tv::writeFileAtomically(path, newText);
    }
    // Reading stops as soon as the new text has been seen, otherwise after 20 reads, so the kill
    // can land before, during or after a replacement.
    for (int i = 0; i < 20; ++i) {
      auto text = tv::readFile(path);
      ASSERT_TRUE(text.has_value());
      ASSERT_TRUE(*text == oldText || (text->size() == (8u << 20) && text->find('o') == std::string::npos))
          << "torn file of " << text->size() << " bytes";
      if (text->size() == (8u << 20)) break;
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child has been reaped by now, so nothing changes the file during this read. Either text
    // is acceptable, depending on whether a rename got through before the kill.
    auto text = tv::readFile(path);
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(*text == oldText || text->size() == (8u << 20));
    ASSERT_TRUE(tv::writeFileAtomically(path, oldText));
  }
  // Writers killed mid-way leave their temporary files (hidden, beside the target); clear them.
  for (const auto& name : fm.contentsOfDirectoryAtPath(tv::sandbox::documents()))
    if (name.rfind(".accountServiceConfig.md.tmp-", 0) == 0) fm.removeItemAtPath(tv::sandbox::documents() + "/" + name);
  // Only the target may remain. The checks below take a count of 1 to mean that no temporary file
  // was left.
  ASSERT_EQ(fm.contentsOfDirectoryAtPath(tv::sandbox::documents()).size(), 1u);

  // Each way of replacing a file: a write that fails half-way (the file-size limit stands in for a full disk)
  // reports the failure and leaves the old file and no temporary file behind; one that succeeds has the new file
  // whole and owner-only in place when it returns, whether or not it waited for the disk.
  using Writer = bool (*)(const std::string&, const std::string&, std::error_code*);
  const std::pair<const char*, Writer> writers[] = {
      {"flushed",
       [](const std::string& p, const std::string& d, std::error_code* e) { return tv::writeFileAtomically(p, d, e); }},
      {"unflushed", [](const std::string& p, const std::string& d,
                       std::error_code* e) { return tv::replaceFileUnflushed(p, d, e); }},
      {"flushed later", [](const std::string& p, const std::string& d,
                           std::error_code* e) { return tv::replaceFileFlushingLater(p, d.data(), d.size(), e); }},
  };
  for (const auto& [name, write] : writers) {
    SCOPED_TRACE(name);
    // 64 KiB against the child's limit of 16 KiB makes the write fail after it has begun, not when
    // the file is opened.
    std::string big(64 << 10, 'x');
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The limit is set in a child because it covers the whole process, and a lowered hard limit
      // cannot normally be raised again. With SIGXFSZ ignored, the oversized write returns an
      // error instead of killing the child.
      struct rlimit lim {
        16 << 10, 16 << 10
      };
      ::setrlimit(RLIMIT_FSIZE, &lim);
      ::signal(SIGXFSZ, SIG_IGN);
      std::error_code err;
      // The child's outcome travels back only as its exit status. It ends with _exit so that it
      // runs none of the exit handlers and flushes none of the output buffers inherited from the
      // parent.
      bool wrote = write(path, big, &err);
      bool intact = *tv::readFile(path) == oldText;
      bool noTemp = NSFileManager::defaultManager().contentsOfDirectoryAtPath(tv::sandbox::documents()).size() == 1;
      ::_exit(!wrote && err == std::errc::file_too_large && intact && noTemp ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The text begins with the writer's name, so content left by another writer cannot pass for
    // this one's.
    const std::string newText = std::string(name) + std::string(1 << 16, 'n');
    std::error_code err;
    ASSERT_TRUE(write(path, newText, &err)) << err.message();
    EXPECT_TRUE(tv::readFile(path) == newText);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(fm.contentsOfDirectoryAtPath(tv::sandbox::documents()).size(), 1u);
    // Flushing again is allowed even when the writer has already flushed the file.
    EXPECT_TRUE(tv::flushFileToDisk(path));
    // The next writer's child compares the file with oldText, so it has to be put back first.
    ASSERT_TRUE(tv::writeFileAtomically(path, oldText));
  }
  EXPECT_FALSE(tv::flushFileToDisk(tv::sandbox::documents() + "/missing"));
}

// A flush runs on a queue after its file was renamed into place; by then a FIFO or a folder may stand there. The
// flush says it could not, at once: a FIFO's open would wait for a writer for good, and the queue with it.
TEST_F(FileManagerTest, AFlushFindingAFifoOrAFolderInTheFilesPlaceFailsAtOnce) {
  const std::string path = tv::sandbox::documents() + "/settings.json";
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a folder");
    ASSERT_EQ(fifo ? ::mkfifo(path.c_str(), 0600) : ::mkdir(path.c_str(), 0700), 0);
    std::promise<bool> flushed;
    std::future<bool> result = flushed.get_future();
    // The flush gets its own thread so that a blocked open cannot stop the test from timing it.
    std::thread flush([&] { flushed.set_value(tv::flushFileToDisk(path)); });
    const bool went = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!went) {  // let the waiting open go, so the test fails instead of hanging
      // Opening the write end releases a reader stuck in open. O_NONBLOCK keeps this call from
      // hanging in turn: with no reader on the FIFO it fails, and so does opening a folder for
      // writing.
      const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) ::close(writer);
    }
    // The join comes before the assertion, because a failed ASSERT returns at once and destroying
    // a joinable thread terminates the program.
    flush.join();
    ASSERT_TRUE(went) << "the flush waited on what stands in the file's place";
    EXPECT_FALSE(result.get());
    // Clears the path so that the folder can be made there in the second round.
    ASSERT_TRUE(fm.removeItemAtPath(path));
  }
}

}  // namespace
