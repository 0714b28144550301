// The consume journal's deletion step: carried out only once the list is in
// force, and only on the file it was written for.
#include "core/commit/consumejournal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;

uint64_t inodeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_ino) : 0;
}

TEST(ConsumeJournal, RemovesTheListedFilesOnlyOnceTheListIsInForce) {
  TempDir dir;
  const std::string kept = dir / "kept.pkt", replaced = dir / "replaced.pkt", gone = dir / "gone.pkt";
  writeFile(kept, "one");
  writeFile(replaced, "two");
  writeFile(gone, "three");
  ConsumeJournal journal;
  ASSERT_TRUE(journal.begin("TEST.JRN"));
  ASSERT_TRUE(journal.removeInput(kept, inodeOf(kept)));
  ASSERT_TRUE(journal.removeInput(replaced, inodeOf(replaced)));
  ASSERT_TRUE(journal.removeInput(gone, inodeOf(gone)));
  // Another file takes one name meanwhile; another name is gone already.
  std::string holder = dir / "holder";
  writeFile(holder, "new");
  ASSERT_EQ(std::rename(holder.c_str(), replaced.c_str()), 0);
  std::remove(gone.c_str());
  ASSERT_TRUE(journal.seal({1, 2}));
  EXPECT_TRUE(pathExists(kept));  // sealed, not yet in force
  ASSERT_TRUE(journal.commit());
  int failures = 0;
  EXPECT_TRUE(journal.apply([&](char, const std::string&, int) { ++failures; }));
  EXPECT_EQ(failures, 0);
  EXPECT_FALSE(pathExists(kept));
  EXPECT_EQ(readFile(replaced), "new");
  EXPECT_FALSE(pathExists(dir / "TEST.JRN"));
}

TEST(ConsumeJournal, AListWhoseOutputIsNotInPlaceIsDropped) {
  TempDir dir;
  const std::string input = dir / "input.pkt";
  writeFile(input, "data");
  {
    ConsumeJournal journal;
    ASSERT_TRUE(journal.begin("TEST.JRN"));
    ASSERT_TRUE(journal.removeInput(input, inodeOf(input)));
    ASSERT_TRUE(journal.seal({7, 8}));
    // Stopped here: the output never got in place.
  }
  bool allDone = true;
  EXPECT_FALSE(ConsumeJournal::recover("TEST.JRN", [](const PacketIdentity&) { return false; }, {}, allDone));
  EXPECT_TRUE(pathExists(input));
}

}  // namespace
}  // namespace carrack
