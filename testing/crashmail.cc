/*
 * Drives a crashmail install for tests. crashmailSite lays out areas under a root, and
 * writeCrashmailConfig creates the directories and writes a configuration that names them.
 * runCrashmail runs the program with that configuration from the root. jamHeaders reads back the
 * message headers that crashmail writes in a JAM base's header file.
 */
#include "testing/crashmail.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace carrack::testing {
namespace {

std::string address(FidoAddress a) {
  // Gives zone:net/node, as in 1:2/4.
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string crashmailProgram() { return "/usr/bin/crashmail"; }

bool crashmailInstalled() { return access(crashmailProgram().c_str(), X_OK) == 0; }

CrashmailSite crashmailSite(const std::string& root, const std::vector<std::string>& areaTags) {
  CrashmailSite site;
  site.root = root;
  for (const std::string& tag : areaTags) {
    std::string dir = tag;
    // The directory name is the tag in lower case; the tag itself is kept as given.
    for (char& c : dir) c = char(tolower(static_cast<unsigned char>(c)));
    site.areas.push_back({tag, root + "/" + dir});
  }
  return site;
}

void writeCrashmailConfig(const CrashmailSite& site) {
  // The directories are made before the configuration that names them is written.
  for (const std::string& d : {site.inbound(), site.outbound(), site.tempDir(), site.netmail(), site.bad()})
    makeDirs(d);
  for (const CrashmailArea& a : site.areas) makeDirs(a.directory);

  std::string aka = address(site.aka);
  std::string c;
  c += "SYSOP \"Tosser Sysop\"\n";
  c += "LOGFILE " + quoted(site.logFile()) + "\nLOGLEVEL 6\n";
  c += "DUPEFILE " + quoted(site.root + "/dupes") + " 1000\nDUPEMODE IGNORE\n";
  c += "LOOPMODE IGNORE\n";
  c += "DEFAULTZONE " + std::to_string(site.aka.zone) + "\n";
  c += "INBOUND " + quoted(site.inbound()) + "\n";
  c += "OUTBOUND " + quoted(site.outbound()) + "\n";
  c += "TEMPDIR " + quoted(site.tempDir()) + "\n";
  c += "CREATEPKTDIR " + quoted(site.tempDir()) + "\n";
  c += "PACKETDIR " + quoted(site.outbound()) + "\n";
  c += "STATSFILE " + quoted(site.root + "/crashmail.stats") + "\n";
  c += "MAXPKTSIZE 100000\nMAXBUNDLESIZE 100000\n";
  c += "IMPORTSEENBY\n";
  c += "PACKER \"ZIP\" \"/usr/bin/zip -j %a %f\" \"/usr/bin/unzip -j %a\" \"PK\"\n";
  c += "AKA " + aka + "\nDOMAIN \"FidoNet\"\n";
  c += "NODE " + address(site.node) + " " + quoted(site.packer) + " " + quoted(site.password) + "\n";
  c += "NETMAIL \"NETMAIL\" " + aka + " MSG " + quoted(site.netmail()) + "\n";
  c += "AREA \"BAD\" " + aka + " MSG " + quoted(site.bad()) + "\n";
  if (site.jam) c += "JAM_LINK\n";
  for (const CrashmailArea& a : site.areas) {
    if (site.jam) {
      // With jam, each area is a JAM base at its directory plus "/base", the path jamHeaders
      // reads.
      c += "AREA " + quoted(a.tag) + " " + aka + " JAM " + quoted(a.directory + "/base") + "\n";
    } else {
      c += "AREA " + quoted(a.tag) + " " + aka + " MSG " + quoted(a.directory) + "\n";
    }
    // Every area is exported to the site's node.
    c += "EXPORT " + address(site.node) + "\n";
  }
  if (site.highWater) c += "MSG_HIGHWATER\n";
  writeFile(site.config(), c);
}

RunResult runCrashmail(const CrashmailSite& site, const std::vector<std::string>& args) {
  // SETTINGS and the configuration path go before the caller's arguments.
  std::vector<std::string> all = {"SETTINGS", site.config()};
  all.insert(all.end(), args.begin(), args.end());
  return runProgram(crashmailProgram(), all, site.root);
}

RunResult crashmailTossFile(const CrashmailSite& site, const std::string& packet) {
  return runCrashmail(site, {"TOSSFILE", packet, "NOSECURITY"});
}

RunResult crashmailScan(const CrashmailSite& site) { return runCrashmail(site, {"SCAN"}); }

std::string crashmailLog(const CrashmailSite& site) { return readFile(site.logFile()); }

std::vector<JamHeader> jamHeaders(const std::string& areaDirectory) {
  // A 1024-byte base header, then per message 76 fixed bytes ("JAM\0",
  // revision, reserved word, then 32-bit fields) and its subfields.
  std::string b = readFile(areaDirectory + "/base.jhr");
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
  };
  std::vector<JamHeader> out;
  // Records start after the 1024-byte base header; the walk stops at the first one that lacks the
  // signature or 76 bytes.
  for (size_t at = 1024; at + 76 <= b.size() && b.compare(at, 4, std::string("JAM\0", 4)) == 0;) {
    // The 32-bit word at 48 is the message number, and the one at 24 is the number replied to.
    JamHeader h{u32(at + 48), u32(at + 24), {}, {}};
    // The word at 8 is the subfield length; the end is held to the file size.
    const size_t end = std::min(b.size(), at + 76 + u32(at + 8));
    // Subfields: a 16-bit kind, 16 bits more, a 32-bit length, the data.
    for (size_t f = at + 76; f + 8 <= end;) {
      const uint32_t kind = uint32_t(uint8_t(b[f])) | uint32_t(uint8_t(b[f + 1])) << 8;
      // The length is held to what remains before the end, so the substrings stay inside the
      // record.
      const size_t length = std::min<size_t>(u32(f + 4), end - f - 8);
      // Kinds 4 and 5 are kept as MSGID and REPLY; other kinds are stepped over.
      if (kind == 4) h.msgid = b.substr(f + 8, length);
      if (kind == 5) h.reply = b.substr(f + 8, length);
      f += 8 + length;
    }
    out.push_back(h);
    // The next record follows the full stated subfield length; running past the file ends the
    // loop.
    at += 76 + u32(at + 8);
  }
  return out;
}

}  // namespace carrack::testing
