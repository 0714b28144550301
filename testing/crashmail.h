// A real FidoNet tosser (Debian's crashmail) set up in a directory of its
// own, for tests and benchmarks that exchange packets and *.MSG areas with
// it: its configuration file, its directories, and runs of it.
#pragma once
#include <string>
#include <vector>

#include "testing/fidofixtures.h"
#include "testing/tempdir.h"

namespace carrack::testing {

// An echomail area the tosser keeps as a *.MSG directory.
struct CrashmailArea {
  std::string tag;
  std::string directory;  // absolute, without a final '/'
};

struct CrashmailSite {
  std::string root;            // absolute; holds the configuration and the directories
  FidoAddress aka{1, 2, 4};    // the tosser's own address
  FidoAddress node{1, 2, 3};   // the system it exchanges echomail with
  std::string packer;          // empty: packets for the node are left unpacked
  std::string password;        // the node's packet password; empty: none
  bool highWater = true;       // 1.msg of every area keeps the highest exported number
  // The areas as JAM message bases (directory + "/base"), reply-linked by
  // MSGID and REPLY after each toss; otherwise *.MSG directories.
  bool jam = false;
  std::vector<CrashmailArea> areas;

  std::string config() const { return root + "/crashmail.prefs"; }
  std::string logFile() const { return root + "/crashmail.log"; }
  std::string inbound() const { return root + "/inbound"; }
  std::string outbound() const { return root + "/outbound"; }
  std::string tempDir() const { return root + "/temp"; }
  std::string netmail() const { return root + "/netmail"; }
  std::string bad() const { return root + "/bad"; }
};

// The tosser's program.
std::string crashmailProgram();
// True when crashmail is installed.
bool crashmailInstalled();

// A site under `root` with one *.MSG area per tag (root + "/" + lower-case
// tag), all exported to the node.
CrashmailSite crashmailSite(const std::string& root, const std::vector<std::string>& areaTags);

// Creates the site's directories and writes its configuration file.
void writeCrashmailConfig(const CrashmailSite& site);

// Runs crashmail with the site's configuration and the arguments given
// (TOSS, SCAN, TOSSFILE <file>, ...), in the site's root.
RunResult runCrashmail(const CrashmailSite& site, const std::vector<std::string>& args);

// Tosses one packet without the security checks a packet from a stranger
// would get.
RunResult crashmailTossFile(const CrashmailSite& site, const std::string& packet);

// Scans the areas for messages written locally and packs them for the node.
RunResult crashmailScan(const CrashmailSite& site);

// The message headers of a JAM base (the directory's "base.jhr"): per
// message its number, the number it replies to (0: none) and its MSGID
// and REPLY.
struct JamHeader {
  uint32_t number = 0;
  uint32_t replyTo = 0;
  std::string msgid, reply;  // the MSGID and REPLY subfields
};
std::vector<JamHeader> jamHeaders(const std::string& areaDirectory);

// The tosser's log, for failure messages.
std::string crashmailLog(const CrashmailSite& site);

}  // namespace carrack::testing
