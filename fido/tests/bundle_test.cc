/*
 * Tests bundling, working in a temporary directory and capturing status lines where a test needs
 * them. The expected bundle names come from the host's and destination's net and node numbers and
 * from the packet's weekday. Zone directory names are built beside an outbound directory, and such
 * a directory is made with the outbound's mode. A packet is packed by an external archiver and
 * deleted only when packing succeeds, and flow files gain absolute bundle paths.
 */
#include "fido/bundle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/host/clock.h"
#include "fido/flowfile.h"
#include "fido/packetwriter.h"
#include "testing/runcapture.h"
#include "testing/pinnedclock.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using testing::listDir;
using testing::pathExists;
using testing::readFile;
using testing::runProgram;
using testing::StatusCapture;
using testing::TempDir;
using testing::writeFile;

// Host 1:2/3 sending to 1:2/4, so only the node numbers differ.
HostRecord host123To124() {
  HostRecord h = HostRecord::fresh();
  h.setHostZone(1);
  h.setHostNet(2);
  h.setHostNode(3);
  h.setDestZone(1);
  h.setDestNet(2);
  h.setDestNode(4);
  return h;
}

TEST(Bundle, WeekdayAbbreviations) {
  const char* days[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
  for (int d = 0; d < 7; ++d) EXPECT_EQ(weekdayAbbreviation(d), days[d]);
  // A weekday outside 0..6 gives an empty text.
  EXPECT_EQ(weekdayAbbreviation(7), "");
}

TEST(Bundle, NamesForBothDirectionsFromThePacketsMoment) {
  TempDir dir;
  StatusCapture status;
  testing::makeDirs("work");
  HostRecord host = host123To124();
  PacketFile packet;
  {
    // The pinned clock fixes what readClock returns inside this scope, so the packet's moment and
    // weekday are known.
    testing::PinnedClock clock(ClockReading{2024, 5, 15, 3, 0, 0, 0, 0});  // a Wednesday
    packet = createPacket("work/", host);
    closePacket(packet);
  }
  int weekday = packet.moment.weekday;
  // The expected names are 16-bit differences: outbound takes destNet-hostNet (0) and
  // destNode-hostNode (1), and inbound takes the reverse, 3-4 = 0xffff.
  EXPECT_EQ(outboundBundleName("out\\", host, weekday), "out\\00000001.WE0");
  EXPECT_EQ(inboundBundleName("in/", host, weekday), "in/0000ffff.WE0");
  // The flow file name is the destination net and node as four hex digits each.
  EXPECT_EQ(flowFileName("out\\", host.destNet(), host.destNode()), "out\\00020004.CLO");

  HostRecord far = host;
  far.setHostNet(0x1234);
  far.setDestNet(0x0034);
  far.setHostNode(1);
  far.setDestNode(0xABCD);
  // 0x0034-0x1234 wraps to 0xee00 and 0xABCD-1 is 0xabcc; the reverse gives 0x1200 and 1-0xABCD =
  // 0x5434.
  EXPECT_EQ(outboundBundleName("", far, 0), "ee00abcc.SU0");
  EXPECT_EQ(inboundBundleName("", far, 6), "12005434.SA0");

  // An existing bundle moves the last character on, whatever its case.
  testing::makeDirs("out");
  writeFile("out/00000001.we0", "");
  writeFile("out/00000001.WE1", "");
  // we0 and WE1 are both taken whatever their case, so the next free name ends in 2.
  EXPECT_EQ(outboundBundleName("out/", host, 3), "out/00000001.WE2");
}

TEST(Bundle, ZoneDirectories) {
  // The trailing separator is dropped, and a dot, the zone as three lower-case hex digits and a
  // backslash are added: 0x1AB gives "1ab", 21 gives "015".
  EXPECT_EQ(zoneDirectory("C:\\MAIL\\OUT\\", 2), "C:\\MAIL\\OUT.002\\");
  EXPECT_EQ(zoneDirectory("/var/spool/ftn/outb/", 0x1AB), "/var/spool/ftn/outb.1ab\\");
  EXPECT_EQ(zoneDirectory("out", 21), "out.015\\");
}

// The mailer's default zone stays in the outbound as configured; another
// zone goes beside it, named after the directory as it is on disk.
TEST(Bundle, OutboundZoneDirectoriesAsTheMailerLooksForThem) {
  TempDir dir;
  testing::makeDirs("Spool/Outbound");
  struct Case {
    const char* outbound;
    uint16_t defaultZone, destZone;
    std::string expected;
  } cases[] = {
      {"spool\\OUTBOUND\\", 1, 1, "spool\\OUTBOUND\\"},   // as configured, byte for byte
      {"spool\\OUTBOUND\\", 2, 0, "spool\\OUTBOUND\\"},   // zone 0: no zone of its own
      {"spool\\OUTBOUND\\", 1, 2, "Spool/Outbound.002/"},  // the name on disk
      {"Spool/Outbound/", 1, 0x1AB, "Spool/Outbound.1ab/"},
      {"Spool/Missing/", 1, 21, "Spool/Missing.015/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outboundZoneDirectory(c.outbound, c.defaultZone, c.destZone), c.expected) << c.outbound << " " << c.destZone;
  }
  HostRecord h = HostRecord::fresh();
  h.setDestZone(3);
  ConfigRecord cfg;
  // With no mailer zone configured, the host's destination zone is used; setMailerZone(1) then
  // takes over.
  EXPECT_EQ(mailerDefaultZone(cfg, h), 3);
  cfg.setMailerZone(1);
  EXPECT_EQ(mailerDefaultZone(cfg, h), 1);
}

TEST(Bundle, ZoneDirectoriesBesideAPacketDirectoryByZone) {
  TempDir dir;
  for (const char* d : {"out", "out.00a", "OUT.002", "out.001", "out.old", "out.0003", "out.00", "other.004"}) {
    testing::makeDirs(d);
  }
  writeFile("out.005", "a file");
  // Only names made of the base plus exactly three hex digits in any case that are directories
  // count, sorted by zone; out.old, out.0003, out.00 and the file out.005 are left out.
  EXPECT_EQ(zoneDirectoriesBeside("out\\"), (std::vector<std::string>{"out.001/", "OUT.002/", "out.00a/"}));
  EXPECT_EQ(zoneDirectoriesBeside("other/"), std::vector<std::string>{"other.004/"});
  // A missing base directory gives no entries.
  EXPECT_EQ(zoneDirectoriesBeside("none/"), std::vector<std::string>{});
}

TEST(Bundle, AZoneDirectoryIsMadeWithTheOutboundsMode) {
  TempDir dir;
  testing::makeDirs("out");
  ASSERT_EQ(chmod("out", 0751), 0);
  ASSERT_EQ(makeZoneDirectory("out.002/", "out/"), 0);
  struct stat st {};
  ASSERT_EQ(stat("out.002", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  // An existing directory returns 0, a file in the way ENOTDIR, and a missing parent ENOENT.
  EXPECT_EQ(makeZoneDirectory("out.002/", "out/"), 0);  // there already
  writeFile("out.003", "x");
  EXPECT_EQ(makeZoneDirectory("out.003/", "out/"), ENOTDIR);
  EXPECT_EQ(makeZoneDirectory("gone.002/", "gone/"), ENOENT);
}

TEST(Bundle, PackedWithARealArchiverThenThePacketGoes) {
  TempDir dir;
  StatusCapture status;
  testing::makeDirs("Work");
  testing::makeDirs("Out");
  writeFile("Work/2b9a0137.PKT", "packet bytes");
  // Paths written in DOS case and separators reach the real Work/ and Out/, and the packet is gone
  // once the archiver succeeds.
  EXPECT_EQ(bundlePacket("CORSAIR.$W$", "zip -j", "OUT\\00000001.WE0", "work\\2b9a0137.PKT"), 0);
  EXPECT_FALSE(pathExists("Work/2b9a0137.PKT"));
  ASSERT_TRUE(pathExists("Out/00000001.WE0"));
  auto listing = runProgram("/usr/bin/unzip", {"-Z1", "Out/00000001.WE0"}, dir.path());
  EXPECT_EQ(listing.exitCode, 0);
  // zip -j stores the packet without its directory.
  EXPECT_EQ(listing.output, "2b9a0137.PKT\n");
  ASSERT_FALSE(status.lines.empty());
  // The status line shows the command with the paths as found on disk.
  EXPECT_EQ(status.lines.front(),
            "Executing: zip -j Out/00000001.WE0 Work/2b9a0137.PKT");
}

TEST(Bundle, FailedPackingKeepsThePacket) {
  TempDir dir;
  StatusCapture status;
  writeFile("a.pkt", "packet bytes");
  // "false" exits nonzero, so bundlePacket fails and the packet stays byte for byte.
  EXPECT_NE(bundlePacket("CORSAIR.$W$", "false", "b.we0", "a.pkt"), 0);
  EXPECT_EQ(readFile("a.pkt"), "packet bytes");
}

TEST(FlowFile, LinesAreAppendedWithAbsolutePaths) {
  TempDir dir;
  StatusCapture status;
  testing::makeDirs("outb");
  writeFile("outb/00000001.we0", "");
  // A mailer's own line stays; ours follow it.
  writeFile("outb/00020004.clo", "^/var/spool/other.txt\r\n");
  // Each line is # plus the bundle's absolute path as spelled on disk, so the existing lower-case
  // we0 is written in lower case.
  EXPECT_TRUE(appendFlowFile("OUTB\\00020004.CLO", "outb\\00000001.WE0"));
  EXPECT_TRUE(appendFlowFile("OUTB\\00020004.CLO", dir.path() + "/outb/00000001.WE1"));
  // WE1 does not exist and is written as given.
  EXPECT_EQ(readFile("outb/00020004.clo"), "^/var/spool/other.txt\r\n#" + dir.path() + "/outb/00000001.we0\r\n#" +
                                                dir.path() + "/outb/00000001.WE1\r\n");
  EXPECT_EQ(listDir("outb"), (std::vector<std::string>{"00000001.we0", "00020004.clo"}));

  // A new flow file is created under the suite's spelling.
  EXPECT_TRUE(appendFlowFile("outb/00020005.CLO", "./outb/x.SU0"));
  // A relative "./outb" path is made absolute.
  EXPECT_EQ(readFile("outb/00020005.CLO"), "#" + dir.path() + "/outb/x.SU0\r\n");
  EXPECT_TRUE(status.lines.empty());
}

TEST(FlowFile, CannotCreateIsReportedAndTheRunGoesOn) {
  TempDir dir;
  StatusCapture status;
  // Failing to create returns false and reports one status line instead of halting the run.
  EXPECT_FALSE(appendFlowFile("nowhere/00020004.CLO", "/x/00000001.WE0"));
  EXPECT_EQ(status.lines, std::vector<std::string>{"! Unable to create outbound control file: nowhere/00020004.CLO"});
}

}  // namespace
}  // namespace carrack
