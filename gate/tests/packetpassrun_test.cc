#include "gate/packetpassrun.h"

#include <errno.h>
#include <gtest/gtest.h>

#include "testing/runcapture.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;

// An input the list could not delete is said, and the run then ends with
// 1; until then it ends with 0.
TEST(PacketPassRun, AnInputThatCannotBeDeletedIsSaidAndTheRunEndsWithOne) {
  StatusCapture capture;
  PacketPassRun run;
  EXPECT_EQ(run.end(), 0);
  run.failure()('D', "INBOUND/a.pkt", ENOENT);
  ASSERT_EQ(capture.lines.size(), 1u);
  EXPECT_EQ(capture.lines[0], "! Unable to delete INBOUND/a.pkt: No such file or directory");
  EXPECT_EQ(run.end(), 1);
}

// The dupe base goes into the run's intent only when the run took a new
// message; carried out, the intent writes it whole.
TEST(PacketPassRun, TheDupeBaseIsWrittenWithTheIntentOnlyWhenTheRunAddedKeys) {
  for (bool added : {false, true}) {
    SCOPED_TRACE(added ? "a key added" : "nothing added");
    TempDir dir;
    StatusCapture capture;
    PacketPassRun run;
    run.owedName = "HOST.BAL";
    run.dupesName = "HOST.DUP";
    ASSERT_TRUE(run.dupes.load(run.dupesName, 10));
    if (added) {
      EXPECT_FALSE(run.dupes.seenOrAdd(42));
    }
    ASSERT_TRUE(run.owed.begin(run.owedName));
    EXPECT_EQ(stopCode([&] { run.rememberDupes(); }), -1);
    ASSERT_TRUE(run.owed.commitWithoutOutput());
    run.consumeInputs();
    EXPECT_EQ(pathExists(dir / "HOST.DUP"), added);
    if (added) {
      EXPECT_EQ(readFile(dir / "HOST.DUP"), run.dupes.bytes());
    }
    EXPECT_FALSE(pathExists(dir / "HOST.BAL"));
    EXPECT_EQ(capture.lines, std::vector<std::string>{});
    EXPECT_EQ(run.end(), 0);
  }
}

}  // namespace
}  // namespace carrack
