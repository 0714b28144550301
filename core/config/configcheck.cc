// core/config: the room of configuration: the store, the home's files, their text form and check.
#include "core/config/configcheck.h"

#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>

#include "core/config/config.h"
#include "core/text/cp437.h"
#include "core/host/hostpath.h"
#include "core/host/ownership.h"
#include "core/host/programsearch.h"
#include "core/commit/hostlock.h"
#include "core/frame/commandline.h"

namespace carrack {
namespace {

// Paths and names go into the lines as the screen would show them.
std::string shown(std::string_view cp437) {
  std::string s = "\"";
  s += cp437ToUtf8(cp437);
  s += '"';
  return s;
}

std::string listed(const std::vector<std::string>& items) {
  std::string s;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) s += i + 1 == items.size() ? " and " : ", ";
    s += items[i];
  }
  return s;
}

std::string directoryPart(std::string_view dosPath) {
  std::string bare(dosPath);
  while (bare.size() > 1 && (bare.back() == '/' || bare.back() == '\\')) bare.pop_back();
  // An empty setting puts the files into the home itself.
  return bare.empty() ? "." : bare;
}

// Why the converters cannot use the directory; nothing when they can.
std::optional<std::string> directoryFault(std::string_view dosPath) {
  auto path = resolveExisting(directoryPart(dosPath));
  struct stat st;
  if (!path || stat(path->c_str(), &st) != 0) return "directory " + shown(dosPath) + " does not exist";
  if (!S_ISDIR(st.st_mode)) return shown(dosPath) + " is not a directory";
  if (access(path->c_str(), W_OK | X_OK) != 0) return "directory " + shown(dosPath) + " is not writable";
  return std::nullopt;
}

// One spelling for one directory: the real path when it exists.
std::string directoryKey(std::string_view dosPath) {
  auto path = resolveExisting(directoryPart(dosPath));
  char real[PATH_MAX];
  if (path && realpath(path->c_str(), real)) return real;
  std::string p = hostPath(directoryPart(dosPath));
  for (char& c : p) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
  return p;
}

bool isExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program of a compressor command as the child runner starts it: a
// name with a separator is a path; any other is looked for beside the
// running program, then in `searchPath`.
std::optional<std::string> programPath(const std::string& program, std::string_view searchPath) {
  if (program.find_first_of("/\\") != std::string::npos) {
    auto path = resolveExisting(program);
    if (path && isExecutableFile(*path)) return path;
    return std::nullopt;
  }
  return findProgram(program, searchPath);
}

std::string firstWord(std::string_view command) {
  size_t start = command.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  size_t end = command.find(' ', start);
  return std::string(command.substr(start, end == std::string_view::npos ? end : end - start));
}

// True when the text ends with an address in parentheses: "(1:2/3)",
// "(2:250/30.1)", with a domain after '@'.
bool taglineHasAddress(std::string_view text) {
  while (!text.empty() && uint8_t(text.back()) <= 32) text.remove_suffix(1);
  if (text.empty() || text.back() != ')') return false;
  size_t open = text.rfind('(');
  if (open == std::string_view::npos) return false;
  std::string_view inner = text.substr(open + 1, text.size() - open - 2);
  inner = inner.substr(0, inner.find('@'));
  size_t colon = inner.find(':'), slash = inner.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || colon == 0 || slash < colon + 2 ||
      slash + 1 >= inner.size()) {
    return false;
  }
  return std::all_of(inner.begin(), inner.end(), [](char c) { return (c >= '0' && c <= '9') || c == ':' || c == '/' || c == '.'; });
}

std::string userName() {
  struct passwd* pw = getpwuid(geteuid());
  return pw ? pw->pw_name : "uid " + std::to_string(geteuid());
}

// What a run writes in the home must be writable by whoever checks: the
// home itself (new files, replacements by rename), the log and the files
// the converters keep per host (written in place), and readable: the lock
// files (locked through a read-only descriptor) and the configuration.
void homeAccessFaults(const std::vector<HostRecord>& hosts, std::vector<std::string>& faults) {
  const std::string user = userName();
  if (access(".", W_OK | X_OK) != 0) {
    faults.push_back("home directory " + shown(homeDirectory()) + " is not writable by " + user + " (" +
                     ownerText(".") + ")");
  }
  auto check = [&](const std::string& dosName, int mode) {
    auto path = resolveExisting(dosName);
    if (!path || access(path->c_str(), mode) == 0) return;
    faults.push_back(cp437ToUtf8(dosName) + " is not " + (mode == W_OK ? "writable" : "readable") + " by " +
                     user + " (" + ownerText(*path) + ")");
  };
  check(kConfigFileName, R_OK);
  check(kHostFileName, R_OK);
  check("CARRACK.LOG", W_OK);
  check(std::string(kWorkLockName), R_OK);
  std::vector<std::string> done;
  for (const HostRecord& h : hosts) {
    const std::string id = h.bbsId();
    if (id.empty() || std::find(done.begin(), done.end(), id) != done.end()) continue;
    done.push_back(id);
    check(areaFileName(id), R_OK);
    check(hostLockName(id), R_OK);
    check(id + ".XLK", R_OK);
    for (const char* program : {"DRYDOCK", "LANYARD", "CORSAIR", "TRAWLER", "GALLEON", "MOORING", "BALLAST"}) {
      check(hostFileName(id, program), W_OK);
    }
  }
}

