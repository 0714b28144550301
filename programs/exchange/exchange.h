// carrack-exchange: one host's whole exchange for cron or a systemd timer.
// Imports the host's QWK packet with DRYDOCK when one is there, always
// exports with LANYARD, and ends with one exit code.
#pragma once
#include <string>
#include <vector>

#include "core/config/config.h"

namespace carrack {

constexpr int kExchangeOk = 0;          // every step that ran succeeded (no packet is no error)
constexpr int kExchangeFailed = 1;      // the import or the export failed
constexpr int kExchangeNotStarted = 2;  // usage error, configuration or lock file unusable: nothing ran
constexpr int kExchangeBusy = 3;        // another exchange of the host holds its lock: nothing ran

// True when DRYDOCK has something to import with the switches scanned into
// the run state: with /NS the unpacked MESSAGES.DAT in the work directory,
// with /MULTI any <qwkDir><BBS_ID>.QW*, otherwise <qwkDir><BBS_ID>.QWK.
// Needs the configuration loaded.
bool importWaiting(const std::string& bbsId);

// Every record of CARRACK.BBS with this ID, in file order (one per method
// the host is served by).
std::vector<HostRecord> hostMethods(const std::string& bbsId);

// The whole program after the program name; returns the exit code.
int runExchange(const std::vector<std::string>& args);

}  // namespace carrack
