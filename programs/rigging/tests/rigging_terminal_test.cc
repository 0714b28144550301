// RIGGING in a real terminal (tmux): the main menu, the three editors of
// CARRACK.CFG, the help windows, and the terminal given back sane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "programs/rigging/tests/riggingrecords.h"
#include "programs/rigging/tests/riggingterminal.h"
#include "testing/tempdir.h"
#include "testing/tmux.h"

namespace carrack {
namespace {

using namespace carrack::testing;

void expectSaneAfterExit(TmuxTerminal& term, Home& home) {
  EXPECT_EQ(readFile(home.dir / ".stty-before"), readFile(home.dir / ".stty-after"));
  EXPECT_TRUE(term.cursorVisible());
  auto rows = term.captureText();
  // The user's screen is back: the command line that started RIGGING.
  EXPECT_EQ(rows[0].substr(0, 7), U"$ stty ");
  EXPECT_EQ(term.captureCells()[0][0].attr, 7);
}

class RiggingTerminal : public RiggingPane {
 protected:
  // Types into the editor on screen and leaves it with Esc: back on the
  // main menu with nothing saved.
  [[nodiscard]] AssertionResult escDrops(const std::string& text) {
    term.sendKeys(text);
    if (AssertionResult menu = backAtMainMenu(term); !menu) return menu;
    return cfgUnchanged();
  }
};

TEST_F(RiggingTerminal, MainMenuRowsColoursAndExit) {
  ASSERT_TRUE(startsAtMainMenu(term, riggingRun()));
  auto rows = term.captureText();
  // The title names no DOS processor.
  EXPECT_EQ(at(rows, 2, 2, 79), glyphs(std::string(15, ' ') + "Carrack FidoNet(tm) <=> QWK EchoMail Processor" +
                                       std::string(17, ' ')));
  EXPECT_EQ(at(rows, 6, 36, 44), glyphs("Main Menu"));
  EXPECT_EQ(at(rows, 6, 56, 74), glyphs("Use w/ Carrack 1.20"));
  EXPECT_EQ(at(rows, 9, 24, 57), glyphs("  A - General Configuration       "));
  EXPECT_EQ(at(rows, 10, 24, 57), glyphs("  B - Setup Compression Programs  "));
  EXPECT_EQ(at(rows, 11, 24, 57), glyphs("  C - Host BBSes Information      "));
  EXPECT_EQ(at(rows, 12, 24, 57), glyphs("  D - Network Taglines            "));
  EXPECT_EQ(at(rows, 23, 7, 74), glyphs("   Use arrow keys to move bar, press ENTER to select, ESC to exit   "));
  EXPECT_EQ(at(rows, 25, 1, 80), glyphs(" General Program Configuration                                     ESC [exit]   "));
  EXPECT_EQ(at(rows, 1, 1, 1), U"\u2554");
  EXPECT_EQ(at(rows, 5, 6, 6), U"\u2552");
  EXPECT_EQ(at(rows, 24, 33, 43), glyphs(" F1 = help "));
  auto cells = term.captureCells();
  EXPECT_EQ(cells[8][23].attr, 62);   // the bar on A
  EXPECT_EQ(cells[9][23].attr, 10);
  EXPECT_EQ(cells[1][20].attr, 12);   // title
  EXPECT_EQ(cells[4][5].attr, 8);     // menu frame
  EXPECT_EQ(cells[5][35].attr, 14);   // "Main Menu"
  EXPECT_EQ(cells[22][6].attr, 111);  // hint
  EXPECT_EQ(cells[24][0].attr, 31);   // key line
  EXPECT_EQ(cells[0][0].attr, 9);     // desktop frame
  EXPECT_EQ(cells[23][3].attr, 3);    // clock
  EXPECT_EQ(cells[23][33].attr, 15);  // help label
  // The clock runs while the menu waits.
  EXPECT_TRUE(waitFor(term, [](const auto& r) { return at(r, 24, 4, 13) != glyphs(" 00:00:00 "); }));

  term.sendKey("Down");
  ASSERT_TRUE(attrBecomes(term, 24, 10, 62));
  EXPECT_EQ(attrOf(term, 24, 9), 10);
  EXPECT_TRUE(shows(term, 25, 1, " Define compression programs and parameters"));
  press(term, {key("Up", 2)});
  ASSERT_TRUE(attrBecomes(term, 24, 12, 62));  // round to D

  ASSERT_TRUE(quits(term));
  expectSaneAfterExit(term, home);
}

// A letter opens its item wherever the bar stands; the bar stays where it
// was. Item C opens the host editor.
TEST_F(RiggingTerminal, HotKeysAndTheBarAfterReturn) {
  ASSERT_TRUE(startsAtMainMenu(term, riggingRun()));
  ASSERT_TRUE(opensHosts(term));
  term.sendKey("Escape");
  ASSERT_TRUE(shows(term, 11, 24, "  C - Host BBSes Information"));
  ASSERT_TRUE(attrBecomes(term, 24, 9, 62));
  EXPECT_EQ(attrOf(term, 24, 11), 10);

  press(term, {key("Down", 2)});
  ASSERT_TRUE(attrBecomes(term, 24, 11, 62));
  term.sendKey("Enter");
  ASSERT_TRUE(shows(term, 2, 28, "Network Hosts Definition"));
  ASSERT_TRUE(backAtMainMenu(term));
  ASSERT_TRUE(attrBecomes(term, 24, 11, 62));

  ASSERT_TRUE(opens(term, "d", 1, 25, " Network taglines definition"));
  ASSERT_TRUE(backAtMainMenu(term));
  ASSERT_TRUE(attrBecomes(term, 24, 11, 62));
  ASSERT_TRUE(quits(term));
}

TEST_F(RiggingTerminal, GeneralConfigurationSavesWithPgDnAndDiscardsWithEsc) {
  makeDirs(home.dir / "NEWQWK");
  ASSERT_TRUE(startsAtMainMenu(term, riggingRun()));
  ASSERT_TRUE(opens(term, "a", 2, 31, "Edit Configuration"));
  ASSERT_TRUE(showsAll(term, {{5, 4, "Name .............. SYSOP"},
                              {25, 1, " \x18\x19 [edit entries]  PgDn [save]  ESC [exit]"}}));
  EXPECT_EQ(attrOf(term, 4, 5), 13);
  EXPECT_EQ(attrOf(term, 24, 5), 79);  // the field being edited
  EXPECT_EQ(attrOf(term, 30, 13), 11);
  term.sendKey("C-k");  // not a field key: a beep, nothing else
  ASSERT_TRUE(escDrops("jane"));

  ASSERT_TRUE(opensGeneral(term));
  term.sendKeys("jane");  // over SYSOP: overwrite mode
  term.sendKey("Down");
  ASSERT_TRUE(showsHint(term, " Location on your drive to store .REP packets"));
  press(term, {key("Down"), key("DC", 50), typed(home.dir.path() + "/newqwk")});
  ASSERT_TRUE(backAtMainMenu(term, "PageDown"));
  ASSERT_EQ(home.record().userName(), "JANEP");
  ConfigRecord wanted = configOf(cfgBefore);
  wanted.setUserName("JANEP");
  // Paths keep the case typed; the REP field passed through stays as it was.
  wanted.setQwkDir(home.dir.path() + "/newqwk/");
  EXPECT_TRUE(home.cfg() == bytesOf(wanted));
  // And shown so.
  EXPECT_TRUE(opens(term, "a", 14, 30, home.dir.path() + "/newqwk/ "));
  ASSERT_TRUE(backAtMainMenu(term));
  EXPECT_TRUE(home.cfg() == bytesOf(wanted));
  ASSERT_TRUE(quits(term));
}

// PgDn checks the REP, QWK and work directories; PgUp saves without.
TEST_F(RiggingTerminal, MissingDirectoryStopsPgDn) {
  rmdir((home.dir / "WORK").c_str());
  ASSERT_TRUE(startsAtMainMenu(term, riggingRun()));
  ASSERT_TRUE(opensGeneral(term));
  term.sendKey("PageDown");
  ASSERT_TRUE(createAnswered(term, home.dir.path() + "/WORK", "n"));
  // The cursor waits on the work directory.
  ASSERT_TRUE(showsHint(term, " Temporary work directory. Files are deleted when finished"));
  EXPECT_TRUE(cursorAt(term, 30, 15));
  EXPECT_TRUE(cfgUnchanged());
  term.sendKeys("x");
  ASSERT_TRUE(backAtMainMenu(term, "PageUp"));
  // Saved without the check, the path as typed.
  std::string asTyped = home.dir.path() + "/WORK/";
  asTyped[0] = 'x';  // over the first character
  EXPECT_EQ(home.record().workDir(), asTyped);
  ASSERT_TRUE(quits(term));
}

// A disk too full for the new CARRACK.CFG: the save says so, the old file
// stays whole, and no temporary is left.
TEST_F(RiggingTerminal, SaveOnAFullDiskKeepsTheOldFile) {
  ASSERT_TRUE(startsAtMainMenu(term, "ulimit -f 2; " + riggingAlone()));
  ASSERT_TRUE(opensGeneral(term));
  term.sendKeys("kim");
  term.sendKey("PageDown");
  ASSERT_TRUE(saveFails(term, "CARRACK.CFG"));
  term.sendKeys(" ");
  ASSERT_TRUE(atMainMenu(term));
  EXPECT_TRUE(cfgUnchanged());
  ASSERT_TRUE(quits(term));
  EXPECT_TRUE(noTemporaryLeft(home.dir.path()));
}

TEST_F(RiggingTerminal, CompressorsSaveWithPgDnAndDiscardWithEsc) {
  ASSERT_TRUE(startsAtMainMenu(term, riggingRun()));
  ASSERT_TRUE(opens(term, "b", 2, 25, "Edit Compressors Configuration"));
  ASSERT_TRUE(showsAll(term, {{4, 4, "Name ......... capstan ZIP"},
                              {7, 4, "ID Byte Value. 80 "},
                              {25, 1, "Compressor Name" + std::string(38, ' ') + "PGDN [save]  ESC [exit]"}}));
  ASSERT_TRUE(escDrops("X"));

  ASSERT_TRUE(opens(term, "b", 4, 4, "Name ......... capstan ZIP"));
  term.sendKey("Up");  // round to the last field: slot 4's ID byte
  ASSERT_TRUE(shows(term, 25, 1, "First byte ASCII value of compressed file"));
  press(term, {key("DC", 3), typed("256"), key("Enter"),  // refused: 255 comes back
               key("DC"), typed("7")});
  ASSERT_TRUE(backAtMainMenu(term, "PageDown"));
  ConfigRecord wanted = configOf(cfgBefore);
  CompressorEntry e = wanted.compressor(4);
  e.setIdByte(7);  // "31": the 3 deleted, the 1 overwritten
  wanted.setCompressor(4, e);
  EXPECT_TRUE(home.cfg() == bytesOf(wanted));
  ASSERT_TRUE(quits(term));
}

// A configuration made in the editor (a name shortened over a longer one,
// so bytes of the old one stay behind its length) goes through the text
// form and back byte for byte.
TEST_F(RiggingTerminal, ConfigurationEditedOnScreenSurvivesExportAndImport) {
  ASSERT_TRUE(startsAtMainMenu(term, riggingRun()));
  ASSERT_TRUE(opensGeneral(term));
  press(term, {typed("al"), key("DC", 3)});
  ASSERT_TRUE(backAtMainMenu(term, "PageDown"));
  ASSERT_TRUE(quits(term));
  ASSERT_EQ(home.record().userName(), "AL");

  // The plain text leaves the stale bytes of the longer name out ...
  RunResult clean = runProgram("rigging", {"--export"}, home.dir.path());
  ASSERT_EQ(clean.exitCode, 0) << clean.output;
  EXPECT_EQ(clean.output.find("stale."), std::string::npos) << clean.output;
  // ... the exact one keeps them.
  RunResult exported = runProgram("rigging", {"--export", "--exact"}, home.dir.path());
  ASSERT_EQ(exported.exitCode, 0) << exported.output;
  EXPECT_NE(exported.output.find("stale.userName"), std::string::npos) << exported.output;
  TempDir other(false);
  writeFile(other / "setup.txt", exported.output);
  RunResult imported = runProgram("rigging", {"--import", "setup.txt"}, other.path());
  ASSERT_EQ(imported.exitCode, 0) << imported.output;
  EXPECT_TRUE(readFile(other / "CARRACK.CFG") == home.cfg());
  // The same configuration: the check finds the same in both homes.
  RunResult here = runProgram("rigging", {"--check"}, home.dir.path());
  RunResult there = runProgram("rigging", {"--check"}, other.path());
  EXPECT_EQ(there.exitCode, here.exitCode);
  EXPECT_EQ(there.output, here.output);
}

TEST_F(RiggingTerminal, TaglinesSaveWithPgDnAndDiscardWithEsc) {
  ASSERT_TRUE(startsAtMainMenu(term, riggingRun()));
  ASSERT_TRUE(opens(term, "d", 1, 25, " Network taglines definition"));
  ASSERT_TRUE(showsAll(term, {{3, 4, " 1:  IN: "},
                              {22, 4, "    OUT: "},
                              {21, 4, "10:  IN: "},
                              {25, 1, "Network #1 tagline for incoming messages" + std::string(13, ' ') +
                                          "PGDN [save]  ESC [exit]"}}));
  ASSERT_TRUE(escDrops("lost"));

  ASSERT_TRUE(opens(term, "d", 3, 4, " 1:  IN: "));
  term.sendKeys("In via the gate");
  ASSERT_TRUE(helpOpensAndCloses(term, "TAGLINES"));  // help, then back on the screen
  term.sendKey("C-c");  // to the last field
  ASSERT_TRUE(shows(term, 25, 1, "Network #10 tagline for outgoing messages            PGDN [save]  ESC [exit]"));
  term.sendKeys("Out via the gate");
  ASSERT_TRUE(backAtMainMenu(term, "PageDown"));
  ConfigRecord wanted = configOf(cfgBefore);
  TaglinePair first = wanted.tagline(1);
  first.setIncoming("In via the gate");
  wanted.setTagline(1, first);
  TaglinePair last = wanted.tagline(10);
  last.setOutgoing("Out via the gate");
  wanted.setTagline(10, last);
  EXPECT_TRUE(home.cfg() == bytesOf(wanted));
  // The frame's top edge is whole again.
  EXPECT_TRUE(shows(term, 1, 25, "\xCD\xCD\xCD\xCD"));
  ASSERT_TRUE(quits(term));
}

// The keys as tmux sends them: Home, End, Ins, Del, Backspace, Ctrl-Home,
// Ctrl-End, F1 and Alt-I.
TEST_F(RiggingTerminal, EditingKeysOfARealTerminal) {
  ASSERT_TRUE(startsAtMainMenu(term, riggingRun()));
  ASSERT_TRUE(opens(term, "d", 3, 4, " 1:  IN: "));
  press(term, {typed("abc"), key("Home"), typed("X"), key("End"), typed("Y"),  // XbcY
               key("Left", 2), key("IC"), typed("Z"),                         // XbZcY
               key("BSpace"), key("DC")});                                    // XbY
  ASSERT_TRUE(helpOpensAndCloses(term, "TAGLINES"));
  term.sendKey("C-End");
  ASSERT_TRUE(shows(term, 25, 1, "Network #10 tagline for outgoing"));
  term.sendKeys("e");
  term.sendKey("C-Home");
  ASSERT_TRUE(shows(term, 25, 1, "Network #1 tagline for incoming"));
  press(term, {key("End"), typed("!")});
  ASSERT_TRUE(backAtMainMenu(term, "PageDown"));
  ConfigRecord saved = home.record();
  EXPECT_EQ(saved.tagline(1).incoming(), "XbY!");
  EXPECT_EQ(saved.tagline(10).outgoing(), "e");

  // Alt-I leaves the general configuration and saves, as PgUp does.
  ASSERT_TRUE(opensGeneral(term));
  term.sendKeys("ann");
  ASSERT_TRUE(backAtMainMenu(term, "M-i"));
  EXPECT_EQ(home.record().userName(), "ANNOP");
  ASSERT_TRUE(quits(term));
}

// Starting RIGGING in a new home writes nothing; the first save makes
// CARRACK.CFG whole, with the defaults shown.
TEST_F(RiggingTerminal, NewHomeGetsItsConfigurationAtTheFirstSave) {
  TempDir dir(false);
  TmuxTerminal pane(dir.path());
  ASSERT_TRUE(startsAtMainMenu(pane, riggingAlone()));
  ASSERT_TRUE(opens(pane, "b", 4, 4, "Name ......... capstan ZIP"));
  EXPECT_FALSE(pathExists(dir / "CARRACK.CFG"));
  ASSERT_TRUE(backAtMainMenu(pane));
  EXPECT_FALSE(pathExists(dir / "CARRACK.CFG"));
  ASSERT_TRUE(opens(pane, "b", 4, 4, "Name ......... capstan ZIP"));
  ASSERT_TRUE(backAtMainMenu(pane, "PageDown"));
  EXPECT_EQ(readFile(dir / "CARRACK.CFG").size(), 2394u);
  // Only the configuration, whole: no temporary is left beside it.
  EXPECT_TRUE(noTemporaryLeft(dir.path()));
  ASSERT_TRUE(quits(pane));
}

// Ctrl-C is a key (Ctrl-End); a SIGINT, SIGTERM or hang-up from outside
// ends RIGGING with the terminal given back.
TEST_F(RiggingTerminal, SignalsGiveTheTerminalBack) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    Home own;
    const std::string before = own.cfg();
    TmuxTerminal pane(own.dir.path());
    ASSERT_TRUE(startsAtMainMenu(pane, sttyAround("sh -c 'echo $$ > .rigging-pid; exec " + riggingAlone() + "'")));
    pane.sendKey("C-c");  // the bar to the last item, nothing else
    ASSERT_TRUE(attrBecomes(pane, 24, 12, 62));
    ASSERT_TRUE(opensGeneral(pane));
    pane.sendKeys("half");
    int pid = atoi(readFile(own.dir / ".rigging-pid").c_str());
    ASSERT_GT(pid, 0);
    kill(pid, sig);
    ASSERT_TRUE(finishes(pane, 1));
    EXPECT_TRUE(own.cfg() == before);
    expectSaneAfterExit(pane, own);
  }
}

