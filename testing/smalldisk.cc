/*
 * Fills a disk to test how programs cope with a full one. SmallDisk mounts a 64 MB tmpfs over a
 * directory, carries the directory's contents onto it, and fills every page left with a filler
 * file; makeRoom deletes the filler, and the destructor unmounts. fullDiskThenRoom copies a
 * pristine home, runs the program on the full disk and expects it to fail with the expected exit
 * code and a line naming the file. It then makes room, reruns, and expects success with no work
 * files left over. When the mount cannot be made, fullDiskThenRoom returns false before running
 * anything.
 */
#include "testing/smalldisk.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "testing/tempdir.h"

namespace carrack::testing {

namespace fs = std::filesystem;

SmallDisk::SmallDisk(std::string dir) : dir_(std::move(dir)) {
  // What the directory holds is kept aside and copied onto the new file
  // system, which hides the directory's own entries.
  const std::string aside = dir_ + ".aside";
  fs::remove_all(aside);
  fs::copy(dir_, aside, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  // Mounting needs privilege; when it fails, the directory is left as it was and the copy set
  // aside is removed.
  mounted_ = runProgram("/bin/mount", {"-t", "tmpfs", "-o", "size=64m", "tmpfs", dir_}, "/").exitCode == 0;
  if (!mounted_) {
    fs::remove_all(aside);
    return;
  }
  fs::copy(aside, dir_, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::remove_all(aside);
  // Every page left is taken: even a file of one byte finds no room.
  int fd = open((dir_ + "/" + kFiller).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::vector<char> block(1 << 16, 'f');
  // Writes 64 KiB chunks while they succeed and halves the size after each failed write, so the
  // last partial pages are filled by smaller writes; it stops once the size falls below 512, e.g.
  // 65536, 32768, ... 512, then 256 ends the loop.
  for (size_t size = block.size(); size >= 512;) {
    ssize_t w = write(fd, block.data(), size);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) size /= 2;
  }
  close(fd);
}

SmallDisk::~SmallDisk() {
  // Unmounting drops everything written on the tmpfs and shows the directory's own entries again.
  if (mounted_) runProgram("/bin/umount", {dir_}, "/");
}

// True only when the filler existed and was removed, so a second call returns false.
bool SmallDisk::makeRoom() { return unlink((dir_ + "/" + kFiller).c_str()) == 0; }

}  // namespace carrack::testing

#include <gtest/gtest.h>

#include <regex>

#include "testing/killtest.h"

namespace carrack::testing {

bool fullDiskThenRoom(const std::string& program, const std::vector<std::string>& args, const std::string& pristine,
                      const std::string& scratch, const FullDiskCase& fullCase,
                      const std::function<void(const std::string& home)>& stopped,
                      const std::function<void(const std::string& home)>& verify) {
  const std::string home = scratch + "/full";
  fs::remove_all(home);
  fs::copy(pristine, home, fs::copy_options::recursive);
  // The log is moved to scratch and reached through a symlink, so log writes land outside the
  // filled disk.
  if (fullCase.logElsewhere) {
    const std::string log = scratch + "/CARRACK.LOG";
    writeFile(log, readFile(home + "/CARRACK.LOG"));
    fs::remove(home + "/CARRACK.LOG");
    fs::create_symlink(log, home + "/CARRACK.LOG");
  }
  std::vector<std::string> withHome = {"--home", home};
  withHome.insert(withHome.end(), args.begin(), args.end());
  {
    // An empty fullCase.dir fills the whole home; otherwise only that subdirectory sits on the
    // small disk.
    SmallDisk disk(fullCase.dir.empty() ? home : home + "/" + fullCase.dir);
    if (!disk.mounted()) return false;
    RunResult failed = runProgram(program, withHome, scratch);
    EXPECT_EQ(failed.exitCode, fullCase.exitCode) << failed.output;
    // An error line naming an empty file, "on file []", fails the test.
    EXPECT_EQ(failed.output.find("on file []"), std::string::npos) << failed.output;
    EXPECT_TRUE(std::regex_search(failed.output, std::regex(fullCase.namesFile)))
        << "no line names the file (" << fullCase.namesFile << ")\n"
        << failed.output;
    if (stopped) stopped(home);
    EXPECT_TRUE(disk.makeRoom());
    RunResult rerun = runProgram(program, withHome, scratch);
    EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
    if (rerun.exitCode == 0 && verify) verify(home);
    // The checks run inside this scope, while the disk is still mounted, because unmounting would
    // discard what the runs wrote.
    EXPECT_EQ(leftoverWorkFiles(home), std::vector<std::string>{});
  }
  // On failure the copied home is kept for inspection.
  if (!::testing::Test::HasFailure()) fs::remove_all(home);
  return true;
}

}  // namespace carrack::testing
