/*
 * Tests the conversion between a home's binary record files and its configuration text in both
 * directions. configText writes HomeFiles as TOML, parseConfigText reads TOML or the earlier name
 * = value form back, and runConfigCommand wraps both with file access and host locks. The helpers
 * export and import through the command in the working directory and compare directory snapshots,
 * so a round trip is judged on the bytes of the .CFG, .BBS and .PNT files. Random records,
 * hand-written texts and malformed texts follow. A refused or failed import must leave every file
 * unchanged.
 */
#include "core/config/configtext.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>

#include "core/config/config.h"
#include "core/config/configcommand.h"
#include "core/config/homefiles.h"
#include "core/commit/hostlock.h"
#include "core/files/recordfile.h"
#include "testing/carrackhome.h"
#include "testing/heldlock.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using testing::AreaSetup;
using testing::HomeSetup;
using testing::listDir;
using testing::makeDirs;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Copies a record's kSize bytes into a string, the form in which file contents and HomeFiles
// fields are compared. Any record type with data() and kSize fits.
std::string bytesOf(const auto& record) {
  return std::string(reinterpret_cast<const char*>(record.data()), record.kSize);
}

// Every file of a directory but the lock files an import leaves behind.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : listDir(dir)) {
    // Lock files are skipped because an import may leave them behind, and they must not count as a
    // change.
    if (name.size() > 4 && name.substr(name.size() - 4) == ".LCK") continue;
    files[name] = readFile(dir + "/" + name);
  }
  return files;
}

// Adds --exact only when asked. A non-zero code fails the current test, but whatever was written
// is still returned.
std::string exportHere(bool exact = false) {
  std::ostringstream out, err;
  std::vector<std::string> args = {"--export"};
  if (exact) args.push_back("--exact");
  EXPECT_EQ(runConfigCommand(args, out, err), 0) << err.str();
  return out.str();
}

// The text file is removed right after the import, so a snapshot taken later does not see it. When
// errors is given, it receives the whole error stream.
int importHere(const std::string& text, std::string* errors = nullptr) {
  writeFile(".import.txt", text);
  std::ostringstream out, err;
  int code = runConfigCommand({"--import", ".import.txt"}, out, err);
  std::remove(".import.txt");
  if (errors) *errors = err.str();
  return code;
}

// Exports the home in `from` exactly, imports the text into an empty
// directory and wants the same record files there, byte for byte.
void expectRoundTrip(const std::string& from) {
  // The working directory is saved here and restored at the end, so the caller continues in its
  // own directory.
  std::string previous = std::filesystem::current_path();
  std::filesystem::current_path(from);
  std::string text = exportHere(true);
  std::map<std::string, std::string> before = snapshot(from);
  {
    // The new TempDir becomes the working directory, so the import writes into an empty directory.
    TempDir to;
    std::string errors;
    ASSERT_EQ(importHere(text, &errors), 0) << errors << text;
    std::map<std::string, std::string> after = snapshot(to.path());
    for (const auto& [name, bytes] : before) {
      // Only the three record-file kinds are compared, so directories and other fixture files play
      // no part.
      if (name.find('.') == std::string::npos) continue;  // directories
      std::string ext = name.substr(name.find('.'));
      if (ext != ".CFG" && ext != ".BBS" && ext != ".PNT") continue;
      ASSERT_TRUE(after.count(name)) << name << " missing after the import";
      EXPECT_EQ(after[name], bytes) << name << " differs after the round trip";
    }
    // The reverse check: any file the import made that the source lacks, such as an area file for
    // a host without one, fails.
    for (const auto& [name, bytes] : after) EXPECT_TRUE(before.count(name)) << name << " made by the import";
    // The text of the new home is the same text.
    EXPECT_EQ(exportHere(true), text);
  }
  std::filesystem::current_path(previous);
}

// ---- Round trips -------------------------------------------------------------

TEST(ConfigText, FixtureHomesRoundTrip) {
  // Each conversion method gets its own kind of area path: a directory for 1, a number text for 2
  // and none for 3. The last area takes the top conference number, 65534, and large values in the
  // other fields.
  for (uint8_t method : {1, 2, 3}) {
    TempDir home;
    HomeSetup s;
    s.method = method;
    s.areas = {{1, "GENERAL", method == 1 ? "areas/general/" : method == 2 ? "7" : "", 5, 9, 0, 0x0100},
               {2, "TECH", method == 1 ? "areas/tech/" : "", 1, 1, 10, 0},
               {65534, "LAST", method == 1 ? "areas/last/" : "", 99999999, 4000000000u, 3, 0xFFFF}};
    testing::writeHome(home.path(), s);
    SCOPED_TRACE("method " + std::to_string(method));
    expectRoundTrip(home.path());
  }
}

