#include "core/files/bytecopy.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "testing/tempdir.h"

namespace carrack {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

std::string patterned(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = char(i * 7 + i / 251);
  return bytes;
}

// Sizes around the copy's buffer, from the start or from an offset already
// read: what is left is copied, nothing before it.
TEST(ByteCopy, CopiesWhatIsLeftWhole) {
  struct Case {
    size_t size;
    off_t from;
  };
  const Case cases[] = {{0, 0},         {1, 0},         {65535, 0}, {65536, 0},
                        {65537, 0},     {300000, 0},    {10, 10},   {65537, 1},
                        {300000, 70000}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes from " + std::to_string(c.from));
    const std::string bytes = patterned(c.size);
    writeFile("in.bin", bytes);
    int in = open("in.bin", O_RDONLY | O_CLOEXEC);
    int out = open("out.bin", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    ASSERT_EQ(lseek(in, c.from, SEEK_SET), c.from);
    uint64_t copied = 12345;
    EXPECT_TRUE(copyFileBytes(in, out, &copied));
    close(in);
    close(out);
    EXPECT_EQ(copied, c.size - size_t(c.from));
    EXPECT_EQ(readFile("out.bin"), bytes.substr(size_t(c.from)));
  }
}

// A failed read or write is reported with its reason, never taken for the
// end of the file.
TEST(ByteCopy, FailuresCarryTheirReason) {
  TempDir dir;
  writeFile("in.bin", patterned(100000));
  struct Case {
    const char* what;
    const char* from;
    int fromFlags;
    const char* to;
    int toFlags;
    int err;
  };
  const Case cases[] = {
      {"a full device", "in.bin", O_RDONLY, "/dev/full", O_WRONLY, ENOSPC},
      {"a source open for writing only", "in.bin", O_WRONLY, "out.bin", O_WRONLY | O_CREAT, EBADF},
      {"a target open for reading only", "in.bin", O_RDONLY, "in.bin", O_RDONLY, EBADF},
      {"a directory as the source", ".", O_RDONLY | O_DIRECTORY, "out.bin", O_WRONLY | O_CREAT, EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int in = open(c.from, c.fromFlags | O_CLOEXEC);
    int out = open(c.to, c.toFlags | O_CLOEXEC, 0600);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    errno = 0;
    EXPECT_FALSE(copyFileBytes(in, out));
    EXPECT_EQ(errno, c.err);
    close(in);
    close(out);
  }
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  errno = 0;
  EXPECT_FALSE(writeAllBytes(full, "x", 1));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_TRUE(writeAllBytes(full, "", 0));
  close(full);
}

// A file that may grow no further (a full quota, a size limit) takes part
// of a write: the bytes that went out are counted, and the failure keeps
// its reason.
TEST(ByteCopy, AWriteCutShortCountsWhatWentOut) {
  TempDir dir;
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit limited = before;
  limited.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

  const std::string bytes = patterned(5000);
  int out = open("out.bin", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  uint64_t written = 0;
  errno = 0;
  const bool ok = out >= 0 && writeAllBytes(out, bytes.data(), bytes.size(), &written);
  const int err = errno;
  if (out >= 0) close(out);
  setrlimit(RLIMIT_FSIZE, &before);
  sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_FALSE(ok);
  EXPECT_EQ(err, EFBIG);
  EXPECT_EQ(written, 1000u);
  EXPECT_EQ(readFile("out.bin"), bytes.substr(0, 1000));
}

void onAlarm(int) {}

// Into a small pipe drained by another thread while a timer interrupts the
// copy again and again (no SA_RESTART): interrupted calls are made again
// and writes that took part of a block go on with the rest. However many
// interruptions land, every byte arrives once, in order.
TEST(ByteCopy, InterruptionsAndShortWritesLoseNothing) {
  TempDir dir;
  const std::string bytes = patterned(4 << 20);
  writeFile("in.bin", bytes);
  int in = open("in.bin", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(in, 0);
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  fcntl(pipeEnds[1], F_SETPIPE_SZ, 4096);

  struct sigaction alarm = {}, previous = {};
  alarm.sa_handler = onAlarm;
  sigemptyset(&alarm.sa_mask);
  ASSERT_EQ(sigaction(SIGALRM, &alarm, &previous), 0);
  // Only the copying thread takes the alarms: the reader starts with them
  // blocked.
  sigset_t alarmOnly, before;
  sigemptyset(&alarmOnly);
  sigaddset(&alarmOnly, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &alarmOnly, &before);
  std::string received;
  std::thread reader([&] {
    char chunk[1000];
    for (;;) {
      ssize_t n = read(pipeEnds[0], chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      received.append(chunk, size_t(n));
    }
  });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  itimerval every = {{0, 100}, {0, 100}};
  setitimer(ITIMER_REAL, &every, nullptr);

  uint64_t copied = 0;
  const bool ok = copyFileBytes(in, pipeEnds[1], &copied);
  const int err = errno;
  itimerval stop = {};
  setitimer(ITIMER_REAL, &stop, nullptr);
  close(pipeEnds[1]);
  reader.join();
  sigaction(SIGALRM, &previous, nullptr);
  close(pipeEnds[0]);
  close(in);

  EXPECT_TRUE(ok) << strerror(err);
  EXPECT_EQ(copied, bytes.size());
  EXPECT_TRUE(received == bytes) << received.size() << " bytes received of " << bytes.size();
}

}  // namespace
}  // namespace carrack
