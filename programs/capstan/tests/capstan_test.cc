// The real capstan executable against archives made by the real Info-ZIP and
// arj programs, by Python's zipfile/tarfile (hostile ones), and damaged ones.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/tempdir.h"

namespace carrack::testing {
namespace {

RunResult capstan(const std::vector<std::string>& args, const std::string& cwd) {
  return runProgram("capstan", args, cwd);
}

// Debian tools through PATH, never through a shell.
RunResult tool(const std::vector<std::string>& args, const std::string& cwd) {
  return runProgram("/usr/bin/env", args, cwd);
}

// A linear congruential step: `state` advances in place and the top 24 of its 32 bits are
// returned, dropping the low bits, which repeat with short periods in such generators. A fixed
// seed gives the same sequence on every run, so every archive the tests build has the same content
// each time.
uint32_t nextRandom(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return state >> 8;
}

// Message-like text: compressible, but with enough variety for many Huffman
// blocks and matches across the whole window.
std::string sampleText(size_t size, uint32_t seed) {
  // Fourteen words, matched by the `% 14` below; a word added here needs that modulus changed too,
  // or it is never picked.
  static const char* words[] = {"FidoNet", "echo",  "QWK",    "reply", "the",   "sysop", "packet",
                                "message", "area",  "Carrack", "host", "tosser", "mail", "0xE3"};
  std::string out;
  // Whole words are appended until the text reaches `size`, then resize cuts it to exactly `size`,
  // possibly mid-word.
  while (out.size() < size) {
    out += words[nextRandom(seed) % 14];
    // About one separator in nine is a CRLF line break and the rest are blanks, so the text has
    // lines like a message.
    out += (nextRandom(seed) % 9 == 0) ? "\r\n" : " ";
    // About one word in fifty is followed by a number of up to eight digits, which adds variety
    // the word list alone lacks.
    if (nextRandom(seed) % 50 == 0) out += std::to_string(nextRandom(seed));
  }
  out.resize(size);
  return out;
}

std::string randomBytes(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  // char() keeps only the low 8 bits of each 24-bit result.
  for (char& c : out) c = char(nextRandom(seed));
  return out;
}

// The last line of the output.
std::string lastLine(const std::string& output) {
  // Trailing newlines are stripped first, so "a\nb\n\n" gives "b" rather than an empty line; text
  // without a newline comes back whole.
  std::string text = output;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  size_t cut = text.find_last_of('\n');
  return cut == std::string::npos ? text : text.substr(cut + 1);
}

int countOf(const std::string& text, const std::string& needle) {
  int n = 0;
  // Each search resumes one byte past the last match, so overlapping matches count: "aa" occurs 3
  // times in "aaaa".
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// Fixed seeds make every Packet hold the same bytes, so one instance can be compared against files
// packed in any case.
struct Packet {
  std::string messages = sampleText(300000, 7);
  std::string ndx1 = randomBytes(500, 11);
  std::string ndx2 = randomBytes(20000, 13);  // incompressible: stored as it is
  std::string control = "HOST BBS\r\n";
};

TEST(CapstanUnpack, PacketsFromZipAndArj) {
  struct Case {
    const char* label;
    std::vector<std::string> packer;  // archiver and options, then PKT.QWK and the names
    bool lowerCase;
  } cases[] = {
      {"zip upper", {"zip", "-q", "-X"}, false},
      {"zip lower", {"zip", "-q", "-X", "-9"}, true},
      {"arj -m1 upper", {"arj", "a", "-m1", "-y"}, false},
      {"arj -m3 lower", {"arj", "a", "-m3", "-y"}, true},
      {"arj -m4 upper", {"arj", "a", "-m4", "-y"}, false},
  };
  Packet p;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    // Lowers a name only in the lower-case cases, giving each archive either all upper-case or all
    // lower-case members.
    auto name = [&](std::string n) {
      if (c.lowerCase) std::transform(n.begin(), n.end(), n.begin(), ::tolower);
      return n;
    };
    writeFile(dir / name("MESSAGES.DAT"), p.messages);
    writeFile(dir / name("1.NDX"), p.ndx1);
    writeFile(dir / name("2.NDX"), p.ndx2);
    writeFile(dir / name("CONTROL.DAT"), p.control);
    std::vector<std::string> pack = c.packer;
    for (const char* n : {"PKT.QWK", "MESSAGES.DAT", "1.NDX", "2.NDX", "CONTROL.DAT"}) {
      // The archive itself stays PKT.QWK while capstan is asked for pkt.qwk below, which checks
      // that the archive is found without regard to case.
      pack.push_back(std::string(n) == "PKT.QWK" ? n : name(n));
    }
    ASSERT_EQ(tool(pack, dir.path()).exitCode, 0);
    // A stale copy under another case is replaced, not duplicated.
    makeDirs(dir / "work");
    writeFile(dir / "work/MESSAGES.DAT", "stale");

    // Only MESSAGES.DAT and the *.NDX members are asked for, so CONTROL.DAT must stay out of
    // work/.
    RunResult r = capstan({"x", "pkt.qwk", "MESSAGES.DAT", "*.NDX", "work/"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The .NDX files keep the archive's case, but MESSAGES.DAT keeps the upper-case name of the
    // stale file it replaces, even when the member is messages.dat.
    std::vector<std::string> expected = {name("1.NDX"), name("2.NDX"), "MESSAGES.DAT"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listDir(dir / "work"), expected);
    EXPECT_TRUE(readFile(dir / "work/MESSAGES.DAT") == p.messages);
    EXPECT_TRUE(readFile(dir / ("work/" + name("1.NDX"))) == p.ndx1);
    EXPECT_TRUE(readFile(dir / ("work/" + name("2.NDX"))) == p.ndx2);
    // Exactly three members are reported extracted, one line each.
    EXPECT_EQ(countOf(r.output, "Extracting "), 3) << r.output;
    EXPECT_NE(r.output.find("Extracting " + name("MESSAGES.DAT")), std::string::npos) << r.output;
  }
}

TEST(CapstanUnpack, PatternMatchingNothingIsNoError) {
  TempDir dir;
  writeFile(dir / "A.TXT", "a");
  ASSERT_EQ(tool({"zip", "-q", "PKT.ZIP", "A.TXT"}, dir.path()).exitCode, 0);
  // The destination ends in a DOS backslash; a pattern with no match is only reported, with exit
  // code 0.
  RunResult r = capstan({"x", "PKT.ZIP", "NOTHERE.*", "out\\"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("No member matches NOTHERE.*"), std::string::npos) << r.output;
  EXPECT_TRUE(listDir(dir / "out").empty());
}

TEST(CapstanUnpack, HostileArchivesWriteNothingOutsideTheDestination) {
  TempDir dir;
  makeDirs(dir / "box");
  makeDirs(dir / "outside");
  // This path is handed to the script, so the absolute member names and link targets point at a
  // real directory that must stay empty.
  const std::string outside = dir / "outside";
  writeFile(dir / "make.py",
            "import sys, tarfile, zipfile, io\n"
            "out = sys.argv[1]\n"
            "z = zipfile.ZipFile('box/hostile.zip', 'w')\n"
            "z.writestr('GOOD.TXT', 'good')\n"
            "z.writestr('../ESCAPE1.TXT', 'e1')\n"
            "z.writestr('sub/../../ESCAPE2.TXT', 'e2')\n"
            "z.writestr(out + '/ABS.TXT', 'abs')\n"
            "link = zipfile.ZipInfo('LINK.TXT')\n"
            "link.create_system = 3\n"
            "link.external_attr = 0o120777 << 16\n"
            "z.writestr(link, out)\n"
            "z.writestr('LINK.TXT/THROUGH.TXT', 'through')\n"
            "z.close()\n"
            "t = tarfile.open('box/hostile.tar', 'w')\n"
            "def add(name, data=b'', kind=tarfile.REGTYPE, target=''):\n"
            "    i = tarfile.TarInfo(name); i.type = kind; i.linkname = target; i.size = len(data)\n"
            "    t.addfile(i, io.BytesIO(data) if data else None)\n"
            "add('GOOD.TXT', b'good')\n"
            "add(out + '/ABS.TXT', b'abs')\n"
            "add('HARD.TXT', kind=tarfile.LNKTYPE, target=out + '/victim')\n"
            "add('SOFT.TXT', kind=tarfile.SYMTYPE, target=out)\n"
            "add('FIFO', kind=tarfile.FIFOTYPE)\n"
            "add('../ESCAPE1.TXT', b'e1')\n"
            "t.close()\n");
  ASSERT_EQ(tool({"python3", "make.py", outside}, dir.path()).exitCode, 0);

  struct Case {
    const char* archive;
    std::vector<std::string> expected;  // what lands in the destination
    // The number of "Skipping" lines expected: in the ZIP only the symbolic link; in the tar the
    // hard link, the symbolic link and the FIFO.
    int refused;
  } cases[] = {
      {"hostile.zip", {"ABS.TXT", "ESCAPE1.TXT", "ESCAPE2.TXT", "GOOD.TXT", "THROUGH.TXT"}, 1},
      {"hostile.tar", {"ABS.TXT", "ESCAPE1.TXT", "GOOD.TXT"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    RunResult r = capstan({"x", c.archive, "dest/"}, dir / "box");
    // Exit code 4 means the other members were unpacked but at least one was refused.
    EXPECT_EQ(r.exitCode, 4) << r.output;
    // Escaping and absolute names land in the destination under their bare names, and THROUGH.TXT
    // arrives as a plain file because LINK.TXT was never made a link.
    EXPECT_EQ(listDir(dir / "box/dest"), c.expected) << r.output;
    for (const std::string& n : listDir(dir / "box/dest")) {
      struct stat st;
      // lstat rather than stat, so a symbolic link in the destination shows up as not regular
      // instead of being judged by its target.
      ASSERT_EQ(lstat((dir / "box/dest/" + n).c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode)) << n;
    }
    EXPECT_TRUE(listDir(outside).empty());
    // Nothing may appear beside box, nor anything but dest inside it.
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"box", "make.py", "outside"}));
    EXPECT_EQ(listDir(dir / "box"), (std::vector<std::string>{"dest", "hostile.tar", "hostile.zip"}));
    EXPECT_EQ(readFile(dir / "box/dest/ESCAPE1.TXT"), "e1");
    EXPECT_EQ(countOf(r.output, "Skipping "), c.refused) << r.output;
    // One refusal reads "1 member was refused in hostile.zip"; three read "3 members were ...".
    EXPECT_EQ(lastLine(r.output),
              "capstan: " + std::to_string(c.refused) + (c.refused == 1 ? " member was" : " members were") +
                  " refused in " + c.archive);
    // The destination is removed so the next archive starts from an empty directory.
    std::filesystem::remove_all(dir / "box/dest");
  }
}

TEST(CapstanUnpack, FailuresGiveNonZeroExitAndOneLineReason) {
  TempDir dir;
  Packet p;
  writeFile(dir / "MESSAGES.DAT", p.messages);
  writeFile(dir / "1.NDX", p.ndx1);
  ASSERT_EQ(tool({"zip", "-q", "GOOD.ZIP", "MESSAGES.DAT", "1.NDX"}, dir.path()).exitCode, 0);
  ASSERT_EQ(tool({"arj", "a", "-m1", "-y", "GOOD.ARJ", "MESSAGES.DAT", "1.NDX"}, dir.path()).exitCode, 0);
  std::string zip = readFile(dir / "GOOD.ZIP");
  std::string arj = readFile(dir / "GOOD.ARJ");
  // Half a ZIP loses its end, where the ZIP format keeps its central directory.
  writeFile(dir / "CUT.ZIP", zip.substr(0, zip.size() / 2));
  std::string flipped = zip;
  flipped[zip.size() / 3] ^= 0x55;  // inside the deflated MESSAGES.DAT
  writeFile(dir / "FLIPPED.ZIP", flipped);
  std::string arjFlipped = arj;
  // The flip lands in the middle of the ARJ; the expected reason names MESSAGES.DAT as the damaged
  // member.
  arjFlipped[arj.size() / 2] ^= 0x55;
  writeFile(dir / "FLIPPED.ARJ", arjFlipped);
  writeFile(dir / "CUT.ARJ", arj.substr(0, arj.size() / 2));
  writeFile(dir / "TEXT.ZIP", "This is no archive at all.\r\n");
  writeFile(dir / "EMPTY.ZIP", "");
  writeFile(dir / "AFILE", "x");

  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* reason;  // start of the last line
  } cases[] = {
      {{"x", "MISSING.ZIP", "out/"}, 1, "capstan: Archive not found: MISSING.ZIP"},
      {{"x", "CUT.ZIP", "out/"}, 1, "capstan: Damaged archive CUT.ZIP: "},
      {{"x", "FLIPPED.ZIP", "out/"}, 1, "capstan: Damaged archive FLIPPED.ZIP: MESSAGES.DAT: "},
      {{"x", "FLIPPED.ARJ", "out/"}, 1, "capstan: Damaged archive FLIPPED.ARJ: MESSAGES.DAT: "},
      {{"x", "CUT.ARJ", "out/"}, 1, "capstan: Damaged archive CUT.ARJ: "},
      {{"x", "TEXT.ZIP", "out/"}, 1, "capstan: Cannot read archive TEXT.ZIP: "},
      {{"x", "EMPTY.ZIP", "out/"}, 1, "capstan: Cannot read archive EMPTY.ZIP: "},
      {{"x", "GOOD.ZIP", "AFILE/"}, 3, "capstan: Destination is not a directory: AFILE/"},
      {{"x", "GOOD.ZIP", "no/such/dir/"}, 3, "capstan: Cannot create directory no/such/dir/: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    RunResult r = capstan(c.args, dir.path());
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    // rfind with start 0 only matches at the beginning, so this is a starts-with test and the
    // system error text after the reason may vary.
    EXPECT_EQ(lastLine(r.output).rfind(c.reason, 0), 0u) << r.output;
    // A failure prints one reason line, not a chain of them.
    EXPECT_EQ(countOf(r.output, "capstan: "), 1) << r.output;
    // Nothing half-written stays behind.
    EXPECT_FALSE(pathExists(dir / "out/MESSAGES.DAT"));
    // No temporary file of the suite may be left in the destination after a failure.
    for (const std::string& n : listDir(dir / "out")) EXPECT_EQ(n.find(".carrack-"), std::string::npos);
  }
}

TEST(CapstanUsage, MissingOrWrongArguments) {
  TempDir dir;
  // No arguments, x alone, a without files, an unknown command, an unknown format and x with two
  // destinations each end in the usage text and exit code 2.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"x"}, {"a", "PKT.ZIP"}, {"q", "PKT.ZIP"}, {"a", "-f", "arc", "PKT.ZIP", "X"},
      {"x", "PKT.ZIP", "a/", "b/"},
  };
  for (const auto& args : cases) {
    RunResult r = capstan(args, dir.path());
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("Usage: capstan a [-f FORMAT] ARCHIVE FILE..."), std::string::npos);
  }
}

TEST(CapstanPack, ZipListedByUnzipAndRepackReplacesAMember) {
  TempDir dir;
  Packet p;
  writeFile(dir / "MESSAGES.DAT", p.messages);
  writeFile(dir / "1.NDX", p.ndx1);
  writeFile(dir / "2.ndx", p.ndx2);
  writeFile(dir / "CONTROL.DAT", p.control);
  // A hidden file and a directory that both match *.ndx, which the wildcard must pass over.
  writeFile(dir / ".HIDDEN.NDX", "hidden");
  makeDirs(dir / "DIR.NDX");
  makeDirs(dir / "sub");
  writeFile(dir / "sub/3.NDX", "three");

  // *.ndx picks up both 1.NDX and 2.ndx without regard to case, and sub\3.NDX is taken from its
  // DOS path but stored under its bare name.
  RunResult r = capstan({"a", "OUT.QWK", "MESSAGES.DAT", "*.ndx", "sub\\3.NDX"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("Adding MESSAGES.DAT\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Adding 3.NDX\n"), std::string::npos) << r.output;
  RunResult list = tool({"unzip", "-Z1", "OUT.QWK"}, dir.path());
  ASSERT_EQ(list.exitCode, 0) << list.output;
  std::vector<std::string> names;
  // Splits the one-name-per-line listing, skipping empty lines and taking a last line that has no
  // newline.
  for (size_t i = 0, j; i < list.output.size(); i = j + 1) {
    j = list.output.find('\n', i);
    if (j == std::string::npos) j = list.output.size();
    if (j > i) names.push_back(list.output.substr(i, j - i));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"1.NDX", "2.ndx", "3.NDX", "MESSAGES.DAT"}));
  RunResult longList = tool({"unzip", "-l", "OUT.QWK"}, dir.path());
  EXPECT_NE(longList.output.find("4 files"), std::string::npos) << longList.output;
  EXPECT_EQ(tool({"unzip", "-tq", "OUT.QWK"}, dir.path()).exitCode, 0);

