// capstan against archives made to hurt: members that share a name, sparse
// members, archives that unpack to far more than they hold, names in UTF-8
// or with control characters. The real executable, archives made by Python,
// GNU tar, xz and bzip2.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "testing/hostilefixtures.h"
#include "testing/tempdir.h"

namespace carrack::testing {
namespace {

RunResult capstan(const std::vector<std::string>& args, const std::string& cwd) {
  return runProgram("capstan", args, cwd);
}

RunResult tool(const std::vector<std::string>& args, const std::string& cwd) {
  return runProgram("/usr/bin/env", args, cwd);
}

// A Python script run in `dir`; the test stops when it fails.
void python(const std::string& dir, const std::string& script) {
  writeFile(dir + "/make.py", script);
  RunResult r = tool({"python3", "make.py"}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::remove((dir + "/make.py").c_str());
}

std::string lastLine(const std::string& output) {
  std::string text = output;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  size_t cut = text.find_last_of('\n');
  return cut == std::string::npos ? text : text.substr(cut + 1);
}

// CARRACK.CFG in `dir` with the unpacking limits set (0: the default).
void writeLimits(const std::string& dir, uint32_t megabytes, uint16_t ratio, uint16_t members) {
  ConfigRecord c;
  c.setUnpackLimit(megabytes);
  c.setUnpackRatio(ratio);
  c.setUnpackMembers(members);
  writeFile(dir + "/CARRACK.CFG", std::string(reinterpret_cast<const char*>(c.data()), ConfigRecord::kSize));
}

TEST(CapstanHostile, MembersOfOneNameAreAllKept) {
  TempDir dir;
  python(dir.path(),
         "import zipfile, warnings\n"
         "warnings.simplefilter('ignore')\n"
         "z = zipfile.ZipFile('TWO.ZIP', 'w')\n"
         "z.writestr('AAAAAAAA.PKT', 'first')\n"
         "z.writestr('aaaaaaaa.pkt', 'second')\n"
         "z.writestr('dir/AAAAAAAA.PKT', 'third')\n"
         "z.writestr('AAAAAAAA.PKT', 'fourth')\n"
         "z.close()\n");
  RunResult r = capstan({"x", "TWO.ZIP", "out/"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::vector<std::string> names = listDir(dir / "out");
  ASSERT_EQ(names.size(), 4u) << r.output;
  std::vector<std::string> contents;
  for (const std::string& n : names) {
    contents.push_back(readFile(dir / ("out/" + n)));
    // Still a packet by its name.
    EXPECT_EQ(n.substr(n.size() - 4), n[0] == 'A' ? ".PKT" : ".pkt") << n;
  }
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"first", "fourth", "second", "third"}));
  EXPECT_EQ(std::count(names.begin(), names.end(), "AAAAAAAA.PKT"), 1);
  EXPECT_NE(r.output.find("Extracting aaaaaaaa.pkt as "), std::string::npos) << r.output;
}

TEST(CapstanHostile, SparseTarMembersComeOutWhole) {
  TempDir dir;
  // 300 KB of data, then a hole up to 1 MB; a little data inside the hole
  // in the second file.
  python(dir.path(),
         "import os\n"
         "with open('TAIL.DAT', 'wb') as f:\n"
         "    f.write(os.urandom(300000)); f.truncate(1 << 20)\n"
         "with open('MIDDLE.DAT', 'wb') as f:\n"
         "    f.write(b'x' * 5000); f.seek(600000); f.write(b'y' * 5000); f.truncate(1 << 20)\n");
  ASSERT_EQ(tool({"tar", "--sparse", "--format=gnu", "-cf", "GNU.TAR", "TAIL.DAT", "MIDDLE.DAT"}, dir.path()).exitCode, 0);
  ASSERT_EQ(tool({"tar", "--sparse", "--format=pax", "-cf", "PAX.TAR", "TAIL.DAT", "MIDDLE.DAT"}, dir.path()).exitCode, 0);
  for (const char* archive : {"GNU.TAR", "PAX.TAR"}) {
    SCOPED_TRACE(archive);
    RunResult r = capstan({"x", archive, "out/"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const char* name : {"TAIL.DAT", "MIDDLE.DAT"}) {
      std::string got = readFile(dir / (std::string("out/") + name));
      EXPECT_EQ(got.size(), size_t(1) << 20) << name;
      EXPECT_TRUE(got == readFile(dir / name)) << name;
    }
  }
}

TEST(CapstanHostile, ArchivesPastALimitAreRefusedAndLeaveNothing) {
  TempDir dir;
  // 4 MB of zeros in every format; nine small members in a ZIP.
  python(dir.path(),
         "import zipfile, tarfile, io\n"
         "big = bytes(4 << 20)\n"
         "z = zipfile.ZipFile('BIG.ZIP', 'w', zipfile.ZIP_DEFLATED)\n"
         "z.writestr('SMALL.TXT', 'small'); z.writestr('MESSAGES.DAT', big); z.close()\n"
         "for mode, name in (('w:bz2', 'BIG.TBZ'), ('w:xz', 'BIG.TXZ'), ('w:gz', 'BIG.TGZ')):\n"
         "    t = tarfile.open(name, mode)\n"
         "    i = tarfile.TarInfo('MESSAGES.DAT'); i.size = len(big)\n"
         "    t.addfile(i, io.BytesIO(big)); t.close()\n"
         "z = zipfile.ZipFile('MANY.ZIP', 'w')\n"
         "for k in range(9): z.writestr('%d.NDX' % k, 'x')\n"
         "z.close()\n");
  struct Case {
    const char* archive;
    uint32_t megabytes;
    uint16_t ratio, members;
    const char* reason;
  } cases[] = {
      {"BIG.ZIP", 2, 0, 0, "capstan: Archive refused: BIG.ZIP unpacks to more than 2 MB"},
      {"BIG.TBZ", 2, 0, 0, "capstan: Archive refused: BIG.TBZ unpacks to more than 2 MB"},
      {"BIG.TXZ", 2, 0, 0, "capstan: Archive refused: BIG.TXZ unpacks to more than 2 MB"},
      {"BIG.ZIP", 0, 50, 0, "capstan: Archive refused: BIG.ZIP unpacks to more than 50 times its size"},
      {"BIG.TGZ", 0, 50, 0, "capstan: Archive refused: BIG.TGZ unpacks to more than 50 times its size"},
      {"MANY.ZIP", 0, 0, 5, "capstan: Archive refused: MANY.ZIP holds more than 5 members"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    writeLimits(dir.path(), c.megabytes, c.ratio, c.members);
    RunResult r = capstan({"x", c.archive, "out/"}, dir.path());
    EXPECT_EQ(r.exitCode, 5) << r.output;
    EXPECT_EQ(lastLine(r.output), c.reason) << r.output;
    EXPECT_TRUE(listDir(dir / "out").empty()) << r.output;
    EXPECT_TRUE(pathExists(dir / c.archive));
  }
  // Within the limits the same archives unpack.
  writeLimits(dir.path(), 8, 65535, 9);
  for (const char* archive : {"BIG.TBZ", "MANY.ZIP"}) {
    RunResult r = capstan({"x", archive, "out/"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << archive << r.output;
  }
}

// Without a CARRACK.CFG the defaults hold: the 551-byte ARJ that unpacks to
// 1 GiB is refused by the size it states before a byte is written; one
// that states 100 MB is refused by the ratio.
TEST(CapstanHostile, TheDefaultsRefuseAnArjBomb) {
  TempDir dir;
  // Refused before its data is read: its CRC is never checked.
  writeFile(dir / "BOMB.ARJ", arjZeroBomb(1u << 30, "MESSAGES.DAT", false));
  ASSERT_LT(readFile(dir / "BOMB.ARJ").size(), 600u);
  RunResult r = capstan({"x", "BOMB.ARJ", "out/"}, dir.path());
  EXPECT_EQ(r.exitCode, 5) << r.output;
  EXPECT_EQ(lastLine(r.output), "capstan: Archive refused: BOMB.ARJ unpacks to more than 512 MB");
  EXPECT_TRUE(listDir(dir / "out").empty());
  writeFile(dir / "RATIO.ARJ", arjZeroBomb(100u << 20, "MESSAGES.DAT", false));
  r = capstan({"x", "RATIO.ARJ", "out/"}, dir.path());
  EXPECT_EQ(r.exitCode, 5) << r.output;
  EXPECT_EQ(lastLine(r.output), "capstan: Archive refused: RATIO.ARJ unpacks to more than 200 times its size");
  EXPECT_TRUE(listDir(dir / "out").empty());
  // A small one of the same kind is an ordinary archive.
  writeFile(dir / "SMALL.ARJ", arjZeroBomb(100000));
  r = capstan({"x", "SMALL.ARJ", "out/"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(readFile(dir / "out/MESSAGES.DAT"), std::string(100000, '\0'));
}

// Names in UTF-8 (flagged so in the ZIP) unpack under that name whatever the
// caller's locale; control bytes never reach a file name or a line.
TEST(CapstanHostile, UnusualMemberNamesUnpackUnderSafeNames) {
  TempDir dir;
  python(dir.path(),
         "import zipfile\n"
         "z = zipfile.ZipFile('NAMES.ZIP', 'w')\n"
         "z.writestr('\u00e9t\u00e9.txt', 'utf8')\n"
         "z.writestr('A\\nB.PKT', 'newline')\n"
         "z.writestr('C\\x1b[2JD.PKT', 'escape')\n"
         "z.close()\n");
  for (const char* locale : {"C", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    RunResult r = runProgram("capstan", {"x", "NAMES.ZIP", "out/"}, dir.path(),
                             std::map<std::string, std::string>{{"LC_ALL", locale}});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(listDir(dir / "out"), (std::vector<std::string>{"A_B.PKT", "C_[2JD.PKT", "\xc3\xa9t\xc3\xa9.txt"}));
    EXPECT_EQ(readFile(dir / "out/A_B.PKT"), "newline");
    EXPECT_EQ(readFile(dir / "out/\xc3\xa9t\xc3\xa9.txt"), "utf8");
    EXPECT_EQ(r.output.find('\x1b'), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("A\nB"), std::string::npos) << r.output;
    std::filesystem::remove_all(dir / "out");
  }
}

}  // namespace
}  // namespace carrack::testing
