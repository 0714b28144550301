/*
 * Builds a Carrack home for tests from a HomeSetup. homeConfig and homeHost fill the configuration
 * and host records, areaFileBytes packs the area records, and writeHome writes the three files and
 * makes the directories. The readers turn an area file and CARRACK.LOG back into records and
 * lines. zipQwkPacket zips a MESSAGES.DAT with extra files into the home's QWK directory.
 */
#include "testing/carrackhome.h"

#include <algorithm>
#include <filesystem>

#include "testing/tempdir.h"

namespace carrack::testing {

ConfigRecord homeConfig(const HomeSetup& s) {
  // An empty capstan path falls back to the suite's own binary. Slot 1 uses it to pack and unpack,
  // while slot 3 uses it only to unpack and packs with the arj command.
  std::string capstan = s.capstan.empty() ? suiteBinary("capstan") : s.capstan;
  ConfigRecord c;
  c.setU16(0, 112);
  c.setUserName(s.userName);
  c.setQwkDir(s.qwkDir);
  c.setRepDir(s.repDir);
  c.setWorkDir(s.workDir);
  c.setInboundPktDir(s.inboundDir);
  c.setOutboundPktDir(s.outboundDir);
  c.setMailerZone(s.mailerZone);
  CompressorEntry zip;
  zip.setName("PKWare's PKZIP");
  zip.setIdByte(80);
  zip.setCompressCommand(capstan + " a");
  zip.setDecompressCommand(capstan + " x");
  c.setCompressor(1, zip);
  CompressorEntry arj;
  arj.setName("ARJ archiver (arj)");
  arj.setIdByte(96);
  arj.setCompressCommand("arj a -e -y");
  arj.setDecompressCommand(capstan + " x");
  c.setCompressor(3, arj);
  return c;
}

HostRecord homeHost(const HomeSetup& s) {
  HostRecord h = HostRecord::fresh();
  h.setBbsId(s.hostId);
  h.setBbsName(s.bbsName);
  h.setRepPacketId(s.repPacketId);
  h.setConversionMethod(s.method);
  h.setCompressor(s.compressor);
  h.setHostTagline(s.hostTagline);
  h.setNetworkTagline(s.networkTagline);
  h.setHostZone(s.hostZone);
  h.setHostNet(s.hostNet);
  h.setHostNode(s.hostNode);
  h.setDestZone(s.destZone);
  h.setDestNet(s.destNet);
  h.setDestNode(s.destNode);
  h.setLostMsgsConf(s.lostMsgsConf);
  h.setNetmailConf(s.netmailConf);
  h.setPacketPassword(s.packetPassword);
  h.setQwkeLines(s.qwkeLines);
  return h;
}

std::string areaFileBytes(const std::vector<AreaSetup>& areas, uint16_t defaultAttributes) {
  std::string bytes;
  for (const AreaSetup& a : areas) {
    // Each area becomes one AreaRecord of kSize bytes, appended in the given order.
    AreaRecord r = AreaRecord::fresh(defaultAttributes);
    r.setAreaPath(a.path);
    r.setAreaName(a.name);
    r.setConfNumber(a.conference);
    r.setLastExported(a.lastExported);
    r.setLastImported(a.lastImported);
    r.setTaglineNumber(a.taglineNumber);
    r.setAreaAttributes(a.attributes);
    bytes.append(reinterpret_cast<const char*>(r.data()), AreaRecord::kSize);
  }
  return bytes;
}

void writeHome(const std::string& home, const HomeSetup& s) {
  ConfigRecord c = homeConfig(s);
  HostRecord h = homeHost(s);
  writeFile(home + "/CARRACK.CFG", std::string(reinterpret_cast<const char*>(c.data()), ConfigRecord::kSize));
  writeFile(home + "/CARRACK.BBS", std::string(reinterpret_cast<const char*>(h.data()), HostRecord::kSize));
  // The area file is named after the host id.
  writeFile(home + "/" + s.hostId + ".PNT", areaFileBytes(s.areas));
  for (const std::string& d : {s.qwkDir, s.repDir, s.workDir, s.inboundDir, s.outboundDir}) {
    makeDirs(home + "/" + d);
  }
  for (const AreaSetup& a : s.areas) {
    // Only a non-empty path with a character other than a digit gets a directory: "ONE/" is
    // created, but "12" is not.
    if (!a.path.empty() && a.path.find_first_not_of("0123456789") != std::string::npos) {
      makeDirs(home + "/" + a.path);
    }
  }
}

std::vector<AreaRecord> readAreaFile(const std::string& path) {
  std::string bytes = readFile(path);
  std::vector<AreaRecord> out;
  // A trailing piece shorter than one record is not read.
  for (size_t at = 0; at + AreaRecord::kSize <= bytes.size(); at += AreaRecord::kSize) {
    AreaRecord r;
    for (size_t i = 0; i < AreaRecord::kSize; ++i) r.bytes[i] = uint8_t(bytes[at + i]);
    out.push_back(r);
  }
  return out;
}

std::vector<std::string> logTexts(const std::string& home) {
  std::vector<std::string> out;
  for (const std::string& line : crlfLines(readFile(home + "/CARRACK.LOG"))) {
    // A line counts as stamped when it has 15 or more characters, with '-' at 2 and ':' at 11. Its
    // first 15 characters are dropped, and other lines are kept whole.
    out.push_back(line.size() >= 15 && line[2] == '-' && line[11] == ':' ? line.substr(15) : line);
  }
  return out;
}

bool hasLine(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

std::string pristineHome(const std::string& scratch, const HomeSetup& setup) {
  const std::string pristine = scratch + "/pristine";
  makeDirs(pristine);
  writeHome(pristine, setup);
  return pristine;
}

HomeSetup fourAreaHome() {
  HomeSetup s;
  s.method = 3;
  s.areas = {{1, "ONE", ""}, {2, "TWO", ""}, {3, "THREE", ""}, {4, "FOUR", ""}};
  return s;
}

bool zipQwkPacket(const std::string& home, const std::string& name, const std::string& messagesDat,
                  const std::vector<std::pair<std::string, std::string>>& extra) {
  std::string src = home + "/.src-" + name;
  makeDirs(src);
  writeFile(src + "/MESSAGES.DAT", messagesDat);
  // -q quiets zip and -j stores the files without their directories. The archive always goes under
  // the home's QWK directory, whatever qwkDir says.
  std::vector<std::string> args = {"-q", "-j", home + "/QWK/" + name, src + "/MESSAGES.DAT"};
  // Each extra file is written beside MESSAGES.DAT and added to the zip.
  for (const auto& [file, bytes] : extra) {
    writeFile(src + "/" + file, bytes);
    args.push_back(src + "/" + file);
  }
  bool zipped = runProgram("/usr/bin/zip", args, home).exitCode == 0;
  // The staging directory is removed whether zip succeeded or not.
  std::filesystem::remove_all(src);
  return zipped;
}

}  // namespace carrack::testing