  // Repack under another case: the member is replaced, the others stay.
  std::string fresh = sampleText(100000, 99);
  writeFile(dir / "MESSAGES.DAT", fresh);
  // out.qwk finds OUT.QWK without regard to case; no second archive under the lower-case name may
  // appear.
  r = capstan({"a", "out.qwk", "messages.dat"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("Replacing messages.dat"), std::string::npos) << r.output;
  EXPECT_FALSE(pathExists(dir / "out.qwk"));
  makeDirs(dir / "check");
  ASSERT_EQ(tool({"unzip", "-q", "OUT.QWK", "-d", "check"}, dir.path()).exitCode, 0);
  EXPECT_EQ(listDir(dir / "check"),
            (std::vector<std::string>{"1.NDX", "2.ndx", "3.NDX", "messages.dat"}));
  EXPECT_TRUE(readFile(dir / "check/messages.dat") == fresh);
  EXPECT_TRUE(readFile(dir / "check/2.ndx") == p.ndx2);
  EXPECT_EQ(readFile(dir / "check/3.NDX"), "three");
}

TEST(CapstanPack, FailureLeavesTheOldArchive) {
  TempDir dir;
  writeFile(dir / "A.TXT", "a");
  // An archive made by capstan itself is the one every failing case below must leave byte for byte
  // as it was.
  ASSERT_EQ(capstan({"a", "PKT.ZIP", "A.TXT"}, dir.path()).exitCode, 0);
  std::string before = readFile(dir / "PKT.ZIP");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* reason;
  } cases[] = {
      {{"a", "PKT.ZIP", "A.TXT", "MISSING.TXT"}, 3, "capstan: File not found: MISSING.TXT"},
      {{"a", "PKT.ZIP", "*.NONE"}, 3, "capstan: No files to add"},
      {{"a", "BAD.ZIP", "A.TXT"}, 1, "capstan: Cannot read archive BAD.ZIP: "},
  };
  writeFile(dir / "BAD.ZIP", "no archive");
  for (const Case& c : cases) {
    RunResult r = capstan(c.args, dir.path());
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    EXPECT_EQ(lastLine(r.output).rfind(c.reason, 0), 0u) << r.output;
  }
  EXPECT_TRUE(readFile(dir / "PKT.ZIP") == before);
  EXPECT_EQ(readFile(dir / "BAD.ZIP"), "no archive");
  // No temporary file or half-written archive is left in the directory.
  EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"A.TXT", "BAD.ZIP", "PKT.ZIP"}));
}

TEST(CapstanPack, OtherFormatsRoundTrip) {
  Packet p;
  // 7zip is only round-tripped through capstan; tar and tgz are also listed by the system tar,
  // which reads both.
  for (const char* format : {"7zip", "tar", "tgz"}) {
    SCOPED_TRACE(format);
    TempDir dir;
    writeFile(dir / "MESSAGES.DAT", p.messages);
    writeFile(dir / "1.NDX", p.ndx1);
    RunResult r = capstan({"a", "-f", format, "PKT.QWK", "*.*"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // No format is given when unpacking: capstan finds the format from the archive itself,
    // whatever its name.
    r = capstan({"x", "PKT.QWK", "back/"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(listDir(dir / "back"), (std::vector<std::string>{"1.NDX", "MESSAGES.DAT"}));
    EXPECT_TRUE(readFile(dir / "back/MESSAGES.DAT") == p.messages);
    if (std::string(format) != "7zip") {
      RunResult listed = tool({"tar", "-tf", "PKT.QWK"}, dir.path());
      EXPECT_EQ(listed.exitCode, 0);
      EXPECT_NE(listed.output.find("MESSAGES.DAT"), std::string::npos) << listed.output;
    }
  }
}

}  // namespace
}  // namespace carrack::testing
