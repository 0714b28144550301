// core/config: the room of configuration: the store, the home's files, their text form and check.
#include "core/config/config.h"

#include "core/frame/commandline.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/frame/console.h"
#include "core/files/dosfile.h"
#include "core/files/filehelpers.h"
#include "core/commit/outputfile.h"
#include "core/files/recordfile.h"
#include "core/host/hostpath.h"
#include "core/frame/runframe.h"

namespace carrack {

// Slots run from 1 to 4, each 144 bytes from kCompressorsAt, so slot 3 begins at kCompressorsAt +
// 288; any other slot gives a default-constructed entry.
CompressorEntry ConfigRecord::compressor(int slot) const {
  CompressorEntry e;
  if (slot < 1 || slot > 4) return e;
  std::copy_n(bytes.begin() + kCompressorsAt + 144 * (slot - 1), 144, e.bytes.begin());
  return e;
}

// A slot outside 1 to 4 leaves the record unchanged.
void ConfigRecord::setCompressor(int slot, const CompressorEntry& e) {
  if (slot < 1 || slot > 4) return;
  std::copy_n(e.bytes.begin(), 144, bytes.begin() + kCompressorsAt + 144 * (slot - 1));
}

// Pairs run from 1 to 10, each 132 bytes from kTaglinesAt, so pair 10 begins at kTaglinesAt +
// 1188; any other number gives a default-constructed pair.
TaglinePair ConfigRecord::tagline(int pair) const {
  TaglinePair t;
  if (pair < 1 || pair > 10) return t;
  std::copy_n(bytes.begin() + kTaglinesAt + 132 * (pair - 1), 132, t.bytes.begin());
  return t;
}

void ConfigRecord::setTagline(int pair, const TaglinePair& t) {
  if (pair < 1 || pair > 10) return;
  std::copy_n(t.bytes.begin(), 132, bytes.begin() + kTaglinesAt + 132 * (pair - 1));
}

HostRecord HostRecord::fresh() {
  HostRecord h;
  h.setCompressor(1);
  h.setConversionMethod(1);
  return h;
}

// Both pointers start at 1 rather than 0.
AreaRecord AreaRecord::fresh(uint16_t defaultAttributes) {
  AreaRecord a;
  a.setLastExported(1);
  a.setLastImported(1);
  a.setAreaAttributes(defaultAttributes);
  return a;
}

// One record per process, shared by every caller: loadConfig and loadOrCreateConfig fill it,
// saveConfig writes it out.
ConfigRecord& config() {
  static ConfigRecord c;
  return c;
}

HostRecord& host() {
  static HostRecord h;
  return h;
}

// A read shorter than the whole record counts as failure, and so does a failed open, since got is
// then -1; either way the run ends with 1.
void loadConfig() {
  if (!fileExists(kConfigFileName)) {
    statusLine(std::string(kConfigFileName) + " not found!  Run RIGGING to create it.");
    statusLine("! HOME - Looked in " + homeDirectory() + " (--home DIR or CARRACK_HOME names another)");
    endRun(1);
  }
  int h = dosOpen(kConfigFileName, kDosRead);
  int got = h < 0 ? -1 : dosRead(h, config().data(), uint16_t(ConfigRecord::kSize));
  if (got < int(ConfigRecord::kSize)) {
    statusLine(std::string(kConfigFileName) + " Read Error!");
    dosClose(h);
    endRun(1);
  }
  dosClose(h);
}

// The first record matching both the id and the method is taken; the end of the file or a read
// failure stops the scan, and no match ends the run with 1.
void findHost(std::string_view bbsId, uint8_t method) {
  RecordFile f;
  rfOpen(f, kHostFileName, 300, uint16_t(HostRecord::kSize));
  HostRecord r;
  bool found = false;
  while (true) {
    rfRead(f, r.data());
    if (rfStatus()) break;
    if (r.bbsId() == bbsId && r.conversionMethod() == method) {
      found = true;
      break;
    }
  }
  rfClose(f);
  if (!found) {
    statusLine("! " + std::string(bbsId) + " NOT found in CARRACK.BBS!  Run Rigging to add BBS");
    statusLine("! HOME - Looked in " + homeDirectory() + kHostFileName);
    endRun(1);
  }
  host() = r;
}

// Trailing slashes are stripped but a lone "/" is kept, so a home of "/srv/home/" gives
// "/srv/home/REP/".
ConfigRecord defaultConfig(std::string_view programDir, std::string_view homeDir) {
  ConfigRecord c;
  c.setU16(0, 112);
  c.setUserName("SYSOP");
  std::string home(homeDir);
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  c.setRepDir(home + "/REP/");
  c.setQwkDir(home + "/QWK/");
  c.setWorkDir(home + "/WORK/");
  std::string dir(programDir);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // capstan beside the setup program; by name alone (found in PATH) when
  // that path would not fit the 50 characters of a command.
  auto capstan = [&](const std::string& options) {
    // A program directory of "/usr/local/bin" with "a -f 7zip" gives 32 characters, which fit, so
    // the full path is kept.
    std::string full = dir + "/capstan " + options;
    return full.size() <= 50 ? full : "capstan " + options;
  };
  struct {
    const char* name;
    uint8_t id;
    std::string pack, unpack;
  } slots[4] = {
      // Each slot is named for what it runs; capstan unpacks every kind.
      {"capstan ZIP", 80, capstan("a"), capstan("x")},
      {"capstan 7-Zip", 55, capstan("a -f 7zip"), capstan("x")},
      {"ARJ: arj packs, capstan unpacks", 96, "arj a -e", capstan("x")},
      {"capstan tar.gz", 31, capstan("a -f tgz"), capstan("x")},
  };
  // Entries 0 to 3 of the table go into compressor slots 1 to 4.
  for (int i = 0; i < 4; ++i) {
    CompressorEntry e;
    e.setName(slots[i].name);
    e.setIdByte(slots[i].id);
    e.setCompressCommand(slots[i].pack);
    e.setDecompressCommand(slots[i].unpack);
    c.setCompressor(i + 1, e);
  }
  return c;
}

// An existing file is only read. A new one is written under a temporary and committed only if the
// name is still free; the current directory, or "." when it cannot be had, is the home its
// defaults point into.
void loadOrCreateConfig(std::string_view programDir) {
  if (fileExists(kConfigFileName)) {
    int h = dosOpen(kConfigFileName, kDosReadWrite);
    int got = h < 0 ? -1 : dosRead(h, config().data(), uint16_t(ConfigRecord::kSize));
    dosClose(h);
    if (got < int(ConfigRecord::kSize)) {
      consoleErrorLine(std::string(kConfigFileName) + " Read Error!");
      endRun(1);
    }
    return;
  }
  char cwd[4096];
  std::string home = getcwd(cwd, sizeof cwd) ? cwd : ".";
  ConfigRecord fresh = defaultConfig(programDir, home);
  OutputFile out;
  if (out.create(kConfigFileName) && out.write(fresh.data(), ConfigRecord::kSize) && out.commitNew(kConfigFileName)) {
    config() = fresh;
    return;
  }
  // Another setup run made it meanwhile: that one counts.
  if (errno == EEXIST && fileExists(kConfigFileName)) return loadOrCreateConfig(programDir);
  // Reached when writing failed or the name was taken and then vanished.
  consoleErrorLine(std::string("Can't create ") + kConfigFileName + "!");
  // A home without its configuration is a failure, not a normal end.
  endRun(1);
}

// True when the file was loaded; false when the defaults are only in memory, with nothing written
// to disk.
bool loadOrDefaultConfig(std::string_view programDir) {
  if (fileExists(kConfigFileName)) {
    loadOrCreateConfig(programDir);
    return true;
  }
  char cwd[4096];
  std::string home = getcwd(cwd, sizeof cwd) ? cwd : ".";
  config() = defaultConfig(programDir, home);
  return false;
}

// False as soon as any step fails: creating, writing the whole record or committing over the old
// file.
bool saveConfig() {
  OutputFile out;
  return out.create(kConfigFileName) && out.write(config().data(), ConfigRecord::kSize) && out.commitReplacing();
}

std::string taglineFor(TaglineUse use, const ConfigRecord& cfg, const HostRecord& hostRecord,
                       uint8_t taglineNumber) {
  // GalleonOut, Lanyard and Mooring count as outgoing, and these plus Ballast as network. Ballast
  // with number 3 gives pair 3's incoming line; with 0 it gives the host's network tagline.
  bool outgoing = use == TaglineUse::GalleonOut || use == TaglineUse::Lanyard || use == TaglineUse::Mooring;
  bool network = use == TaglineUse::Ballast || outgoing;
  if (taglineNumber >= 1 && taglineNumber <= 10) {
    TaglinePair p = cfg.tagline(taglineNumber);
    return outgoing ? p.outgoing() : p.incoming();
  }
  return network ? hostRecord.networkTagline() : hostRecord.hostTagline();
}

CompressorEntry hostCompressor(const ConfigRecord& cfg, const HostRecord& hostRecord) {
  return cfg.compressor(hostRecord.compressor());
}

// Only whole records are checked: 2.5 records' worth of bytes examines 2 of them.
bool holdsPacketPasswords(std::string_view hostFileBytes) {
  for (size_t at = 0; at + HostRecord::kSize <= hostFileBytes.size(); at += HostRecord::kSize) {
    HostRecord h;
    std::copy_n(hostFileBytes.data() + at, HostRecord::kSize, reinterpret_cast<char*>(h.data()));
    if (!h.packetPassword().empty()) return true;
  }
  return false;
}

// The name is upper-cased by ASCII only. Any file but the host file, or one holding no packet
// password, is left untouched and counts as private.
bool keepPasswordsPrivate(std::string_view fileName, std::string_view hostFileBytes) {
  std::string upper(fileName);
  for (char& c : upper) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
  if (upper != kHostFileName || !holdsPacketPasswords(hostFileBytes)) return true;
  auto path = resolveExisting(fileName);
  struct stat st;
  if (!path || stat(path->c_str(), &st) != 0) return false;
  // Clears only the others' bits, keeping owner, group and special bits: 0644 becomes 0640. False
  // when the path or its status cannot be had.
  return (st.st_mode & S_IRWXO) == 0 || chmod(path->c_str(), st.st_mode & 07770) == 0;
}

}  // namespace carrack
