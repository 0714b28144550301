// The intent of a commit: carried out only once its output got in place
// (wherever the output went since), rolled back otherwise, and only on the
// files it was written for.
#include "core/commit/consumejournal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;

uint64_t inodeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_ino) : 0;
}

void writeStaged(const std::string& path, const std::string& bytes) { writeFile(path, bytes); }

// A list carried out once and stopped before it was removed is carried out
// again by the next run; by then a new packet may have the name and, the
// inode number being free again, the inode too. It is not the input.
TEST(ConsumeJournal, ANewFileWithTheInputsNameAndInodeIsKept) {
  TempDir dir;
  const std::string input = dir / "00000001.SU0";
  writeFile(input, "the bundle that was read");
  ConsumeJournal journal;
  ASSERT_TRUE(journal.begin("TEST.JRN"));
  ASSERT_TRUE(journal.removeInput(input, inodeOf(input)));
  ASSERT_TRUE(journal.commitWithoutOutput());
  // The same inode with new content: what a mailer's next bundle given the
  // freed inode looks like.
  uint64_t inode = inodeOf(input);
  {
    std::ofstream again(input, std::ios::binary | std::ios::trunc);
    again << "the next bundle, not read by anybody";
  }
  ASSERT_EQ(inodeOf(input), inode);
  EXPECT_TRUE(journal.apply([](char, const std::string&, int) {}));
  EXPECT_EQ(readFile(input), "the next bundle, not read by anybody");
}

TEST(ConsumeJournal, RemovesTheListedFilesOnlyOnceTheOutputIsInPlace) {
  TempDir dir;
  const std::string kept = dir / "kept.pkt", replaced = dir / "replaced.pkt", gone = dir / "gone.pkt";
  writeFile(kept, "one");
  writeFile(replaced, "two");
  writeFile(gone, "three");
  makeDirs(dir / "OUT");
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
  std::string staged = journal.stage("OUT");
  ASSERT_FALSE(staged.empty());
  writeStaged(staged, "the output");
  ASSERT_TRUE(journal.seal("OUT/RESULT.ARC"));
  EXPECT_EQ(journal.outputIdentity().size, 10u);
  EXPECT_TRUE(pathExists(kept));  // sealed, not yet in place
  ASSERT_TRUE(journal.putInPlace(false));
  EXPECT_EQ(readFile(dir / "OUT/RESULT.ARC"), "the output");
  EXPECT_FALSE(pathExists(staged));
  int failures = 0;
  EXPECT_TRUE(journal.apply([&](char, const std::string&, int) { ++failures; }));
  EXPECT_EQ(failures, 0);
  EXPECT_FALSE(pathExists(kept));
  EXPECT_EQ(readFile(replaced), "new");
  EXPECT_FALSE(pathExists(dir / "TEST.JRN"));
}

TEST(ConsumeJournal, ANameTakenMeanwhileIsNeverReplaced) {
  TempDir dir;
  ConsumeJournal journal;
  ASSERT_TRUE(journal.begin("TEST.JRN"));
  std::string staged = journal.stage("");
  writeStaged(staged, "mine");
  writeFile(dir / "RESULT.ARC", "waiting to be sent");
  ASSERT_TRUE(journal.seal("RESULT.ARC"));
  EXPECT_FALSE(journal.putInPlace(false));
  EXPECT_EQ(errno, EEXIST);
  ASSERT_TRUE(journal.seal("RESULT2.ARC"));
  ASSERT_TRUE(journal.putInPlace(false));
  EXPECT_EQ(readFile(dir / "RESULT.ARC"), "waiting to be sent");
  EXPECT_EQ(readFile(dir / "RESULT2.ARC"), "mine");
}

