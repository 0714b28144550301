/*
 * Tests the record layouts and the loading, creating and saving of CARRACK.CFG and CARRACK.BBS.
 * Records are built through their setters and checked byte by byte. Each file test runs in a fresh
 * TempDir that becomes the current directory. Calls that may end the run go through stopCode,
 * which gives 1 where the run ends and -1 where the call returns, while StatusCapture collects the
 * lines shown. The save tests watch the file from outside: through a hard link, a reading thread
 * and a file-size limit.
 */
#include "core/config/config.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "core/frame/console.h"
#include "core/frame/runframe.h"
#include "testing/runcapture.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using testing::readFile;
using testing::StatusCapture;
using testing::stopCode;
using testing::TempDir;
using testing::writeFile;

// Builds one CARRACK.BBS record as raw bytes, exactly HostRecord::kSize long, so tests can join
// several into a host file in any order.
std::string hostBytes(const std::string& id, uint8_t method, const std::string& name = "") {
  HostRecord h = HostRecord::fresh();
  h.setBbsId(id);
  h.setConversionMethod(method);
  h.setBbsName(name);
  return std::string(reinterpret_cast<const char*>(h.data()), HostRecord::kSize);
}

// Each text field is preceded by its length byte. "JOHN DOE" has 8 characters, so bytes[6] is 8
// and the text starts at byte 7. "arj a -e" puts 8 in the byte after the ID byte, "in10" and
// "out10" give 4 and 5, and "/out/" gives 5.
TEST(Config, LayoutOffsets) {
  ConfigRecord c;
  c.setUserName("JOHN DOE");
  EXPECT_EQ(c.bytes[6], 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&c.bytes[7]), 8), "JOHN DOE");
  CompressorEntry e;
  e.setIdByte(96);
  e.setCompressCommand("arj a -e");
  c.setCompressor(3, e);
  EXPECT_EQ(c.bytes[90 + 288 + 41], 96);
  EXPECT_EQ(c.bytes[90 + 288 + 42], 8);
  TaglinePair t;
  t.setIncoming("in10");
  t.setOutgoing("out10");
  c.setTagline(10, t);
  EXPECT_EQ(c.bytes[2007], 4);
  EXPECT_EQ(c.bytes[2007 + 66], 5);
  c.setOutboundPktDir("/out/");
  EXPECT_EQ(c.bytes[2190], 5);

  // A fresh area record starts both counters at 1 and holds the value given to fresh at offset
  // 106.
  AreaRecord a = AreaRecord::fresh(0x0100);
  // 65534 is 0xFFFE, stored low byte first: 0xFE at byte 87, 0xFF at byte 88.
  a.setConfNumber(65534);
  EXPECT_EQ(a.bytes[87], 0xFE);
  EXPECT_EQ(a.bytes[88], 0xFF);
  EXPECT_EQ(a.lastExported(), 1u);
  EXPECT_EQ(a.lastImported(), 1u);
  EXPECT_EQ(a.u16(106), 0x0100);
}

TEST(Config, ShortenedTextLeavesStaleBytes) {
  AreaRecord a;
  a.setAreaName("LONGNAME");
  // Only the length byte and the first two characters are rewritten, so the old tail "NGNAME"
  // stays in the field while areaName reads just "AB".
  a.setAreaName("AB");
  EXPECT_EQ(a.areaName(), "AB");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&a.bytes[57]), 8), "ABNGNAME");
  a.bytes[56] = 200;  // a damaged length byte never reads past the field
  // A length of 200 is cut to the field's 30 bytes.
  EXPECT_EQ(a.areaName().size(), 30u);
}

