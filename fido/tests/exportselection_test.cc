/*
 * These tests cover picking and marking the messages of an "echo/" area for export. The scan,
 * chooseMessagesToExport, offers each message above the high-water kept in 1.MSG that lacks our
 * import mark to the exportMessage handler. It counts candidates, skipped marked messages and
 * exports, and sets the area's lastExported at once. Only completeExport later writes the "CARK"
 * mark at byte 168 of each exported file and the new high-water. run() records every offer and
 * refuses the numbers in refuse_. The cases cover links, a missing or zero mark, the two ignore
 * options, short headers, numbers above 16 bits and a run that stops inside the handler.
 */
#include "fido/exportselection.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include <unistd.h>

#include "core/files/dosfile.h"
#include "fido/highwater.h"
#include "testing/runcapture.h"
#include "testing/fidofixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using testing::listDir;
using testing::readFile;
using testing::StatusCapture;
using testing::StoredMessageFixture;
using testing::TempDir;
using testing::writeFile;

class ExportSelection : public ::testing::Test {
 protected:
  ExportSelection() {
    testing::makeDirs("echo");
    area_.setAreaPath("echo/");
    // Setting lastExported to 999 shows that every scan overwrites it, even with a lower value.
    area_.setLastExported(999);
  }

  // The file name defaults to the number plus ".MSG". Giving a name lets the number come from that
  // name instead: "0008.MSG" counts as 8 and "ABC.MSG" as 0.
  void message(uint32_t number, bool marked, const std::string& name = "") {
    StoredMessageFixture f;
    f.subject = "Message " + std::to_string(number);
    f.importMark = marked;
    writeFile("echo/" + (name.empty() ? std::to_string(number) + ".MSG" : name), testing::storedMessageBytes(f));
  }

  // Any stored message serves as the mark, and its replyTo field carries the value.
  void highWater(uint16_t value) {
    StoredMessageFixture f;
    f.replyTo = value;
    writeFile("echo/1.MSG", testing::storedMessageBytes(f));
  }

  // Runs the selection, exporting every message it is offered.
  ExportScan run(ExportOptions options = {}) {
    ExportHandlers handlers;
    // Returning false refuses the message. A refused message is left unmarked, but it still counts
    // toward the high-water (see the zero-mark test).
    handlers.exportMessage = [this](ExportCandidate& c) {
      offered_.insert(c.entry.number);
      subjects_[c.entry.number] = c.header.subject();
      complete_[c.entry.number] = c.headerComplete;
      return !refuse_.count(c.entry.number);
    };
    ExportScan scan = chooseMessagesToExport(area_, options, handlers);
    owed_ = scan;
    EXPECT_TRUE(completeExport(scan));
    return scan;
  }

  bool marked(uint32_t number) {
    // A message is marked when the four bytes at offset 168 read "CARK".
    return readFile("echo/" + std::to_string(number) + ".MSG").substr(168, 4) == "CARK";
  }

  TempDir dir_;
  StatusCapture status_;
  AreaRecord area_ = AreaRecord::fresh(0);
  std::set<uint32_t> offered_;
  std::set<uint32_t> refuse_;
  std::map<uint32_t, std::string> subjects_;
  std::map<uint32_t, bool> complete_;
  ExportScan owed_;
};