// The terminal goes away under RIGGING started with SIGHUP ignored: the
// hang-up of its input ends it, with nothing saved.
TEST_F(RiggingTerminal, AHangUpEndsIt) {
  ASSERT_TRUE(startsAtMainMenu(term, "sh -c 'trap \"\" HUP; echo $$ > .rigging-pid; " + riggingAlone() +
                                         "; echo $? > .rigging-rc' 2>/dev/null"));
  ASSERT_TRUE(opensGeneral(term));
  term.sendKeys("half");
  term.closePane();
  std::string rc;
  for (int i = 0; i < 500 && rc.empty(); ++i) {
    usleep(10000);
    rc = readFile(home.dir / ".rigging-rc");
  }
  EXPECT_EQ(rc, "1\n");
  EXPECT_TRUE(cfgUnchanged());
}

TEST_F(RiggingTerminal, LargerTerminalShowsTheScreenTopLeft) {
  TmuxTerminal wide(home.dir.path(), 100, 30);
  ASSERT_TRUE(startsAtMainMenu(wide, riggingAlone()));
  auto rows = wide.captureText();
  EXPECT_EQ(at(rows, 1, 1, 1), U"\u2554");
  EXPECT_EQ(at(rows, 1, 80, 80), U"\u2557");
  EXPECT_EQ(at(rows, 1, 81, 100), std::u32string(20, U' '));
  EXPECT_EQ(at(rows, 26, 1, 80), std::u32string(80, U' '));
  ASSERT_TRUE(quits(wide));
}