TEST(Config, LoadConfigSizes) {
  StatusCapture status;
  TempDir dir;
  // With no file at all, the run ends with 1.
  EXPECT_EQ(stopCode(loadConfig), 1);
  // Written in lower case, the file is still found, and at 2393 bytes, one short of a record, it
  // gives the read error.
  writeFile("carrack.cfg", std::string(2393, 'x'));
  EXPECT_EQ(stopCode(loadConfig), 1);
  // The missing file's line says where it was looked for.
  EXPECT_EQ(status.lines, (std::vector<std::string>{"CARRACK.CFG not found!  Run RIGGING to create it.",
                                                     "! HOME - Looked in " + dir.path() +
                                                         "/ (--home DIR or CARRACK_HOME names another)",
                                                     "CARRACK.CFG Read Error!"}));
  ConfigRecord c;
  c.setUserName("SYSOP");
  // A whole 2394-byte record followed by 6 extra bytes loads: only the first record is used.
  writeFile("carrack.cfg", std::string(reinterpret_cast<char*>(c.data()), 2394) + "123456");
  EXPECT_EQ(stopCode(loadConfig), -1);
  EXPECT_EQ(config().userName(), "SYSOP");
}

TEST(Config, FindHostByIdAndMethod) {
  StatusCapture status;
  TempDir dir;
  EXPECT_EQ(stopCode([] { findHost("HOST", 1); }), 1);
  EXPECT_EQ(status.lines, (std::vector<std::string>{"! HOST NOT found in CARRACK.BBS!  Run Rigging to add BBS",
                                                     "! HOME - Looked in " + dir.path() + "/CARRACK.BBS"}));
  // Two records share the ID HOST with different methods. The search matches both ID and method,
  // so method 3 finds the second record even though the first comes earlier.
  writeFile("CARRACK.BBS", hostBytes("HOST", 1, "one") + hostBytes("HOST", 3, "three") +
                               hostBytes("HOSTX", 1) + hostBytes("OTHER", 2));
  EXPECT_EQ(stopCode([] { findHost("HOST", 3); }), -1);
  EXPECT_EQ(host().bbsName(), "three");
  EXPECT_EQ(stopCode([] { findHost("HOST", 1); }), -1);
  EXPECT_EQ(host().bbsName(), "one");
  // OTHER exists only with method 2 and is the last record, so asking for method 1 reaches the end
  // and ends the run.
  EXPECT_EQ(stopCode([] { findHost("OTHER", 1); }), 1);  // right ID, wrong method, last
  // HOS is a prefix of HOST and HOSTX but matches neither: IDs are compared whole.
  EXPECT_EQ(stopCode([] { findHost("HOS", 1); }), 1);
  // An empty host file holds no records, so every search fails.
  writeFile("CARRACK.BBS", "");
  EXPECT_EQ(stopCode([] { findHost("HOST", 1); }), 1);
}

TEST(Config, CreateDefaultAndSave) {
  StatusCapture status;
  TempDir dir;
  loadOrCreateConfig("/opt/carrack/bin/");
  std::string bytes = readFile("CARRACK.CFG");
  ASSERT_EQ(bytes.size(), 2394u);
  EXPECT_EQ(uint8_t(bytes[0]), 112);
  ConfigRecord c = config();
  // The default directories are the current directory followed by WORK/, QWK/ and REP/.
  EXPECT_EQ(c.workDir(), dir.path() + "/WORK/");
  EXPECT_EQ(c.qwkDir(), dir.path() + "/QWK/");
  EXPECT_EQ(c.repDir(), dir.path() + "/REP/");
  // Slots named for what they run.
  EXPECT_EQ(c.compressor(1).name(), "capstan ZIP");
  EXPECT_EQ(c.compressor(1).idByte(), 80);
  // The program directory passed in is put in front of capstan.
  EXPECT_EQ(c.compressor(1).decompressCommand(), "/opt/carrack/bin/capstan x");
  EXPECT_EQ(c.compressor(2).name(), "capstan 7-Zip");
  EXPECT_EQ(c.compressor(2).idByte(), 55);
  EXPECT_EQ(c.compressor(3).name(), "ARJ: arj packs, capstan unpacks");
  EXPECT_EQ(c.compressor(3).idByte(), 96);
  EXPECT_EQ(c.compressor(4).name(), "capstan tar.gz");
  EXPECT_EQ(c.compressor(4).idByte(), 31);
  EXPECT_EQ(c.tagline(1).incoming(), "");
  config().setUserName("JANE");
  saveConfig();
  // The second call finds the saved file and loads it instead of creating a default, so JANE
  // survives.
  loadOrCreateConfig("/elsewhere");
  EXPECT_EQ(config().userName(), "JANE");
}