// A home as the setup program's own store leaves it: created with the
// defaults, texts edited shorter (stale bytes behind them), records added by
// number, two records of one ID, a blank record, a host without an area file.
void riggingHome() {
  // Every text setter is called twice, long value first, so bytes of the longer text stay behind
  // the shorter one as stale bytes.
  loadOrCreateConfig("/opt/carrack/bin");
  ConfigRecord& c = config();
  c.setUserName("JOHN QUINCY ADAMS SYSOP");
  c.setUserName("J SYSOP");
  c.setWorkDir("/var/spool/carrack/work/long/");
  c.setWorkDir("WORK/");
  CompressorEntry arj = c.compressor(3);
  arj.setCompressCommand("arj a -e -y -jm1");
  arj.setCompressCommand("arj a");
  c.setCompressor(3, arj);
  TaglinePair t;
  // Bytes above 127 here are code page 437 characters, which the export must write as their UTF-8
  // forms.
  t.setIncoming("\xFE Caf\x82 du Port \xB3 +1 555 0100 \xFE");
  t.setOutgoing("  spaces, \"quotes\", back\\slash  ");
  c.setTagline(1, t);
  TaglinePair ten;
  ten.setIncoming("control \x01 and \x7F and \xFF");
  c.setTagline(10, ten);
  saveConfig();

  // The host file holds two ALPHA records that differ in conversion method, two identical blank
  // records, BRAVO, and NOAREAS, which never gets an area file.
  rfCreateEmpty(kHostFileName);
  RecordFile f;
  rfOpen(f, kHostFileName, 10, uint16_t(HostRecord::kSize));
  HostRecord a = HostRecord::fresh();
  a.setBbsId("ALPHA");
  a.setBbsName("The Alpha Host and its very long name for the stale bytes");
  a.setBbsName("Alpha");
  a.setDefaultAttributes(0x0181);
  a.setHostZone(2), a.setHostNet(250), a.setHostNode(1);
  a.setDestZone(2), a.setDestNet(250), a.setDestNode(99);
  rfWrite(f, a.data());
  // a3 is a copy of a, stale bytes included, so the two ALPHA records differ only in the three
  // fields changed.
  HostRecord a3 = a;
  a3.setConversionMethod(3);
  a3.setLostMsgsConf(65535);
  a3.setNetmailConf(0);
  rfWrite(f, a3.data());
  HostRecord blank = HostRecord::fresh();
  rfWrite(f, blank.data());
  rfWrite(f, blank.data());
  HostRecord b = HostRecord::fresh();
  b.setBbsId("BRAVO");
  b.setConversionMethod(2);
  b.setRepPacketId("MYBBS");
  b.setCompressor(4);
  rfWrite(f, b.data());
  HostRecord c2 = HostRecord::fresh();
  c2.setBbsId("NOAREAS");
  rfWrite(f, c2.data());
  rfClose(f);

  // Conference numbers 0, 3 and 17 give tagline numbers 0, 3 and 6 through conf % 11, all inside
  // the allowed 0..10.
  rfCreateEmpty("ALPHA.PNT");
  rfOpen(f, "ALPHA.PNT", 10, uint16_t(AreaRecord::kSize));
  for (uint16_t conf : {0, 3, 17}) {
    AreaRecord r = AreaRecord::fresh(a.defaultAttributes());
    r.setConfNumber(conf);
    r.setAreaName("CONFERENCE-NAME");
    r.setAreaName("CONF" + std::to_string(conf));
    r.setAreaPath("areas/conf" + std::to_string(conf) + "/");
    r.setTaglineNumber(uint8_t(conf % 11));
    rfWrite(f, r.data());
  }
  rfClose(f);
  rfCreateEmpty("BRAVO.PNT");
  rfOpen(f, "BRAVO.PNT", 10, uint16_t(AreaRecord::kSize));
  // BRAVO's one area starts from attributes 0 and has a number text as its path.
  AreaRecord rep = AreaRecord::fresh(0);
  rep.setConfNumber(5);
  rep.setAreaPath("12");
  rep.setAreaName("Chat");
  rfWrite(f, rep.data());
  rfClose(f);
}

