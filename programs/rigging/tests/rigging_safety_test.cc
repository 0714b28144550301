// RIGGING's area file under a kill and on a full disk: the sort of the
// real code, killed at random instants or short of space, leaves the file
// whole, old or new.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/commit/ownerlock.h"
#include "testing/killtest.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;

std::vector<AreaRecord> descendingAreas(size_t count) {
  std::vector<AreaRecord> out;
  for (size_t i = 0; i < count; ++i) {
    AreaRecord a = AreaRecord::fresh(0);
    a.setConfNumber(uint16_t(count - i));
    a.setAreaName("AREA" + std::to_string(i));
    out.push_back(a);
  }
  return out;
}

std::string bytesOf(const std::vector<AreaRecord>& areas) {
  std::string out;
  for (const AreaRecord& a : areas) out.append(reinterpret_cast<const char*>(a.data()), AreaRecord::kSize);
  return out;
}

TEST(RiggingSafety, SortKilledAtRandomInstantsLeavesTheAreaFileWhole) {
  TempDir pristine(false), scratch(false);
  auto areas = descendingAreas(30000);  // about 10 MB
  writeFile(pristine / "HOST.PNT", bytesOf(areas));
  std::reverse(areas.begin(), areas.end());
  const std::string sorted = bytesOf(areas);
  KillReport report = killAtRandomInstants(helperBinary("rigging_areasort"), {"HOST"}, pristine.path(),
                                           scratch.path(), [&](const std::string& home) {
                                             EXPECT_TRUE(readFile(home + "/HOST.PNT") == sorted);
                                             for (const std::string& name : listDir(home))
                                               EXPECT_NE(name.rfind(".carrack-", 0), 0u) << name;
                                           });
  EXPECT_GT(report.rounds, 0);
}

// A temporary a killed run named just before its rename goes with the next
// write; one of a process still running stays.
TEST(RiggingSafety, TheNextWriteRemovesATemporaryOfAKilledRun) {
  TempDir dir(false);
  writeFile(dir / "HOST.PNT", bytesOf(descendingAreas(3)));
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  const std::string dead = ".carrack-" + std::to_string(child) + "-1.tmp";
  const std::string live = ".carrack-" + std::to_string(getpid()) + "-1.tmp";
  // A live owner holds its lock where its files are.
  ASSERT_TRUE(holdOwnerLock(dir.path() + "/"));
  writeFile(dir / dead, "half");
  writeFile(dir / live, "busy");
  auto r = runProgram(helperBinary("rigging_areasort"), {"HOST"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  auto names = listDir(dir.path());
  EXPECT_EQ(std::count(names.begin(), names.end(), dead), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), live), 1);
}

TEST(RiggingSafety, SortOnAFullDiskKeepsTheOldFile) {
  TempDir dir(false);
  const std::string before = bytesOf(descendingAreas(3000));  // about 1 MB
  writeFile(dir / "HOST.PNT", before);
  RunOptions full;
  full.fileSizeLimit = 512 * 1024;
  auto r = runProgram(helperBinary("rigging_areasort"), {"HOST"}, dir.path(), full);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(readFile(dir / "HOST.PNT") == before);
  for (const std::string& name : listDir(dir.path())) EXPECT_NE(name.rfind(".carrack-", 0), 0u) << name;
  // With room, the same run sorts.
  r = runProgram(helperBinary("rigging_areasort"), {"HOST"}, dir.path());
  EXPECT_EQ(r.exitCode, 0);
  auto areas = descendingAreas(3000);
  std::reverse(areas.begin(), areas.end());
  EXPECT_TRUE(readFile(dir / "HOST.PNT") == bytesOf(areas));
}

}  // namespace
}  // namespace carrack
