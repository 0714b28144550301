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

// Writes CARRACK.CFG, CARRACK.BBS (when it exists in `files`) and every area
// file that exists in `files` into the current directory. Each is made
// whole aside first; then the locks of every host ID named in `files` or in
// the CARRACK.BBS being replaced are taken, and the files are renamed into
// place: area files, then CARRACK.BBS, then CARRACK.CFG. Files the home
// holds beyond these are left alone. False with `error` set; nothing is
// changed unless a rename itself fails, and then `error` names the files
// already replaced.
bool commitHomeFiles(const HomeFiles& files, std::string& error);

}  // namespace carrack
