#include "gate/qwkintake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/frame/runframe.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using testing::TempDir;
using testing::writeFile;

// The run's host and /NS for one test, as they were afterwards.
class HostRun {
 public:
  explicit HostRun(bool noCompress) : bbsId_(runState().bbsId), noCompress_(runState().noCompress) {
    runState().bbsId = "HOST";
    runState().noCompress = noCompress;
  }
  ~HostRun() {
    runState().bbsId = bbsId_;
    runState().noCompress = noCompress_;
  }

 private:
  std::string bbsId_;
  bool noCompress_;
};

// What is kept of a packet after its conversion and what goes with the
// commit, by /NS, whether it came from the kept inputs and whether some of
// its conferences found no area.
TEST(QwkIntake, KeepOrLetGoDecidesPerInput) {
  struct Case {
    bool noCompress;
    bool fromKept;
    std::vector<uint32_t> unclaimed;
    std::vector<std::string> done;  // what goes with the commit
    size_t moves;                   // what is moved into the kept directory then
  };
  const std::string packet = "QWK/HOST.QWK";
  const std::string messageFile = "WORK/MESSAGES.DAT";
  const Case cases[] = {
      // Unpacked: the packet stays where it is; one holding mail no area
      // took is copied aside, a kept copy that gave everything goes.
      {false, false, {}, {}, 0},
      {false, false, {5}, {}, 1},
      {false, true, {}, {packet}, 0},
      {false, true, {5}, {}, 0},
      // /NS: the message file and its indexes are the only copy: they go,
      // or are moved aside together, unless they are kept already.
      {true, false, {}, {messageFile, "WORK/*.NDX"}, 0},
      {true, false, {5, 7}, {}, 3},
      {true, true, {}, {messageFile, "WORK/*.NDX"}, 0},
      {true, true, {5}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.noCompress ? "/NS" : "packed") + (c.fromKept ? ", kept input" : ", own input") +
                 ", " + std::to_string(c.unclaimed.size()) + " conferences unclaimed");
    TempDir dir;
    testing::makeDirs("QWK");
    testing::makeDirs("WORK");
    writeFile(packet, "packet bytes");
    writeFile(messageFile, std::string(256, ' '));
    writeFile("WORK/1.NDX", "12345");
    writeFile("WORK/5.NDX", "12345");
    HostRun host(c.noCompress);
    QwkIntakeRun run;
    run.keptRoot = keptRoot("DRYDOCK");
    run.fromKept = c.fromKept;
    PacketIdentity identity;
    ASSERT_TRUE(identifyPacket(c.noCompress ? messageFile : packet, identity));
    std::vector<std::string> done;
    keepOrLetGo(run, identity, c.unclaimed, packet, messageFile, done, stopRun);
    EXPECT_EQ(done, c.done);
    EXPECT_EQ(run.keptMoves.size(), c.moves);
    // Whatever is to be moved, the kept directory for it is there.
    for (const KeptMove& m : run.keptMoves) {
      EXPECT_EQ(m.to.rfind(keptDirectory(run.keptRoot, identity), 0), 0u) << m.to;
      EXPECT_TRUE(testing::pathExists(m.from)) << m.from;
    }
  }
}

// A kept directory that cannot be made ends the run with its line.
TEST(QwkIntake, KeepOrLetGoStopsWhenNothingCanBeKept) {
  TempDir dir;
  testing::makeDirs("QWK");
  writeFile("QWK/HOST.QWK", "packet bytes");
  writeFile("notadir", "");
  HostRun host(false);
  QwkIntakeRun run;
  run.keptRoot = "notadir/HOST.DRK";
  PacketIdentity identity;
  ASSERT_TRUE(identifyPacket("QWK/HOST.QWK", identity));
  std::vector<std::string> done;
  try {
    keepOrLetGo(run, identity, {5}, "QWK/HOST.QWK", "WORK/MESSAGES.DAT", done, stopRun);
    FAIL() << "the run went on without its kept copy";
  } catch (const RunStop& s) {
    EXPECT_EQ(s.exitCode, 1);
  }
  EXPECT_TRUE(run.keptMoves.empty());
}

}  // namespace
}  // namespace carrack