// Every default slot packs and unpacks with what the suite's bootstrap
// installs (capstan beside the programs, arj), and its ID byte is the first
// byte of what it packs.
TEST(Config, EveryDefaultCompressorWorks) {
  TempDir dir;
  ConfigRecord c = defaultConfig(CARRACK_BIN_DIR, dir.path());
  for (int slot = 1; slot <= 4; ++slot) {
    CompressorEntry e = c.compressor(slot);
    SCOPED_TRACE(e.name());
    std::string folder = "slot" + std::to_string(slot);
    testing::makeDirs(dir / folder);
    testing::writeFile(dir / (folder + "/MESSAGES.DAT"), "the packet of slot " + std::to_string(slot));
    // Each slot packs in its own folder and unpacks into another whose name ends in "out", so the
    // slots' files never mix.
    std::string archive = dir / (folder + ".PKT");
    // A long build path leaves capstan to PATH, as an installed suite has it.
    std::string path = "PATH=" + std::string(CARRACK_BIN_DIR) + ":$PATH ";
    std::string pack =
        "cd " + (dir / folder) + " && " + path + e.compressCommand() + " " + archive + " MESSAGES.DAT >/dev/null 2>&1";
    // std::system runs each command through the shell with its output discarded; the command is
    // printed on failure.
    ASSERT_EQ(std::system(pack.c_str()), 0) << pack;
    std::string packed = testing::readFile(archive);
    ASSERT_FALSE(packed.empty());
    // The first byte of the archive must equal the slot's ID byte.
    EXPECT_EQ(uint8_t(packed[0]), e.idByte());
    std::string out = dir / (folder + "out") + "/";
    std::string unpack = path + e.decompressCommand() + " " + archive + " " + out + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(unpack.c_str()), 0) << unpack;
    EXPECT_EQ(testing::readFile(out + "MESSAGES.DAT"), "the packet of slot " + std::to_string(slot));
  }
}

// A program directory too long for a whole command leaves capstan to PATH.
TEST(Config, LongProgramDirectoryLeavesCapstanToPath) {
  ConfigRecord c = defaultConfig("/opt/a/long/directory/of/suite/bin", "/home");
  // Slot 1 keeps the full path, while slot 2's compress command, which carries "-f 7zip", is left
  // as a bare capstan; slot 2's decompress command still has the path.
  EXPECT_EQ(c.compressor(1).compressCommand(), "/opt/a/long/directory/of/suite/bin/capstan a");
  EXPECT_EQ(c.compressor(2).compressCommand(), "capstan a -f 7zip");
  EXPECT_EQ(c.compressor(2).decompressCommand(), "/opt/a/long/directory/of/suite/bin/capstan x");
}

// A converter that opened CARRACK.CFG before a save keeps reading the old
// record whole; the new one appears under the name in one rename.
TEST(Config, SaveReplacesTheFileWhole) {
  StatusCapture status;
  TempDir dir;
  loadOrCreateConfig("/opt/carrack/bin/");
  std::string before = readFile("CARRACK.CFG");
  // A hard link shares the file's inode, so if the save wrote into that inode, OLD.CFG would show
  // the new bytes.
  ASSERT_EQ(link("CARRACK.CFG", "OLD.CFG"), 0);
  config().setUserName("MARY");
  ASSERT_TRUE(saveConfig());
  EXPECT_EQ(readFile("OLD.CFG"), before);
  std::string after = readFile("CARRACK.CFG");
  ASSERT_EQ(after.size(), 2394u);
  EXPECT_EQ(after.substr(7, 4), "MARY");
  // No temporary file is left beside the two names.
  EXPECT_EQ(testing::listDir(dir.path()), (std::vector<std::string>{"CARRACK.CFG", "OLD.CFG"}));
}