struct AreaPlace {
  std::string label;  // "HOST.PNT area 3"
  std::string bbsId;
  std::string path;
};

}  // namespace

std::vector<std::string> checkConfiguration(const HomeFiles& files) {
  std::vector<std::string> faults;
  ConfigRecord cfg;
  std::copy_n(files.config.data(), ConfigRecord::kSize, reinterpret_cast<char*>(cfg.data()));

  std::vector<HostRecord> hosts;
  for (size_t at = 0; at + HostRecord::kSize <= files.hostFile.size(); at += HostRecord::kSize) {
    HostRecord h;
    std::copy_n(files.hostFile.data() + at, HostRecord::kSize, reinterpret_cast<char*>(h.data()));
    hosts.push_back(h);
  }
  if (!files.hostFileExists) {
    faults.push_back(std::string(kHostFileName) + " not found: no host can run");
  } else if (size_t part = files.hostFile.size() % HostRecord::kSize) {
    faults.push_back(std::string(kHostFileName) + ": partial record at the end (" + std::to_string(part) +
                     " bytes after record " + std::to_string(hosts.size()) + ")");
  }

  bool packets = std::any_of(hosts.begin(), hosts.end(),
                             [](const HostRecord& h) { return !h.bbsId().empty() && h.conversionMethod() == 3; });
  struct {
    const char* name;
    std::string value;
    bool needed;
  } dirs[] = {{"repDir", cfg.repDir(), true},
              {"qwkDir", cfg.qwkDir(), true},
              {"workDir", cfg.workDir(), true},
              {"inboundPktDir", cfg.inboundPktDir(), packets},
              {"outboundPktDir", cfg.outboundPktDir(), packets}};
  for (const auto& d : dirs) {
    if (!d.needed) continue;
    if (auto fault = directoryFault(d.value)) faults.push_back(std::string(kConfigFileName) + " " + d.name + ": " + *fault);
  }

  // Compressor slots by the hosts that use them, each slot reported once.
  std::map<int, std::vector<std::string>> users;
  for (const HostRecord& h : hosts) {
    // A blank record (no ID) is never run.
    if (h.bbsId().empty()) continue;
    int slot = h.compressor();
    if (slot < 1 || slot > 4) {
      faults.push_back("host " + shown(h.bbsId()) + ": compressor " + std::to_string(slot) +
                       " is none of the slots 1 to 4");
      continue;
    }
    auto& ids = users[slot];
    if (std::find(ids.begin(), ids.end(), h.bbsId()) == ids.end()) ids.push_back(h.bbsId());
  }
  for (const auto& [slot, ids] : users) {
    CompressorEntry e = cfg.compressor(slot);
    std::vector<std::string> shownIds;
    for (const std::string& id : ids) shownIds.push_back(cp437ToUtf8(id));
    std::string usedBy = " (used by " + listed(shownIds) + ")";
    for (auto [name, command] : {std::pair{"compressCommand", e.compressCommand()},
                                 std::pair{"decompressCommand", e.decompressCommand()}}) {
      std::string prefix = "compressor " + std::to_string(slot) + " " + name + ": ";
      std::string program = firstWord(command);
      if (program.empty()) {
        faults.push_back(prefix + "no command" + usedBy);
      } else {
        const char* env = getenv("PATH");
        auto here = programPath(program, env ? env : "/bin:/usr/bin");
        auto underCron = programPath(program, kCronPath);
        if (!here) {
          faults.push_back(prefix + "program " + shown(program) + " not found" + usedBy);
        } else if (!underCron) {
          faults.push_back(prefix + "program " + shown(program) + " is " + *here +
                           " here but not found with cron's PATH " + std::string(kCronPath) + usedBy);
        } else if (*underCron != *here) {
          faults.push_back(prefix + "program " + shown(program) + " is " + *here + " here but " + *underCron +
                           " with cron's PATH " + std::string(kCronPath) + usedBy);
        }
      }
    }
  }

  // Origin lines end in an address: the tagline's own, else the gateway's
  // (the configured one, else the host's). With neither there is none to
  // give, and tossers set such messages aside.
  for (const HostRecord& h : hosts) {
    if (h.bbsId().empty() || h.conversionMethod() == 2) continue;
    if (cfg.gatewayZone() != 0 || h.hostZone() != 0) continue;
    std::vector<std::string> texts = {h.hostTagline()};
    for (int pair = 1; pair <= 10; ++pair) texts.push_back(cfg.tagline(pair).incoming());
    for (const std::string& text : texts) {
      if (text.empty() || taglineHasAddress(text)) continue;
      faults.push_back("host " + shown(h.bbsId()) + ": tagline " + shown(text) +
                       " has no address and neither the gateway nor the host has one: origin lines would name none");
    }
  }

  std::vector<AreaPlace> places;
  for (const AreaFileBytes& file : files.areaFiles) {
    std::string name = cp437ToUtf8(areaFileName(file.bbsId));
    if (!file.exists) {
      faults.push_back("host " + shown(file.bbsId) + ": area file " + name + " not found");
      continue;
    }
    size_t count = file.bytes.size() / AreaRecord::kSize;
    if (size_t part = file.bytes.size() % AreaRecord::kSize) {
      faults.push_back(name + ": partial record at the end (" + std::to_string(part) + " bytes after record " +
                       std::to_string(count) + ")");
    }
    // Area paths are directories only for stored-message hosts.
    bool messageAreas = std::any_of(hosts.begin(), hosts.end(), [&](const HostRecord& h) {
      return h.bbsId() == file.bbsId && h.conversionMethod() == 1;
    });
    std::map<uint16_t, std::vector<std::string>> conferences;
    for (size_t i = 0; i < count; ++i) {
      AreaRecord a;
      std::copy_n(file.bytes.data() + i * AreaRecord::kSize, AreaRecord::kSize, reinterpret_cast<char*>(a.data()));
      conferences[a.confNumber()].push_back(std::to_string(i + 1));
      if (!messageAreas) continue;
      std::string label = name + " area " + std::to_string(i + 1);
      if (auto fault = directoryFault(a.areaPath())) {
        faults.push_back(label + " (conference " + std::to_string(a.confNumber()) + " " + shown(a.areaName()) +
                         "): " + *fault);
      }
      places.push_back({label, file.bbsId, a.areaPath()});
    }
    for (const auto& [conf, records] : conferences) {
      if (records.size() > 1) {
        faults.push_back(name + ": conference " + std::to_string(conf) + " is used by areas " + listed(records));
      }
    }
    // A packet host's lost echomail and netmail go into the conference
    // named for them: one an area uses would mix them into that area.
    for (const HostRecord& h : hosts) {
      if (h.bbsId() != file.bbsId || h.conversionMethod() != 3) continue;
      for (auto [field, conf] : {std::pair{"lostMsgsConf", h.lostMsgsConf()}, std::pair{"netmailConf", h.netmailConf()}}) {
        auto it = conferences.find(conf);
        if (conf == 65535 || it == conferences.end()) continue;
        faults.push_back("host " + shown(h.bbsId()) + ": " + field + " " + std::to_string(conf) +
                         " is the conference of " + name + " area " + it->second.front() +
                         ": those messages would be mixed into it (65535 for none)");
      }
    }
  }

  // Two hosts' areas in one directory: each host's export marks the local
  // messages as sent, so the other host never gets them.
  std::map<std::string, std::vector<const AreaPlace*>> byDirectory;
  std::vector<std::string> order;
  for (const AreaPlace& p : places) {
    std::string key = directoryKey(p.path);
    if (!byDirectory.count(key)) order.push_back(key);
    byDirectory[key].push_back(&p);
  }
  for (const std::string& key : order) {
    const auto& sharing = byDirectory[key];
    bool twoHosts = std::any_of(sharing.begin(), sharing.end(),
                                [&](const AreaPlace* p) { return p->bbsId != sharing.front()->bbsId; });
    if (!twoHosts) continue;
    std::vector<std::string> labels;
    for (const AreaPlace* p : sharing) labels.push_back(p->label);
    faults.push_back("area path " + shown(sharing.front()->path) + " is shared by " + listed(labels));
  }
  homeAccessFaults(hosts, faults);
  return faults;
}

std::vector<std::string> checkHome() {
  HomeFiles files;
  std::string error;
  if (!readHomeFiles(files, error)) return {error};
  return checkConfiguration(files);
}

}  // namespace carrack