// A run stopped at each step of the commit, then the next run's recovery.
TEST(ConsumeJournal, TheNextRunCompletesWhatGotInPlaceAndRollsBackTheRest) {
  enum Stop { kBeforeStaging, kStaged, kSealed, kPlaced, kPlacedThenTakenAway, kPlacedThenChanged, kInForceApplied };
  struct Case {
    const char* name;
    Stop stop;
    ConsumeJournal::Recovery recovery;
    bool inputConsumed;
    const char* output;  // what the output's name holds after recovery, "" for nothing
  };
  const Case cases[] = {
      {"stopped while writing the list", kBeforeStaging, ConsumeJournal::Recovery::kNone, false, ""},
      {"stopped while the archiver ran", kStaged, ConsumeJournal::Recovery::kRolledBack, false, ""},
      {"stopped once sealed", kSealed, ConsumeJournal::Recovery::kRolledBack, false, ""},
      {"stopped the moment the output appeared", kPlaced, ConsumeJournal::Recovery::kCompleted, true, "made"},
      {"the mailer took the output away", kPlacedThenTakenAway, ConsumeJournal::Recovery::kCompleted, true, ""},
      {"another run changed the output", kPlacedThenChanged, ConsumeJournal::Recovery::kCompleted, true, "more"},
      {"stopped after the list was carried out", kInForceApplied, ConsumeJournal::Recovery::kCompleted, true,
       "made"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string input = dir / "input.pkt";
    writeFile(input, "data");
    std::string staged;
    {
      ConsumeJournal journal;
      ASSERT_TRUE(journal.begin("TEST.JRN"));
      ASSERT_TRUE(journal.unclaimed("TEST.LED", {11, 12}, {3, 7}));
      ASSERT_TRUE(journal.consume("TEST.LED", {11, 12}));
      ASSERT_TRUE(journal.removeInput(input, inodeOf(input)));
      if (c.stop != kBeforeStaging) {
        staged = journal.stage("");
        writeStaged(staged, "made");
      }
      if (c.stop >= kSealed) {
        ASSERT_TRUE(journal.seal("OUTPUT.REP"));
      }
      if (c.stop >= kPlaced) {
        ASSERT_TRUE(journal.putInPlace(true));
      }
      if (c.stop == kPlacedThenTakenAway) std::remove((dir / "OUTPUT.REP").c_str());
      if (c.stop == kPlacedThenChanged) writeFile(dir / "OUTPUT.REP", "more");
      if (c.stop == kInForceApplied) {
        // Carried out, but stopped before the list was removed: done again.
        std::string copy = readFile(dir / "TEST.JRN");
        ASSERT_TRUE(journal.apply({}));
        writeFile(dir / "TEST.JRN", copy);
      }
      // Stopped here: the journal's descriptor closes as a killed run's would.
    }
    bool allDone = false;
    EXPECT_EQ(ConsumeJournal::recover("TEST.JRN", {}, allDone), c.recovery);
    EXPECT_TRUE(allDone);
    EXPECT_EQ(pathExists(input), !c.inputConsumed);
    EXPECT_EQ(pathExists(dir / "OUTPUT.REP") ? readFile(dir / "OUTPUT.REP") : "", c.output);
    if (!staged.empty()) {
      EXPECT_FALSE(pathExists(staged)) << "staged output left behind";
    }
    EXPECT_FALSE(pathExists(dir / "TEST.JRN"));
    PacketLedger ledger;
    ASSERT_TRUE(ledger.open("TEST.LED"));
    EXPECT_EQ(ledger.consumed({11, 12}), c.inputConsumed);
    // The conferences it left unclaimed are noted with it, or not at all.
    const std::vector<uint32_t> noted = c.inputConsumed ? std::vector<uint32_t>{3, 7} : std::vector<uint32_t>{};
    EXPECT_EQ(ledger.unclaimed({11, 12}), noted);
  }
}

TEST(ConsumeJournal, AListWithoutOutputIsInForceAtOnce) {
  TempDir dir;
  writeFile(dir / "A.PN0", "new pointers");
  writeFile(dir / "A.PNT", "old pointers");
  writeFile(dir / "MESSAGES.DAT", "done");
  {
    ConsumeJournal journal;
    ASSERT_TRUE(journal.begin("A.DRJ"));
    ASSERT_TRUE(journal.renameOver("A.PN0", "A.PNT"));
    ASSERT_TRUE(journal.removeFile("MESSAGES.DAT"));
    ASSERT_TRUE(journal.commitWithoutOutput());
  }
  bool allDone = false;
  EXPECT_EQ(ConsumeJournal::recover("A.DRJ", {}, allDone), ConsumeJournal::Recovery::kCompleted);
  EXPECT_EQ(readFile(dir / "A.PNT"), "new pointers");
  EXPECT_FALSE(pathExists(dir / "A.PN0"));
  EXPECT_FALSE(pathExists(dir / "MESSAGES.DAT"));
}


// Files staged for a list without an output of their own (the home's
// configuration files), moved into place by the list: a stop before the
// list is in force changes none of them, one after it has the next run
// move every one, whatever the steps written after the first file staged.
TEST(ConsumeJournal, FilesMovedByAListInForceGoInPlaceAllOrNone) {
  for (bool inForce : {false, true}) {
    SCOPED_TRACE(inForce ? "in force" : "never in force");
    TempDir dir;
    const std::vector<std::string> names = {"A.PNT", "B.PNT", "CARRACK.BBS", "CARRACK.CFG"};
    for (const std::string& n : names) writeFile(dir / n, "old " + n);
    std::vector<std::string> staged;
    {
      ConsumeJournal journal;
      ASSERT_TRUE(journal.begin("HOME.CFJ"));
      for (const std::string& n : names) {
        OutputFile file;
        ASSERT_TRUE(file.createInDirectory(""));
        ASSERT_TRUE(file.write("new " + n));
        ASSERT_TRUE(journal.stageFile(file));
        staged.push_back(journal.stagedPath());
        ASSERT_TRUE(journal.moveHostFile(journal.stagedPath(), n));
      }
      if (inForce) {
        ASSERT_TRUE(journal.commitWithoutOutput());
      }
      // Stopped here, before the list is carried out.
    }
    for (const std::string& n : names) EXPECT_EQ(readFile(dir / n), "old " + n);
    bool allDone = false;
    EXPECT_EQ(ConsumeJournal::recover("HOME.CFJ", {}, allDone),
              inForce ? ConsumeJournal::Recovery::kCompleted : ConsumeJournal::Recovery::kRolledBack);
    EXPECT_TRUE(allDone);
    const std::string now = inForce ? "new " : "old ";
    for (const std::string& n : names) EXPECT_EQ(readFile(dir / n), now + n);
    for (const std::string& s : staged) EXPECT_FALSE(pathExists(s)) << s;
    EXPECT_FALSE(pathExists(dir / "HOME.CFJ"));
  }
}

// A list carried out by its own run while another run waited for it: the
// one waiting finds it gone and does not carry it out again.
TEST(ConsumeJournal, AListCarriedOutWhileAnotherRunWaitedIsNotCarriedOutAgain) {
  TempDir dir;
  writeFile(dir / "A.PN0", "first");
  ConsumeJournal journal;
  ASSERT_TRUE(journal.begin("A.DRJ"));
  ASSERT_TRUE(journal.renameOver("A.PN0", "A.PNT"));
  ASSERT_TRUE(journal.commitWithoutOutput());
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another run: none of its parent's descriptors (the list's among
    // them, which would hold its lock), waiting for the lock of the list.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    bool allDone = false;
    ConsumeJournal::Recovery r = ConsumeJournal::recover("A.DRJ", {}, allDone);
    _exit(r == ConsumeJournal::Recovery::kNone ? 0 : 1);
  }
  // Carried out only once the child waits for the list's lock: a waiter
  // shows in /proc/locks as "-> OFDLCK ... <major>:<minor>:<inode> ...".
  std::string inode = ":";
  inode += std::to_string(inodeOf(dir / "A.DRJ"));
  inode += ' ';
  for (bool waiting = false; !waiting;) {
    std::string locks = readFile("/proc/locks");
    for (size_t at = locks.find("-> OFDLCK"); at != std::string::npos && !waiting; at = locks.find("-> OFDLCK", at + 1)) {
      waiting = locks.substr(at, locks.find('\n', at) - at).find(inode) != std::string::npos;
    }
    if (!waiting) usleep(1000);
  }
  ASSERT_TRUE(journal.apply({}));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the list was carried out twice";
  EXPECT_EQ(readFile(dir / "A.PNT"), "first");
  EXPECT_FALSE(pathExists(dir / "A.DRJ"));
}

}  // namespace
}  // namespace carrack
