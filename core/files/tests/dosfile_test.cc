#include "core/files/dosfile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "core/frame/console.h"
#include "core/frame/runframe.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using testing::TempDir;
using testing::writeFile;

// Catches console output and restores the defaults afterwards.
struct ConsoleCapture {
  std::string text;
  ConsoleCapture() {
    setReportPauseMs(0);
    setConsoleSink([this](std::string_view s) { text += s; });
  }
  ~ConsoleCapture() {
    setConsoleSink({});
    unsetenv("RETRY_COUNT");
    initFileLayer();
  }
};

TEST(DosFile, RetryCountSetting) {
  ConsoleCapture cap;
  const struct {
    const char* value;
    int attempts;
  } cases[] = {{nullptr, 5}, {"1", 1}, {"abc", 5}, {"-1", -1}, {"0", 5}, {"", 5}, {"12", 12}};
  for (auto& c : cases) {
    if (c.value) setenv("RETRY_COUNT", c.value, 1); else unsetenv("RETRY_COUNT");
    initFileLayer();
    EXPECT_EQ(fileLayerAttempts(), c.attempts) << (c.value ? c.value : "unset");
  }
}

TEST(DosFile, NegativeRetryCountTriesNothing) {
  ConsoleCapture cap;
  TempDir dir;
  writeFile("a.dat", "abc");
  setenv("RETRY_COUNT", "-1", 1);
  initFileLayer();
  EXPECT_EQ(dosOpen("a.dat", kDosRead), -1);
  int h = dosCreate("b.dat");  // creates are tried once regardless
  ASSERT_GE(h, 0);
  char buf[4];
  EXPECT_EQ(dosRead(h, buf, 4), 0);
  dosClose(h);
}

TEST(DosFile, OpenReportsOnlyWhatDosReported) {
  ConsoleCapture cap;
  TempDir dir;
  EXPECT_EQ(dosOpen("missing.dat", kDosRead), -1);
  EXPECT_EQ(cap.text, "");
  EXPECT_EQ(dosOpen("nodir\\missing.dat", kDosRead), -1);
  EXPECT_EQ(cap.text, " DOS error [DIR NOT FOUND] on file [nodir\\missing.dat] during [OPEN]\r\n");
  EXPECT_EQ(dosOpen("   ", kDosRead), -1);
  EXPECT_EQ(dosCreate(""), -1);
}

// Runs `body` without root's right to ignore permissions: as root, in a
// child that became nobody. Returns what the body returned.
int withoutRoot(const std::function<int()>& body) {
  if (geteuid() != 0) return body();
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 126;
}

// A permission never clears on Linux: reported once, not retried.
TEST(DosFile, AccessDeniedIsReportedOnceNotRetried) {
  ConsoleCapture cap;
  TempDir dir;
  chmod(dir.path().c_str(), 0777);
  writeFile("locked.dat", "x");
  chmod("locked.dat", 0);
  setenv("RETRY_COUNT", "3", 1);
  initFileLayer();
  int reports = withoutRoot([&] {
    if (dosOpen("locked.dat", kDosRead) != -1) return 100;
    std::string line = " DOS error [ACCESS DENIED] on file [locked.dat] during [OPEN]\r\n";
    if (cap.text == line + line + line) return 3;
    return cap.text == line ? 1 : 0;
  });
  EXPECT_EQ(reports, 1);
}

TEST(DosFile, ReadWriteSeekAndNames) {
  ConsoleCapture cap;
  TempDir dir;
  writeFile("data.bin", "0123456789");
  int h = dosOpen("DATA.BIN   ", kDosReadWrite);  // trailing blanks dropped, any case
  ASSERT_GE(h, 0);
  EXPECT_EQ(dosSeekRecord(h, 2, 3, kDosFromStart), 6);
  EXPECT_EQ(dosPosition(), 6);
  char buf[8] = {};
  EXPECT_EQ(dosRead(h, buf, 8), 4);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(dosWrite(h, "AB", 2), 2);
  EXPECT_FALSE(shortWrite());
  EXPECT_EQ(dosSeek(h, 0, kDosFromEnd), 12);
  // A failed seek names the file the handle was opened with, even after
  // other files were opened since.
  int other = dosCreate("other.bin");
  EXPECT_EQ(dosSeek(h, -100, kDosFromStart), -1);
  EXPECT_EQ(cap.text, " DOS error [22] on file [DATA.BIN] during [LSEEK]\r\n");
  dosClose(other);
  dosClose(h);
  dosDelete("OTHER.BIN");
  EXPECT_FALSE(testing::pathExists("other.bin"));
  EXPECT_EQ(testing::readFile("data.bin"), "0123456789AB");
}

TEST(DosFile, ErrorLineTexts) {
  EXPECT_EQ(dosErrorLine(2, "X", "OPEN"), " DOS error [FILE NOT FOUND] on file [X] during [OPEN]");
  EXPECT_EQ(dosErrorLine(5, "X", "READ"), " DOS error [ACCESS DENIED] on file [X] during [READ]");
  EXPECT_EQ(dosErrorLine(28, "X", "WRITE"), " DOS error [28] on file [X] during [WRITE]");
}

TEST(DosFile, AllocBlock) {
  ConsoleCapture cap;
  void* p = allocBlock(65520);
  ASSERT_NE(p, nullptr);
  const uint8_t* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < 65520; i += 4096) EXPECT_EQ(b[i], 0);
  freeBlock(p);
  EXPECT_EQ(p, nullptr);
  freeBlock(p);  // a cleared pointer is ignored
  setAllocFailureForTesting(true);
  try {
    allocBlock(1000);
    FAIL();
  } catch (const RunStop& s) {
    EXPECT_EQ(s.exitCode, 99);
  }
  setAllocFailureForTesting(false);
  EXPECT_EQ(cap.text, "\r\ndos_getmem: Can't allocate 1000 bytes.\r\nLargest available block is 0 bytes.");
}

}  // namespace
}  // namespace carrack

namespace carrack {
namespace {

TEST(DosFile, LongLinuxPathsOpenWhole) {
  testing::TempDir dir;
  std::string deep = "a-directory-name-of-some-length/another-directory-name-of-length/";
  testing::makeDirs(deep);
  testing::writeFile(deep + "messages.dat", "x");
  int h = dosOpen(deep + "MESSAGES.DAT", kDosRead);
  ASSERT_GE(h, 0);
  dosClose(h);
  h = dosCreate(deep + "NEW.PKT");
  ASSERT_GE(h, 0);
  dosClose(h);
  EXPECT_TRUE(testing::pathExists(deep + "NEW.PKT"));
}

}  // namespace
}  // namespace carrack
