// A second real FidoNet tosser, iftoss from Debian's ifgate (FidoNet to
// news), set up in a directory of its own: its configuration, an area to
// newsgroup table, and a news-posting command that keeps every batch it is
// given, so tests read the articles iftoss made of each message.
//
// The package is not installed (it wants a mail transport agent and a news
// server); tools/packages.sh unpacks its files under CARRACK_PEERS
// (default /opt/carrack-peers)/ifgate.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "testing/fidofixtures.h"
#include "testing/tempdir.h"

namespace carrack::testing {

struct IftossArea {
  std::string tag;
  std::string newsgroup;
};

struct IftossSite {
  std::string root;          // absolute; holds the configuration, the log and what was posted
  FidoAddress aka{1, 2, 4};  // the tosser's own address
  std::string domain = "gate.example.org";
  std::vector<IftossArea> areas;

  std::string config() const { return root + "/config"; }
  std::string areasFile() const { return root + "/Areas"; }
  std::string logFile() const { return root + "/iflog"; }
  std::string errorFile() const { return root + "/iferr"; }
  std::string newsDir() const { return root + "/news"; }  // one file per batch handed to rnews
  std::string mailDir() const { return root + "/mail"; }  // one file per mail handed to sendmail
};

// The unpacked iftoss; empty when it is nowhere to be found.
std::string iftossProgram();
// Empty when iftoss is there and starts; otherwise why not, for a skip.
std::string iftossMissing();

// A site under `root` with one area per tag, gated to "fido." + the
// lower-case tag.
IftossSite iftossSite(const std::string& root, const std::vector<std::string>& areaTags);

// Creates the site's directories and writes its configuration, area table
// and the two posting scripts.
void writeIftossConfig(const IftossSite& site);

// Tosses one packet (iftoss reads it on standard input).
RunResult runIftoss(const IftossSite& site, const std::string& packetPath);

struct NewsArticle {
  std::map<std::string, std::string> headers;  // by name as written; the first of a repeated name
  std::string body;
  std::string header(const std::string& name) const;  // empty when absent
};

// Every article posted so far, in the order posted (batches split at their
// "#! rnews <length>" lines).
std::vector<NewsArticle> iftossArticles(const IftossSite& site);

// The log and the error log, for verdicts and failure messages.
std::string iftossLog(const IftossSite& site);

}  // namespace carrack::testing