// A reader that opens CARRACK.CFG while saves go on sees one whole record,
// the old or the new, every time.
TEST(Config, ReadersNeverSeeHalfARecord) {
  StatusCapture status;
  TempDir dir;
  loadOrCreateConfig("/opt/carrack/bin/");
  ConfigRecord a = config(), b = config();
  a.setUserName("ALPHA");
  b.setUserName("BRAVO");
  // The loop clears taglines 1 to 10 (slots 1 and 2 twice), so b differs from a beyond the user
  // name.
  for (int i = 0; i < 12; ++i) b.setTagline(i % 10 + 1, TaglinePair{});
  const std::string bytesA(reinterpret_cast<const char*>(a.data()), ConfigRecord::kSize);
  const std::string bytesB(reinterpret_cast<const char*>(b.data()), ConfigRecord::kSize);
  const std::string first = testing::readFile(dir / "CARRACK.CFG");
  std::atomic<bool> done{false};
  std::atomic<int> torn{0}, reads{0};
  std::thread reader([&] {
    while (!done) {
      std::string seen = testing::readFile(dir / "CARRACK.CFG");
      // Any read that matches none of the three possible records (the one before the first save, a
      // or b) counts as torn.
      if (seen != bytesA && seen != bytesB && seen != first) ++torn;
      ++reads;
    }
  });
  for (int i = 0; i < 400; ++i) {
    config() = i % 2 ? b : a;
    ASSERT_TRUE(saveConfig());
  }
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
  // A count of reads above zero shows the reader really ran during the saves.
  EXPECT_GT(reads, 0);
}

// A save that cannot be written whole (a full disk) leaves the old file.
TEST(Config, FailedSaveLeavesTheOldFile) {
  StatusCapture status;
  TempDir dir;
  loadOrCreateConfig("/opt/carrack/bin/");
  const std::string before = testing::readFile("CARRACK.CFG");
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the test
  // process.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  // 1000 bytes is below the 2394-byte record, so the new file cannot be written whole.
  small.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &small);
  config().setUserName("NEVER");
  bool saved = saveConfig();
  // The limit is restored before any check, so a failed expectation cannot leave later tests
  // limited.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(saved);
  EXPECT_EQ(testing::readFile("CARRACK.CFG"), before);
  // The failed save leaves no partial file behind either.
  EXPECT_EQ(testing::listDir(dir.path()), std::vector<std::string>{"CARRACK.CFG"});
}

TEST(Config, ConfigurationThatCannotBeMadeEndsTheRun) {
  StatusCapture status;
  TempDir dir;
  testing::makeDirs(dir / "gone");
  ASSERT_EQ(chdir("gone"), 0);
  // The current directory is removed while the process is still in it, so nothing can be created
  // there.
  ASSERT_EQ(rmdir((dir / "gone").c_str()), 0);
  EXPECT_EQ(stopCode([] { loadOrCreateConfig("/opt/carrack/bin/"); }), 1);
  // Returning to the temporary directory lets TempDir remove it.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
}

TEST(Config, TaglineChoice) {
  ConfigRecord c;
  TaglinePair t;
  t.setIncoming("IN10");
  t.setOutgoing("OUT10");
  c.setTagline(10, t);
  HostRecord h;
  h.setNetworkTagline("NET");
  h.setHostTagline("HOSTTAG");
  const struct {
    TaglineUse use;
    const char* zero;
    const char* ten;
  } cases[] = {
      {TaglineUse::Ballast, "NET", "IN10"},      {TaglineUse::Corsair, "HOSTTAG", "IN10"},
      {TaglineUse::Drydock, "HOSTTAG", "IN10"},  {TaglineUse::Trawler, "HOSTTAG", "IN10"},
      {TaglineUse::GalleonOut, "NET", "OUT10"},  {TaglineUse::GalleonIn, "HOSTTAG", "IN10"},
      {TaglineUse::Lanyard, "NET", "OUT10"},     {TaglineUse::Mooring, "NET", "OUT10"},
  };
  // Slot 10 picks the configured pair, incoming or outgoing by use. Slot 0 and slot 11 fall back
  // to the host's network or host tagline, as the table gives for each use.
  for (auto& x : cases) {
    EXPECT_EQ(taglineFor(x.use, c, h, 0), x.zero);
    EXPECT_EQ(taglineFor(x.use, c, h, 10), x.ten);
    EXPECT_EQ(taglineFor(x.use, c, h, 11), x.zero);
  }
  // Compressor number 9 yields an empty decompress command.
  h.setCompressor(9);
  EXPECT_EQ(hostCompressor(c, h).decompressCommand(), "");
}

}  // namespace
}  // namespace carrack
