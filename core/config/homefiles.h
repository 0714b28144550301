// core/config: the room of configuration: the store, the home's files, their text form and check.
// The configuration of a home as its record files hold it, byte for byte:
// CARRACK.CFG, CARRACK.BBS and the area file of every host ID. Read from
// the current directory, and put back all together or not at all.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace carrack {

struct AreaFileBytes {
  std::string bbsId;
  bool exists = false;
  std::string bytes;  // the whole file, a partial last record included
};

struct HomeFiles {
  std::string config;  // CARRACK.CFG, at least one whole record
  bool hostFileExists = false;
  std::string hostFile;  // CARRACK.BBS
  // One entry per host ID, in the order the IDs first appear among the
  // hosts; an ID that cannot name a file (empty, or holding a path
  // separator) has none.
  std::vector<AreaFileBytes> areaFiles;

  const AreaFileBytes* areaFile(std::string_view bbsId) const;
};

// The name of a host's area file: BBS_ID + ".PNT".
std::string areaFileName(std::string_view bbsId);

// True when the host ID can name files of its own in the home.
bool idNamesFile(std::string_view bbsId);

// The host IDs of CARRACK.BBS bytes, in record order, duplicates included.
std::vector<std::string> hostIds(std::string_view hostFile);

// Reads the files of the current directory. False with `error` set: the
// loader's "CARRACK.CFG not found!  Run RIGGING to create it." or
// "CARRACK.CFG Read Error!", or a file that cannot be read.
bool readHomeFiles(HomeFiles& files, std::string& error);

// The journal of a change of the home's files. A change, and the
// completion of a stopped one, hold the home's lock (a lock on the home
// directory).
constexpr const char* kHomeJournalName = "CARRACK.CFJ";

// Writes CARRACK.CFG, CARRACK.BBS (when it exists in `files`) and every area
// file that exists in `files` into the current directory, all of them or
// none: under the home's lock, a change a stopped run left is completed or
// rolled back first; the locks of every host ID named in `files` or in the
// CARRACK.BBS being replaced are taken; each file is made whole under a
// name of the journal's own, the journal naming them all is put in force
// (one sync), and the files are renamed into place: area files, then
// CARRACK.BBS, then CARRACK.CFG. A stop at any instant leaves a journal
// that the next run completes. Files the home holds beyond these are left
// alone. False with `error` set (naming the file); nothing is changed
// unless a rename itself fails, and then `error` names the files already
// replaced.
bool commitHomeFiles(const HomeFiles& files, std::string& error);

// What became of a change of the home's files that a stopped run left.
enum class HomeRecovery { kNone, kCompleted, kRolledBack, kFailed };

// At the start of every program that reads the home: completes or rolls
// back such a change, under the home's lock, so the files read are all of
// one set. kFailed with `error` set (naming the file) when a file could not
// be put in place.
HomeRecovery recoverHomeFiles(std::string& error);

// The line a program shows for a recovery (empty for kNone and kFailed).
std::string homeRecoveryLine(HomeRecovery recovery);

}  // namespace carrack