// The scan alone moves lastExported to 7 but leaves every file untouched. Message 7 is then
// replaced by another file before completeExport runs. That call returns false, marks only 6 and
// still writes high-water 7.
TEST_F(ExportSelection, NothingIsWrittenUntilTheExportIsComplete) {
  highWater(5);
  message(6, false);
  message(7, false);
  std::string six = readFile("echo/6.MSG"), mark = readFile("echo/1.MSG");
  ExportHandlers handlers;
  handlers.exportMessage = [](ExportCandidate&) { return true; };
  ExportScan s = chooseMessagesToExport(area_, {}, handlers);
  EXPECT_EQ(s.exported, 2u);
  EXPECT_EQ(area_.lastExported(), 7u);
  EXPECT_EQ(readFile("echo/6.MSG"), six);
  EXPECT_EQ(readFile("echo/1.MSG"), mark);
  // A message replaced meanwhile is another message: it is not marked.
  std::rename("echo/7.MSG", "echo/7.old");
  message(7, false);
  EXPECT_FALSE(completeExport(s));
  EXPECT_TRUE(marked(6));
  EXPECT_FALSE(marked(7));
  EXPECT_EQ(readHighWater("echo/"), 7);
  // Only the first 26 characters of the status line are compared.
  EXPECT_EQ(status_.lines.back().substr(0, 26), "! Unable to mark echo/7.MS");
}

// echo/2.MSG is a symbolic link into another directory. It is neither offered nor counted, and the
// file it points to keeps its bytes.
TEST_F(ExportSelection, LinksAreNeitherExportedNorMarked) {
  highWater(1);
  testing::makeDirs("outside");
  StoredMessageFixture f;
  writeFile("outside/2.MSG", testing::storedMessageBytes(f));
  ASSERT_EQ(symlink("../outside/2.MSG", "echo/2.MSG"), 0);
  std::string before = readFile("outside/2.MSG");
  ExportScan s = run();
  EXPECT_TRUE(offered_.empty());
  EXPECT_FALSE(s.found());
  EXPECT_EQ(readFile("outside/2.MSG"), before);
}

// With only the mark present, the start and the highest number are both 1, and lastExported drops
// from 999 to 1.
TEST_F(ExportSelection, OnlyTheMarkGivesNothingAndLeavesItAlone) {
  highWater(1);
  std::string before = readFile("echo/1.MSG");
  ExportScan s = run();
  EXPECT_FALSE(s.found());
  EXPECT_EQ(s.startingPoint, 1u);
  EXPECT_EQ(s.highest, 1u);
  EXPECT_EQ(s.candidates, 0u);
  EXPECT_EQ(readFile("echo/1.MSG"), before);
  EXPECT_EQ(area_.lastExported(), 1u);
}

// Reading the missing mark creates 1.msg holding 1. ABC.MSG has number 0, which is never a
// candidate.
TEST_F(ExportSelection, MissingMarkIsCreatedWithOneAndKeptWhenNothingIsNew) {
  message(0, false, "ABC.MSG");  // number 0: never a candidate
  ExportScan s = run();
  EXPECT_FALSE(s.found());
  EXPECT_EQ(s.candidates, 0u);
  EXPECT_TRUE(offered_.empty());
  EXPECT_EQ(readHighWater("echo/"), 1);
  EXPECT_EQ(listDir("echo"), (std::vector<std::string>{"1.msg", "ABC.MSG"}));
}

// The start is 5, so 3 and 5 are not candidates. Of 6, 7 and 8, three candidates, 7 carries the
// mark and is skipped, so 6 and 8 are exported and the high-water becomes 8.
TEST_F(ExportSelection, CandidatesAboveTheStartWithoutTheMark) {
  highWater(5);
  message(3, false);  // at or below the start: never exported
  message(5, false);
  message(6, false);
  message(7, true);  // marked: skipped, but counted
  message(0, false, "0008.MSG");
  ExportScan s = run();
  EXPECT_TRUE(s.found());
  EXPECT_EQ(s.startingPoint, 5u);
  EXPECT_EQ(s.highest, 8u);
  EXPECT_EQ(s.candidates, 3u);
  EXPECT_EQ(s.markedSkipped, 1u);
  EXPECT_EQ(s.exported, 2u);
  EXPECT_EQ(offered_, (std::set<uint32_t>{6, 8}));
  EXPECT_EQ(subjects_[6], "Message 6");
  EXPECT_TRUE(complete_[6]);
  EXPECT_TRUE(marked(6));
  EXPECT_FALSE(marked(3));
  EXPECT_FALSE(marked(5));
  EXPECT_EQ(readFile("echo/0008.MSG").substr(168, 4), "CARK");
  EXPECT_EQ(area_.lastExported(), 8u);
  EXPECT_EQ(readHighWater("echo/"), 8);
}