TEST_F(RiggingTerminal, SmallTerminalIsRefused) {
  TmuxTerminal small(home.dir.path(), 80, 24);
  ASSERT_TRUE(small.ok());
  ASSERT_TRUE(small.runAndWait(riggingAlone() + " 2> err.txt; echo $? > rc.txt"));
  EXPECT_EQ(readFile(home.dir / "rc.txt"), "1\n");
  EXPECT_EQ(readFile(home.dir / "err.txt").substr(0, 79),
            "RIGGING needs a terminal of at least 80 x 25 on its standard input and output.\n");
  EXPECT_TRUE(cfgUnchanged());
}

// A short CARRACK.CFG: the error is shown once the user's screen is back.
TEST_F(RiggingTerminal, ShortConfigurationEndsWithItsMessage) {
  writeFile(home.dir / "CARRACK.CFG", std::string(100, 'x'));
  ASSERT_TRUE(term.ok());
  term.start(riggingRun(" 2> err.txt"));
  ASSERT_TRUE(finishes(term, 1));
  EXPECT_EQ(readFile(home.dir / "err.txt"), "CARRACK.CFG Read Error!\n");
  EXPECT_EQ(readFile(home.dir / "CARRACK.CFG"), std::string(100, 'x'));
  expectSaneAfterExit(term, home);
}