TEST(ConfigText, SetupProgramHomeRoundTrips) {
  TempDir home;
  riggingHome();
  std::string text = exportHere(true);
  // The common case reads plainly; stale bytes come as their own lines.
  EXPECT_NE(text.find("\nuserName = \"J SYSOP\"\nstale.userName = \""), std::string::npos) << text;
  EXPECT_NE(text.find("incoming = \"\xE2\x96\xA0 Caf\xC3\xA9 du Port \xE2\x94\x82 +1 555 0100 \xE2\x96\xA0\"\n"),
            std::string::npos)
      << text;
  // A backslash without an apostrophe: a literal string, read as typed.
  EXPECT_NE(text.find("outgoing = '  spaces, \"quotes\", back\\slash  '\n"), std::string::npos) << text;
  EXPECT_NE(text.find("incoming = \"control \\u0001 and \\u007f and \\u00A0\"\n"), std::string::npos) << text;
  // The exact export writes the reserved bytes at offset 0 as hex, here holding what the created
  // defaults put there.
  EXPECT_NE(text.find("reserved.0 = \"70\"\n"), std::string::npos);
  // Zone, net and node are joined into one address text for both the host and the destination, and
  // the separate numbers are not written.
  EXPECT_NE(text.find("hostAddress = \"2:250/1\"\ndestAddress"), std::string::npos) << text;
  EXPECT_NE(text.find("destAddress = \"2:250/99\"\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("hostZone"), std::string::npos);
  // The areas of ALPHA once, under its first host; NOAREAS has no area file.
  size_t firstAlpha = text.find("bbsId = \"ALPHA\"");
  size_t secondAlpha = text.find("bbsId = \"ALPHA\"", firstAlpha + 1);
  size_t firstArea = text.find("[[host.area]]");
  ASSERT_NE(secondAlpha, std::string::npos);
  EXPECT_LT(firstAlpha, firstArea);
  EXPECT_LT(firstArea, secondAlpha);
  // [host.areafile] is written only for an empty area file or one with trailing bytes, as later
  // tests show. No file here has either.
  EXPECT_EQ(text.find("[host.areafile]"), std::string::npos) << text;
  expectRoundTrip(home.path());

  // The default export leaves the stale bytes out: clean text, and the
  // records it makes hold zeros there.
  std::string clean = exportHere();
  EXPECT_EQ(clean.find("stale."), std::string::npos) << clean;
  TempDir other;
  ASSERT_EQ(importHere(clean), 0);
  ConfigRecord c;
  std::string cfg = readFile("CARRACK.CFG");
  std::copy(cfg.begin(), cfg.end(), c.bytes.begin());
  EXPECT_EQ(c.userName(), "J SYSOP");
  // userName has a length byte at offset 6 and 65 text bytes from offset 7. The 58 bytes after the
  // 7 characters of J SYSOP must be zero, because the clean export left the stale ones out.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.data()) + 6 + 1 + 7, 65 - 7), std::string(58, '\0'));
  HomeFiles back;
  std::string error;
  // Reading the imported home back and exporting it again must give the same clean text.
  ASSERT_TRUE(readHomeFiles(back, error)) << error;
  EXPECT_EQ(configText(back), clean);
}

TEST(ConfigText, BytesNoFieldShowsRoundTrip) {
  TempDir home;
  ConfigRecord c = defaultConfig("/usr/bin", home.path());
  c.bytes[80] = 0x55;                   // reserved
  c.bytes[2393] = 0x01;                 // reserved, last byte
  c.bytes[666] = 200;                   // a damaged length byte
  // Bytes past the whole record must survive as trailing data instead of being dropped.
  writeFile("CARRACK.CFG", bytesOf(c) + "extra bytes after the record");
  HostRecord h = HostRecord::fresh();
  h.setBbsId("HOST");
  h.bytes[600] = 0xAA;
  writeFile("CARRACK.BBS", bytesOf(h) + std::string("\x01\x02\x03", 3));
  AreaRecord a = AreaRecord::fresh(0);
  a.setConfNumber(1);
  a.bytes[100] = 7;
  a.bytes[360] = 9;
  std::string partial(100, 'Z');
  // 100 bytes are less than one 361-byte area record, so they stay trailing bytes of HOST.PNT and
  // are exported as hex.
  writeFile("HOST.PNT", bytesOf(a) + partial);
  std::string text = exportHere();
  // The reserved run starting at 72 is written in full, zeros included, so the 0x55 at byte 80 is
  // its ninth byte.
  EXPECT_NE(text.find("reserved.72 = \"0000000000000000"), std::string::npos) << text;
  // A length byte beyond its field's size is kept as its own length line, and byte 666 is repDir's
  // length byte.
  EXPECT_NE(text.find("length.repDir = 200"), std::string::npos) << text;
  EXPECT_NE(text.find("[hostfile]\ntrailing = \"010203\""), std::string::npos) << text;
  EXPECT_NE(text.find("[host.areafile]\ntrailing = \"5a5a"), std::string::npos) << text;
  expectRoundTrip(home.path());
}

TEST(ConfigText, EmptyAndMissingFilesRoundTrip) {
  TempDir home;
  writeFile("CARRACK.CFG", bytesOf(ConfigRecord{}));
  expectRoundTrip(home.path());  // no CARRACK.BBS: none made
  writeFile("CARRACK.BBS", "");
  expectRoundTrip(home.path());  // an empty one stays empty
  HostRecord h = HostRecord::fresh();
  h.setBbsId("EMPTY");
  writeFile("CARRACK.BBS", bytesOf(h));
  // An area file that exists but is empty is marked by a bare [host.areafile] table, which keeps
  // it apart from a missing one.
  writeFile("EMPTY.PNT", "");
  std::string text = exportHere();
  EXPECT_NE(text.find("[host.areafile]\n"), std::string::npos);
  expectRoundTrip(home.path());
}

// Random records, stale and reserved bytes included, through the text and
// back: the files come back equal.
TEST(ConfigText, RandomRecordsRoundTrip) {
  // The fixed seed makes all 200 rounds repeat on every run, so a failure can be replayed.
  std::mt19937 rng(17);
  // fill randomises every byte, stale and reserved bytes included. Fields with a narrower accepted
  // range are then set inside it, because the parse must succeed.
  auto fill = [&](auto& record) {
    for (auto& b : record.bytes) b = uint8_t(rng());
  };
  for (int round = 0; round < 200; ++round) {
    HomeFiles files;
    ConfigRecord c;
    fill(c);
    c.setDupeBaseSize(uint32_t(rng() % 1000001));
    // Zero to two trailing bytes of one value follow the config record.
    files.config = bytesOf(c) + std::string(rng() % 3, char(rng()));
    // About one round in eight has no host file, and then it has no hosts.
    files.hostFileExists = rng() % 8 != 0;
    int hosts = files.hostFileExists ? int(rng() % 4) : 0;
    std::vector<std::string> ids;
    for (int i = 0; i < hosts; ++i) {
      HostRecord h;
      fill(h);
      // The IDs are H0 or H1 plus up to three capitals, so hosts i and i+2 may share an ID. Their
      // methods, 1 + i/2 (1, 1, 2, 2), then differ, which keeps them from being duplicate hosts.
      std::string id = "H";
      id += std::to_string(i % 2);
      id += std::string(rng() % 4, char('A' + rng() % 26));
      h.setBbsId(id);
      h.setCompressor(uint8_t(1 + rng() % 4));
      h.setConversionMethod(uint8_t(1 + i / 2));  // one ID may come twice, with another method
      h.setQwkeLines(uint8_t(rng() % 2));
      h.setGalleonDirection(uint8_t(rng() % 3));
      h.setInboundConverter(uint8_t(rng() % 3));
      h.setInboundTarget(uint8_t(rng() % 2));
      h.setOutboundConverter(uint8_t(rng() % 3));
      h.setOutboundSource(uint8_t(rng() % 2));
      files.hostFile += bytesOf(h);
      // ids keeps each ID once, in first-seen order, since one area file belongs to an ID however
      // many hosts carry it.
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    // Half the time, up to 728 bytes of one value trail the whole host records.
    if (files.hostFileExists) files.hostFile += std::string(rng() % 2 ? rng() % 729 : 0, char(rng()));
    for (const std::string& id : ids) {
      // One entry for each ID. About one in five is marked missing and gets no records.
      AreaFileBytes area{id, rng() % 5 != 0, {}};
      for (int n = int(rng() % 4); area.exists && n > 0; --n) {
        AreaRecord r;
        fill(r);
        // Conference numbers stay in 0..65534 and tagline numbers in 0..10, the ranges the parser
        // enforces.
        r.setConfNumber(uint16_t(rng() % 65535));
        r.setTaglineNumber(uint8_t(rng() % 11));
        area.bytes += bytesOf(r);
      }
      // A third of the existing area files get 0..360 trailing bytes, the most that can follow
      // whole 361-byte records.
      if (area.exists && rng() % 3 == 0) area.bytes += std::string(rng() % 361, char(rng()));
      files.areaFiles.push_back(area);
    }
    // true asks for the exact text with stale bytes, which byte equality needs.
    std::string text = configText(files, true);
    HomeFiles back;
    std::vector<ConfigTextError> errors;
    ASSERT_TRUE(parseConfigText(text, back, errors)) << (errors.empty() ? "" : errors[0].text()) << "\n" << text;
    ASSERT_EQ(back.config, files.config) << text;
    ASSERT_EQ(back.hostFileExists, files.hostFileExists);
    ASSERT_EQ(back.hostFile, files.hostFile) << text;
    ASSERT_EQ(back.areaFiles.size(), files.areaFiles.size());
    for (size_t i = 0; i < files.areaFiles.size(); ++i) {
      EXPECT_EQ(back.areaFiles[i].bbsId, files.areaFiles[i].bbsId);
      EXPECT_EQ(back.areaFiles[i].exists, files.areaFiles[i].exists);
      ASSERT_EQ(back.areaFiles[i].bytes, files.areaFiles[i].bytes) << text;
    }
  }
}

// ---- Writing a text by hand -----------------------------------------------------

// The home written by hand in docs/configtext.md.
TEST(ConfigText, TheDocumentedHomeImports) {
  // The text is the first toml fenced block of the documentation, cut out between its fences. 8 is
  // the length of the opening fence line.
  std::string doc = readFile(std::string(CARRACK_SOURCE_DIR) + "/docs/configtext.md");
  size_t start = doc.find("```toml\n");
  ASSERT_NE(start, std::string::npos);
  start += 8;
  std::string text = doc.substr(start, doc.find("```\n", start) - start);
  TempDir home;
  std::string errors;
  ASSERT_EQ(importHere(text, &errors), 0) << errors;
  ConfigRecord c;
  std::string cfg = readFile("CARRACK.CFG");
  ASSERT_EQ(cfg.size(), ConfigRecord::kSize);
  std::copy(cfg.begin(), cfg.end(), c.bytes.begin());
  EXPECT_EQ(c.userName(), "PAT SYSOP");
  EXPECT_EQ(c.qwkDir(), "qwk/");
  EXPECT_EQ(c.outboundPktDir(), "/var/spool/ftn/outbound/");
  EXPECT_EQ(c.compressor(1).decompressCommand(), "capstan x");
  // The expected hosts are built from fresh records, so every field the document leaves out must
  // hold a new record's default.
  HostRecord demo = HostRecord::fresh();
  demo.setBbsId("DEMO");
  demo.setBbsName("Demo Host BBS");
  demo.setHostTagline("Demo Host BBS - demo.example.org");
  demo.setNetworkTagline("Pat's BBS - bbs.example.org");
  demo.setHostZone(1), demo.setHostNet(2), demo.setHostNode(3);
  demo.setDestZone(1), demo.setDestNet(2), demo.setDestNode(4);
  HostRecord hub = HostRecord::fresh();
  hub.setBbsId("HUB");
  hub.setBbsName("The Hub");
  hub.setConversionMethod(3);
  hub.setHostZone(1), hub.setHostNet(2), hub.setHostNode(3);
  hub.setDestZone(1), hub.setDestNet(2), hub.setDestNode(1);
  hub.setLostMsgsConf(65535);
  hub.setNetmailConf(65535);
  EXPECT_EQ(readFile("CARRACK.BBS"), bytesOf(demo) + bytesOf(hub));
  std::vector<AreaRecord> demoAreas = testing::readAreaFile("DEMO.PNT");
  ASSERT_EQ(demoAreas.size(), 2u);
  EXPECT_EQ(demoAreas[1].areaPath(), "areas/linux/");
  EXPECT_EQ(demoAreas[1].confNumber(), 2);
  std::vector<AreaRecord> hubAreas = testing::readAreaFile("HUB.PNT");
  ASSERT_EQ(hubAreas.size(), 1u);
  EXPECT_EQ(hubAreas[0].areaName(), "FIDO.CHAT");
  EXPECT_EQ(hubAreas[0].lastExported(), 1u);
  // Its export is a text of the same home.
  expectRoundTrip(home.path());
}

// Today's form, as written by hand before TOML, is still imported.
// Addresses as one text: the three numbers each, and the gateway's point
// only when it has one; the numbers themselves are still taken.
TEST(ConfigText, AddressesAsOneText) {
  HomeFiles files;
  std::vector<ConfigTextError> errors;
  // hostAddress is given as one text while the destination is given as three numbers, and both are
  // written back as address texts.
  ASSERT_TRUE(parseConfigText("[config]\ngatewayAddress = \"2:250/7.3\"\n[[host]]\nbbsId = \"H\"\n"
                              "hostAddress = \"1:65535/0\"\ndestZone = 4\ndestNet = 5\ndestNode = 6\n",
                              files, errors))
      << (errors.empty() ? "" : errors[0].text());
  std::string text = configText(files);
  EXPECT_NE(text.find("gatewayAddress = \"2:250/7.3\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("hostAddress = \"1:65535/0\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("destAddress = \"4:5/6\"\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("gatewayZone"), std::string::npos) << text;
  // Without a point, the gateway address is written with three parts only.
  HomeFiles noPoint;
  ASSERT_TRUE(parseConfigText("[config]\ngatewayAddress = \"2:250/7\"\n", noPoint, errors));
  EXPECT_NE(configText(noPoint).find("gatewayAddress = \"2:250/7\"\n"), std::string::npos);
}

// The mailer's default zone: in the record's reserved bytes at 2262, 0 by
// default, so a home made before it exports and imports to the same bytes.
TEST(ConfigText, MailerZoneInTheReservedBytes) {
  HomeFiles files;
  std::vector<ConfigTextError> errors;
  ASSERT_TRUE(parseConfigText("[config]\nmailerZone = 2\n", files, errors))
      << (errors.empty() ? "" : errors[0].text());
  ASSERT_GE(files.config.size(), ConfigRecord::kSize);
  ConfigRecord c;
  std::copy(files.config.begin(), files.config.begin() + ConfigRecord::kSize, c.bytes.begin());
  EXPECT_EQ(c.mailerZone(), 2);
  // The zone is stored low byte first: 2 goes at 2262 and the high byte at 2263 stays 0. 65536
  // does not fit in the two bytes and is refused below.
  EXPECT_EQ(uint8_t(files.config[2262]), 2);
  EXPECT_EQ(uint8_t(files.config[2263]), 0);
  EXPECT_NE(configText(files).find("mailerZone = 2\n"), std::string::npos);
  // A record from before the setting: its bytes survive the text unchanged.
  HomeFiles old;
  old.config = bytesOf(ConfigRecord{});
  // Bytes just before and just after the two zone bytes are set, and the text must carry them back
  // as they are.
  old.config[2241] = 7;
  old.config[2264] = 9;
  HomeFiles back;
  ASSERT_TRUE(parseConfigText(configText(old), back, errors));
  EXPECT_TRUE(back.config == old.config);
  HomeFiles tooLarge;
  EXPECT_FALSE(parseConfigText("[config]\nmailerZone = 65536\n", tooLarge, errors));
}

// A host ID with a dot in an earlier-form header is still that form.
TEST(ConfigText, EarlierFormWithADottedHostId) {
  HomeFiles files;
  std::vector<ConfigTextError> errors;
  // form starts as toml, so the check shows that the parser sets the form it detected.
  ConfigTextForm form = ConfigTextForm::toml;
  ASSERT_TRUE(parseConfigText("[config]\nuserName = PAT\n[host]\nbbsId = A.B\n[area A.B]\nconfNumber = 3\n", files,
                              errors, &form))
      << (errors.empty() ? "" : errors[0].text());
  EXPECT_EQ(form, ConfigTextForm::earlier);
  ASSERT_NE(files.areaFile("A.B"), nullptr);
  // The area file holds exactly one whole area record.
  EXPECT_EQ(files.areaFile("A.B")->bytes.size(), AreaRecord::kSize);
}

// Fields the text leaves out take the defaults of fresh records, and each area record starts from
// its host's defaultAttributes, 256 here.
TEST(ConfigText, HandWrittenTextTakesTheDefaultsOfNewRecords) {
  TempDir home;
  std::string text =
      "# a home written by hand\n"
      "[config]\n"
      "userName = SYSOP\n"
      "qwkDir = QWK/\n"
      "\n"
      "[compressor 1]\n"
      "name = Info-ZIP\n"
      "compressCommand = zip -j -q\n"
      "decompressCommand = unzip -o -q\n"
      "\n"
      "[host]\n"
      "bbsId = HOST\n"
      "defaultAttributes = 256\n"
      "\n"
      "[area HOST]\n"
      "confNumber = 12\n"
      "areaName = GENERAL\n"
      "areaPath = C:\\AREAS\\GENERAL\\\n";
  ASSERT_EQ(importHere(text), 0);
  ConfigRecord c;
  std::string cfg = readFile("CARRACK.CFG");
  ASSERT_EQ(cfg.size(), ConfigRecord::kSize);
  std::copy(cfg.begin(), cfg.end(), c.bytes.begin());
  EXPECT_EQ(c.userName(), "SYSOP");
  EXPECT_EQ(c.qwkDir(), "QWK/");
  EXPECT_EQ(c.compressor(1).compressCommand(), "zip -j -q");
  // Compressor 2 is not in the text, and its name stays empty.
  EXPECT_EQ(c.compressor(2).name(), "");
  std::string bbs = readFile("CARRACK.BBS");
  ASSERT_EQ(bbs.size(), HostRecord::kSize);
  HostRecord expected = HostRecord::fresh();
  expected.setBbsId("HOST");
  expected.setDefaultAttributes(256);
  EXPECT_EQ(bbs, bytesOf(expected));
  std::vector<AreaRecord> areas = testing::readAreaFile("HOST.PNT");
  ASSERT_EQ(areas.size(), 1u);
  AreaRecord area = AreaRecord::fresh(256);
  area.setConfNumber(12);
  area.setAreaName("GENERAL");
  area.setAreaPath("C:\\AREAS\\GENERAL\\");
  EXPECT_EQ(bytesOf(areas[0]), bytesOf(area));
}

// Each value must come back unchanged through quotedText and then unquotedText. The values cover
// empty text, edge spaces, quotes, backslashes, control bytes and high bytes.
TEST(ConfigText, QuotedTexts) {
  std::string back, message;
  for (std::string value : {std::string(""), std::string("plain"), std::string(" lead"), std::string("trail "),
                            std::string("\"starts with a quote"), std::string("in \"the\" middle"),
                            std::string("C:\\ZIP\\PKZIP.EXE -ex"), std::string("\x00\x01\x1F\x7F\x80\xE1\xFF", 7)}) {
    std::string q = quotedText(value);
    ASSERT_TRUE(unquotedText(q, back, message)) << q << ": " << message;
    EXPECT_EQ(back, value) << q;
  }
  // Backslashes and inner quotes alone leave a text bare, but a leading space makes quotedText
  // wrap it in double quotes.
  EXPECT_EQ(quotedText("C:\\ZIP\\PKZIP.EXE -ex"), "C:\\ZIP\\PKZIP.EXE -ex");
  EXPECT_EQ(quotedText("in \"the\" middle"), "in \"the\" middle");
  EXPECT_EQ(quotedText(" lead"), "\" lead\"");
  EXPECT_EQ(quotedText("\xE1"), "\xC3\x9F");  // ß
  // The glyph of a control byte reads as that byte, as the screen shows it.
  ASSERT_TRUE(unquotedText("\xE2\x98\xBA", back, message));
  EXPECT_EQ(back, "\x01");
}

// ---- Malformed texts -------------------------------------------------------------

struct Malformed {
  const char* name;
  std::string text;
  std::string error;  // the first error line
};

const char kHead[] = "[config]\nuserName = SYSOP\n";  // lines 1 and 2

std::vector<Malformed> malformedTexts() {
  std::string h = kHead;
  return {
      {"unknown field", h + "userNmae = X\n", "line 3: userNmae: unknown field in [config]"},
      {"unknown section", h + "[hosts]\n", "line 3: [hosts]: unknown section (config, compressor N, tagline N, hostfile, host, areafile ID, area ID)"},
      {"number out of range", h + "[host]\nbbsId = HOST\ncompressor = 5\n", "line 5: compressor: 5 is out of range 1..4"},
      {"conference out of range", h + "[host]\nbbsId = HOST\n[area HOST]\nconfNumber = 65535\n",
       "line 6: confNumber: 65535 is out of range 0..65534"},
      {"byte out of range", h + "[compressor 1]\nidByte = 256\n", "line 4: idByte: 256 is out of range 0..255"},
      {"tagline number out of range", h + "[host]\nbbsId = HOST\n[area HOST]\nconfNumber = 1\ntaglineNumber = 11\n",
       "line 7: taglineNumber: 11 is out of range 0..10"},
      {"number beyond 32 bits", h + "[host]\nbbsId = HOST\n[area HOST]\nconfNumber = 1\nlastExported = 99999999999\n",
       "line 7: lastExported: 99999999999 is out of range 0..4294967295"},
      {"not a number", h + "[host]\nbbsId = HOST\nhostNet = -1\n", "line 5: hostNet: \"-1\" is not a decimal number"},
      {"text too long", h + "[host]\nbbsId = ABCDEFGHI\n", "line 4: bbsId: text too long: 9 characters, at most 8"},
      {"text too long in UTF-8", "[config]\nuserName = " + std::string(64, 'x') + "\xC3\xA9\xC3\xA9\n",
       "line 2: userName: text too long: 66 characters, at most 65"},
      {"duplicate host", h + "[host]\nbbsId = HOST\n[host]\nbbsId = HOST\nconversionMethod = 1\n",
       "line 6: bbsId: duplicate host: HOST with conversionMethod 1 is already on line 4"},
      {"duplicate field", h + "userName = OTHER\n", "line 3: userName: given twice in this section (first on line 2)"},
      {"duplicate section", h + "[config]\n", "line 3: [config]: given twice (first on line 1)"},
      {"duplicate compressor", h + "[compressor 2]\n[compressor 2]\n", "line 4: [compressor 2]: given twice (first on line 3)"},
      {"compressor slot", h + "[compressor 5]\n", "line 3: [compressor]: needs a number from 1 to 4"},
      {"no config", "[host]\nbbsId = HOST\n", "line 2: [config]: missing: the text has no [config] section"},
      {"host without ID", h + "[host]\nbbsName = Nameless\n", "line 3: bbsId: missing: every [host] needs its bbsId"},
      {"area without host", h + "[host]\nbbsId = HOST\n[area OTHER]\nconfNumber = 1\n",
       "line 5: [area OTHER]: no [host] in the text has the bbsId OTHER"},
      {"area without conference", h + "[host]\nbbsId = HOST\n[area HOST]\nareaName = X\n",
       "line 5: confNumber: missing: every [area] needs its confNumber"},
      {"area without ID", h + "[area]\n", "line 3: [area]: needs the bbsId of its host, as in [area HOST]"},
      {"lower-case ID", h + "[host]\nbbsId = host\n",
       "line 4: bbsId: lower-case letters: the converters look host IDs up in upper case"},
      {"ID naming a path", h + "[host]\nbbsId = ../X\n", "line 4: bbsId: a host ID names its area file and cannot hold / or \\"},
      {"character outside code page 437", "[config]\nuserName = 5 \xE2\x82\xAC\n",
       "line 2: userName: character U+20AC has no code page 437 form"},
      {"control character", "[config]\nuserName = a\tb\n",
       "line 2: userName: control character U+0009: write it as \\x09 inside double quotes"},
      {"not UTF-8", "[config]\nuserName = \xE9t\xE9\n", "line 2: userName: not valid UTF-8"},
      {"unknown escape", "[config]\nuserName = SYSOP\n[compressor 1]\nname = \"a\\tb\"\n",
       "line 4: name: unknown escape: use \\\", \\\\ or \\x and two hex digits"},
      {"open quote", "[config]\nuserName = SYSOP\nqwkDir = \"QWK/\n", "line 3: qwkDir: the closing double quote is missing"},
      {"stale not hex", h + "stale.userName = 0g\n", "line 3: stale.userName: not hexadecimal bytes"},
      {"stale of a number", h + "[compressor 1]\nstale.idByte = 00\n", "line 4: stale.idByte: unknown field in [compressor]"},
      {"reserved too long", h + "reserved.0 = 00112233445566\n", "line 3: reserved.0: too long: 7 bytes, at most 6"},
      {"length within the field", h + "length.userName = 65\n", "line 3: length.userName: 65 is out of range 66..255"},
      {"trailing of a whole record", h + "[host]\nbbsId = H\n[areafile H]\ntrailing = " + std::string(722, '0') + "\n",
       "line 6: trailing: 361 bytes: at most 360 bytes can follow the whole records"},
      {"not a field line", h + "just words\n", "line 3: just words: not a \"name = value\" line, a [section] or a # comment"},
      {"field before a section", "userName = X\n[config]\n", "line 1: userName: a field before the first [section]"},
      {"open header", h + "[host\n", "line 3: [host: a section header ends with ]"},
      {"header without a name", h + "[ ]\nbbsId = X\n", "line 3: [ ]: a section header needs a name"},
      {"comment after a header", h + "[host] # the host\n", "line 3: [host] # the host: a section header ends with ]"},
  };
}

// The same faults in TOML, and those of TOML itself.
std::vector<Malformed> malformedTomlTexts() {
  std::string h = "[config]\nuserName = \"SYSOP\"\n";  // lines 1 and 2
  std::string host = h + "[[host]]\nbbsId = \"HOST\"\n";  // lines 3 and 4
  // For faults in TOML syntax itself only the line and field prefix is fixed, since the parser
  // library words the rest.
  return {
      {"unknown field", h + "userNmae = \"X\"\n", "line 3: userNmae: unknown field in [config]"},
      {"unknown table", h + "[hosts]\n", "line 3: hosts: unknown table (config, compressor.N, tagline.N, hostfile, host)"},
      {"number out of range", host + "compressor = 5\n", "line 5: compressor: 5 is out of range 1..4"},
      {"negative number", host + "hostNet = -1\n", "line 5: hostNet: -1 is out of range 0..65535"},
      {"number as text", host + "compressor = \"1\"\n",
       "line 5: compressor: a whole number is wanted here, as in compressor = 1"},
      {"text as number", host + "bbsName = 7\n", "line 5: bbsName: a text in double quotes is wanted here"},
      {"conference out of range", host + "[[host.area]]\nconfNumber = 65535\n",
       "line 6: confNumber: 65535 is out of range 0..65534"},
      {"text too long", h + "[[host]]\nbbsId = \"ABCDEFGHI\"\n", "line 4: bbsId: text too long: 9 characters, at most 8"},
      {"duplicate host", host + "[[host]]\nbbsId = \"HOST\"\n",
       "line 6: bbsId: duplicate host: HOST with conversionMethod 1 is already on line 4"},
      {"compressor slot", h + "[compressor.5]\n", "line 3: [compressor.5]: needs a number from 1 to 4"},
      {"no config", "[[host]]\nbbsId = \"HOST\"\n", "line 2: [config]: missing: the text has no [config] table"},
      {"host without ID", h + "[[host]]\nbbsName = \"Nameless\"\n", "line 3: bbsId: missing: every [[host]] needs its bbsId"},
      {"host as a table", h + "[host]\nbbsId = \"HOST\"\ncolour = \"blue\"\n", "line 3: [host]: write each host as [[host]]"},
      {"area without conference", host + "[[host.area]]\nareaName = \"X\"\n",
       "line 5: confNumber: missing: every [[host.area]] needs its confNumber"},
      {"areas under two hosts", host + "[[host.area]]\nconfNumber = 1\n[[host]]\nbbsId = \"HOST\"\nconversionMethod = 3\n"
       "[[host.area]]\nconfNumber = 2\n",
       "line 10: [host.area]: the areas of HOST are given already under the host on line 4"},
      {"lower-case ID", h + "[[host]]\nbbsId = \"host\"\n",
       "line 4: bbsId: lower-case letters: the converters look host IDs up in upper case"},
      {"character outside code page 437", "[config]\nuserName = \"5 \xE2\x82\xAC\"\n",
       "line 2: userName: character U+20AC has no code page 437 form"},
      {"address", host + "hostAddress = \"1:2\"\n",
       "line 5: hostAddress: not an address: write zone:net/node in double quotes, as in \"1:2/5\""},
      {"address part too large", host + "destAddress = \"1:65536/1\"\n",
       "line 5: destAddress: not an address: write zone:net/node in double quotes, as in \"1:2/5\""},
      {"point of a host address", host + "hostAddress = \"1:2/3.4\"\n",
       "line 5: hostAddress: not an address: write zone:net/node in double quotes, as in \"1:2/5\""},
      {"gateway address", h + "gatewayAddress = \"1:2\"\n",
       "line 3: gatewayAddress: not an address: write zone:net/node or zone:net/node.point in double quotes, as in "
       "\"1:2/5\""},
      {"address given twice", host + "hostZone = 1\nhostAddress = \"1:2/3\"\n",
       "line 6: hostAddress: given beside hostZone, hostNet or hostNode: write the address once"},
      {"stale not hex", h + "stale.userName = \"0g\"\n", "line 3: stale.userName: not hexadecimal bytes in double quotes"},
      {"stale of a number", h + "[compressor.1]\nstale.idByte = \"00\"\n", "line 4: stale.idByte: unknown field in [compressor.1]"},
      {"reserved too long", h + "reserved.0 = \"00112233445566\"\n", "line 3: reserved.0: too long: 7 bytes, at most 6"},
      {"trailing of a whole record", host + "[host.areafile]\ntrailing = \"" + std::string(722, '0') + "\"\n",
       "line 6: trailing: 361 bytes: at most 360 bytes can follow the whole records"},
      {"open quote", "[config]\nuserName = \"SYSOP\n", "line 2: userName: "},
      {"unknown escape", "[config]\nuserName = \"a\\qb\"\n", "line 2: userName: "},
      {"field given twice", h + "userName = \"OTHER\"\n", "line 3: userName: "},
      // A bare text in a TOML text is told as TOML, not as the earlier form.
      {"missing quotes", "[config]\nuserName = PAT SYSOP\n[[host]]\nbbsId = \"HOST\"\n", "line 2: userName: "},
      {"missing quotes before a dotted table", "[config]\nuserName = PAT\n[compressor.1]\nname = \"x\"\n",
       "line 2: userName: "},
  };
}

// Every TOML fault must leave the form as toml, fail the import with code 1 and the note that it
// was read as TOML, and leave the home's files as they were.
TEST(ConfigText, MalformedTomlTextsNameLineAndFieldAndChangeNothing) {
  TempDir home;
  HomeSetup s;
  s.areas = {{1, "GENERAL", "areas/general/"}};
  testing::writeHome(home.path(), s);
  std::map<std::string, std::string> before = snapshot(home.path());
  for (const Malformed& m : malformedTomlTexts()) {
    SCOPED_TRACE(m.name);
    HomeFiles files;
    std::vector<ConfigTextError> errors;
    // form starts as earlier, so the check shows that the parser sets toml.
    ConfigTextForm form = ConfigTextForm::earlier;
    EXPECT_FALSE(parseConfigText(m.text, files, errors, &form));
    EXPECT_EQ(form, ConfigTextForm::toml);
    ASSERT_FALSE(errors.empty());
    // Errors of TOML itself end in toml++'s own words.
    EXPECT_EQ(errors[0].text().substr(0, m.error.size()), m.error);
    std::string err;
    EXPECT_EQ(importHere(m.text, &err), 1);
    // 13 is the length of ".import.txt: ", so only the prefix through the expected message is
    // compared.
    EXPECT_EQ(err.substr(0, err.find('\n')).substr(0, 13 + m.error.size()), ".import.txt: " + m.error);
    EXPECT_NE(err.find(".import.txt: read as TOML\nrigging: nothing was imported\n"), std::string::npos) << err;
    EXPECT_EQ(snapshot(home.path()), before);
  }
}

TEST(ConfigText, EveryErrorOfATomlTextIsReportedInLineOrder) {
  std::string text = "[config]\nuserName = \"" + std::string(70, 'x') +
                     "\"\n[[host]]\nbbsId = \"H\"\ncompressor = 9\nfoo = 1\n[[host.area]]\nconfNumber = -4\n";
  HomeFiles files;
  std::vector<ConfigTextError> errors;
  ASSERT_FALSE(parseConfigText(text, files, errors));
  ASSERT_EQ(errors.size(), 4u);
  // Only the line of the first error is checked here.
  EXPECT_EQ(errors[0].line, 2u);
  EXPECT_EQ(errors[1].text(), "line 5: compressor: 9 is out of range 1..4");
  EXPECT_EQ(errors[2].text(), "line 6: foo: unknown field in [[host]]");
  EXPECT_EQ(errors[3].text(), "line 8: confNumber: -4 is out of range 0..65534");
}

// Each earlier-form fault must match its first error line exactly, fail the import with code 1,
// and leave every file as it was.
TEST(ConfigText, MalformedTextsNameLineAndFieldAndChangeNothing) {
  TempDir home;
  HomeSetup s;
  s.areas = {{1, "GENERAL", "areas/general/"}};
  testing::writeHome(home.path(), s);
  std::map<std::string, std::string> before = snapshot(home.path());
  for (const Malformed& m : malformedTexts()) {
    SCOPED_TRACE(m.name);
    HomeFiles files;
    std::vector<ConfigTextError> errors;
    EXPECT_FALSE(parseConfigText(m.text, files, errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].text(), m.error);
    std::string err;
    EXPECT_EQ(importHere(m.text, &err), 1);
    EXPECT_EQ(err.substr(0, err.find('\n')), ".import.txt: " + m.error);
    EXPECT_NE(err.find("rigging: nothing was imported\n"), std::string::npos) << err;
    EXPECT_EQ(snapshot(home.path()), before);
  }
}

TEST(ConfigText, EveryErrorOfATextIsReportedInLineOrder) {
  // Three faults in the earlier form, reported in line order, as in the TOML case.
  std::string text = "[config]\nuserName = " + std::string(70, 'x') + "\n[host]\nbbsId = H\ncompressor = 9\nfoo = 1\n";
  HomeFiles files;
  std::vector<ConfigTextError> errors;
  ASSERT_FALSE(parseConfigText(text, files, errors));
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].line, 2u);
  EXPECT_EQ(errors[1].text(), "line 5: compressor: 9 is out of range 1..4");
  EXPECT_EQ(errors[2].text(), "line 6: foo: unknown field in [host]");
}

// ---- Committing --------------------------------------------------------------------

TEST(ConfigText, ImportWaitsForNoRunOfAnyHost) {
  TempDir home;
  HomeSetup s;
  s.areas = {{1, "GENERAL", "areas/general/"}};
  testing::writeHome(home.path(), s);
  std::string text = exportHere();
  std::map<std::string, std::string> before = snapshot(home.path());
  // The new text drops HOST: its run must still not be under way.
  std::string other = text;
  // Every HOST becomes NEWH, so the second text no longer has the locked host, yet its import must
  // still be refused.
  for (size_t at; (at = other.find("HOST")) != std::string::npos;) other.replace(at, 4, "NEWH");
  for (const std::string& changed : {text, other}) {
    // The lock is held for one pass of the loop, as another run would hold it, and is released
    // when the pass ends.
    testing::HostLockElsewhere running("HOST");
    ASSERT_TRUE(running.ok());
    std::string err;
    EXPECT_EQ(importHere(changed, &err), 1);
    EXPECT_EQ(err, "rigging: HOST is being processed by another run\nrigging: nothing was imported\n");
    EXPECT_EQ(snapshot(home.path()), before);
    EXPECT_FALSE(testing::pathExists("NEWH.PNT"));
  }
  // With the lock gone, the text that drops HOST is imported and makes NEWH.PNT.
  ASSERT_EQ(importHere(other), 0);
  EXPECT_TRUE(testing::pathExists("NEWH.PNT"));
  EXPECT_EQ(readFile("NEWH.PNT"), readFile("HOST.PNT"));  // the old area file is left alone
}

TEST(ConfigText, ImportOnAFullDiskChangesNothing) {
  TempDir home;
  HomeSetup s;
  s.areas = {{1, "GENERAL", "areas/general/"}, {2, "TECH", "areas/tech/"}};
  testing::writeHome(home.path(), s);
  std::string text = exportHere();
  // One changed name, so that a successful import gives a CARRACK.CFG that differs from before.
  text.replace(text.find("JOHN DOE"), 8, "JANE DOE");
  std::map<std::string, std::string> before = snapshot(home.path());
  // The text is written before the limit: it is longer than the files.
  writeFile("full.txt", text);
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  // Going past RLIMIT_FSIZE raises SIGXFSZ, which would end the process. With the signal ignored,
  // the write fails with an error instead.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  // Room for the area file and the host file, not for CARRACK.CFG.
  struct rlimit small = {2000, old.rlim_max};
  setrlimit(RLIMIT_FSIZE, &small);
  std::ostringstream out, errors;
  int code = runConfigCommand({"--import", "full.txt"}, out, errors);
  std::string err = errors.str();
  // The limit and handler are restored before the checks and the second import, which must write
  // whole files.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(err.substr(0, 33), "rigging: Cannot write CARRACK.CFG") << err;
  std::remove("full.txt");
  // The smaller files fit under the limit, yet every file must be as before, so no partial result
  // may remain.
  EXPECT_EQ(snapshot(home.path()), before);
  ASSERT_EQ(importHere(text), 0);
  EXPECT_NE(readFile("CARRACK.CFG"), before["CARRACK.CFG"]);
}

}  // namespace
}  // namespace carrack