// A mark of 0 gives starting point 1. Message 3 is refused and stays unmarked, yet the high-water
// still becomes 3.
TEST_F(ExportSelection, ZeroMarkCountsAsOneAndRefusedMessagesStayUnmarked) {
  highWater(0);
  message(2, false);
  message(3, false);
  refuse_ = {3};
  ExportScan s = run();
  EXPECT_EQ(s.startingPoint, 1u);
  EXPECT_EQ(s.exported, 1u);
  EXPECT_TRUE(marked(2));
  EXPECT_FALSE(marked(3));
  EXPECT_EQ(readHighWater("echo/"), 3);
}

// ignorePointers starts at 1 despite the mark of 50, and ignoreMark offers the marked message 2.
// The high-water is then rewritten down to 4.
TEST_F(ExportSelection, IgnoringPointersAndTheMark) {
  highWater(50);
  message(2, true);
  message(4, false);
  ExportScan s = run({.ignorePointers = true, .ignoreMark = true});
  EXPECT_EQ(s.startingPoint, 1u);
  EXPECT_EQ(offered_, (std::set<uint32_t>{2, 4}));
  EXPECT_EQ(s.highest, 4u);
  EXPECT_EQ(area_.lastExported(), 4u);
  EXPECT_EQ(readHighWater("echo/"), 4);
}

// With ignorePointers, a missing mark is not created and the directory stays empty.
TEST_F(ExportSelection, IgnoringPointersDoesNotCreateTheMark) {
  ExportScan s = run({.ignorePointers = true});
  EXPECT_FALSE(s.found());
  EXPECT_TRUE(listDir("echo").empty());
  EXPECT_EQ(area_.lastExported(), 1u);
}

// A 50-byte file is offered with headerComplete false. Marking it writes the header out to its
// full 190 bytes.
TEST_F(ExportSelection, ShortMessageIsOfferedWithItsHeaderIncomplete) {
  highWater(1);
  writeFile("echo/2.MSG", std::string(50, 'A'));
  run();
  ASSERT_EQ(offered_, std::set<uint32_t>{2});
  EXPECT_FALSE(complete_[2]);
  // Marking it gives it a whole header.
  EXPECT_EQ(readFile("echo/2.MSG").size(), 190u);
  EXPECT_TRUE(marked(2));
}

// lastExported keeps 70000. The mark stores its low 16 bits: 70000 − 65536 = 4464.
TEST_F(ExportSelection, HighestAbove16BitsIsStoredByItsLowBits) {
  highWater(1);
  message(70000, false);
  ExportScan s = run();
  EXPECT_EQ(s.highest, 70000u);
  EXPECT_EQ(area_.lastExported(), 70000u);
  EXPECT_EQ(readHighWater("echo/"), 4464);
}

// The handler ends the run with endRun(1), which stopCode catches. The handle it saw must already
// be closed, so reading it gives -1, and message 2 stays unmarked.
TEST_F(ExportSelection, MessageHandleIsClosedWhenTheRunStops) {
  highWater(1);
  message(2, false);
  ExportHandlers handlers;
  int handle = -1;
  handlers.exportMessage = [&](ExportCandidate& c) -> bool {
    handle = c.handle;
    endRun(1);
  };
  EXPECT_EQ(testing::stopCode([&] { chooseMessagesToExport(area_, {}, handlers); }), 1);
  ASSERT_GE(handle, 0);
  char byte;
  EXPECT_EQ(dosRead(handle, &byte, 1), -1);  // closed
  EXPECT_FALSE(marked(2));
}

}  // namespace
}  // namespace carrack