// F1 help of the area editor: the placement, the nested window, MAIN, Esc.
TEST_F(RiggingTerminal, HelpWindowsOpenNestAndClose) {
  ASSERT_TRUE(term.ok());
  term.start(shellQuote(helperBinary("rigging_helpdemo")) + " area");
  ASSERT_TRUE(shows(term, 2, 32, "Help under test"));
  auto underneath = term.captureText();
  term.sendKey("F1");
  ASSERT_TRUE(shows(term, 1, 5, "CONFERENCE ENTRY"));
  auto rows = term.captureText();
  EXPECT_EQ(at(rows, 1, 3, 3), U"\u250c");
  EXPECT_EQ(at(rows, 1, 79, 79), U"\u2510");
  EXPECT_EQ(at(rows, 23, 3, 3), U"\u2514");
  EXPECT_EQ(at(rows, 23, 79, 79), U"\u2518");
  EXPECT_EQ(at(rows, 3, 5, 26), glyphs("QWK CONFERENCE NUMBER:"));
  EXPECT_EQ(at(rows, 18, 5, 30), glyphs("  Enter the sub-directory "));
  EXPECT_EQ(at(rows, 22, 5, 10), glyphs(" MORE "));
  EXPECT_EQ(at(rows, 22, 20, 24), glyphs(" ESC "));
  EXPECT_EQ(attrOf(term, 20, 22), 62);  // ESC selected
  EXPECT_EQ(attrOf(term, 10, 3), 0x1E);  // yellow on blue text
  EXPECT_EQ(attrOf(term, 5, 1), 0x1F);   // title white on blue
  EXPECT_EQ(attrOf(term, 3, 1), 12);     // frame
  EXPECT_EQ(attrOf(term, 1, 24), 1);     // the desktop dimmed underneath

  term.sendKeys("x");  // a letter on ESC does nothing
  term.sendKey("Up");  // passes over the empty buttons to MORE
  ASSERT_TRUE(attrBecomes(term, 5, 22, 62));
  term.sendKey("Enter");
  ASSERT_TRUE(shows(term, 2, 4, "MORE"));
  rows = term.captureText();
  EXPECT_EQ(at(rows, 2, 2, 2), U"\u250c");
  EXPECT_EQ(at(rows, 23, 2, 2), U"\u2514");
  EXPECT_EQ(at(rows, 4, 4, 48), glyphs("LAST MESSAGE EXPORTED, LAST MESSAGE IMPORTED:"));
  EXPECT_EQ(at(rows, 22, 4, 9), glyphs(" MAIN "));
  EXPECT_EQ(at(rows, 22, 12, 16), glyphs(" ESC "));

  auto moreGone = [](const auto& r) { return at(r, 2, 4, 7) != glyphs("MORE"); };
  term.sendKey("Escape");  // back to CONFERENCE ENTRY
  ASSERT_TRUE(waitFor(term, moreGone));
  rows = term.captureText();
  EXPECT_EQ(at(rows, 1, 5, 20), glyphs("CONFERENCE ENTRY"));
  EXPECT_EQ(at(rows, 22, 5, 10), glyphs(" MORE "));

  term.sendKey("Enter");  // MORE again, then MAIN
  ASSERT_TRUE(shows(term, 2, 4, "MORE"));
  term.sendKey("Left");
  ASSERT_TRUE(attrBecomes(term, 4, 22, 62));
  term.sendKey("Enter");
  ASSERT_TRUE(waitFor(term, moreGone));
  ASSERT_TRUE(shows(term, 1, 5, "CONFERENCE ENTRY"));

  term.sendKey("Escape");
  // As before, but for the clock, which went on meanwhile.
  auto withoutClock = [](std::vector<std::u32string> rows) {
    if (rows.size() >= 24) rows[23].replace(3, 10, 10, U' ');
    return rows;
  };
  ASSERT_TRUE(waitFor(term, [&](const auto& r) { return withoutClock(r) == withoutClock(underneath); }));
  EXPECT_EQ(attrOf(term, 1, 1), 9);
  ASSERT_TRUE(endsOnEsc(term));
}

}  // namespace
}  // namespace carrack
