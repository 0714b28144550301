// A home of several hosts with areas of their own, for the tests of the
// configuration as text and of its import.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "testing/carrackhome.h"
#include "testing/tempdir.h"

namespace carrack::testing {

// The configuration names `user`; each host of `ids` has the areas
// `first`..`last` (AREA<number>), both pointers at `pointer`.
inline void writeHostsHome(const std::string& home, const std::string& user, uint32_t pointer,
                           const std::vector<std::string>& ids, uint16_t first, uint16_t last) {
  HomeSetup s;
  s.userName = user;
  makeDirs(home);
  writeHome(home, s);
  std::string hosts;
  for (const std::string& id : ids) {
    HomeSetup h;
    h.hostId = id;
    h.bbsName = user + "'s host";
    HostRecord r = homeHost(h);
    hosts.append(reinterpret_cast<const char*>(r.data()), HostRecord::kSize);
    std::vector<AreaSetup> areas;
    for (uint32_t c = first; c <= last; ++c) {
      areas.push_back({uint16_t(c), "AREA" + std::to_string(c), "", pointer, pointer});
    }
    writeFile(home + "/" + id + ".PNT", areaFileBytes(areas));
  }
  writeFile(home + "/CARRACK.BBS", hosts);
}

// The two homes an import goes between: "old" and "new" under `scratch`,
// made by `make` for "OLD SYSOP" (pointers at 1) and "NEW SYSOP" (at 77),
// each file of `names` different between them; the new one's text form in
// new.txt, to import into copies of the old.
struct ImportHomes {
  std::string oldHome, newHome, text;
  std::map<std::string, std::string> oldFiles, newFiles;
};

[[nodiscard]] inline ::testing::AssertionResult makeImportHomes(const std::string& scratch,
                                                  void (*make)(const std::string&, const std::string&, uint32_t),
                                                  const std::vector<std::string>& names, ImportHomes& homes) {
  homes.oldHome = scratch + "/old";
  homes.newHome = scratch + "/new";
  make(homes.oldHome, "OLD SYSOP", 1);
  make(homes.newHome, "NEW SYSOP", 77);
  RunResult exported = runProgram(suiteBinary("rigging"), {"--export"}, homes.newHome);
  if (exported.exitCode != 0) return ::testing::AssertionFailure() << "--export: " << exported.output;
  homes.text = scratch + "/new.txt";
  writeFile(homes.text, exported.output);
  for (const std::string& n : names) {
    homes.oldFiles[n] = readFile(homes.oldHome + "/" + n);
    homes.newFiles[n] = readFile(homes.newHome + "/" + n);
    if (homes.oldFiles[n] == homes.newFiles[n]) return ::testing::AssertionFailure() << n << " alike in both homes";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace carrack::testing
