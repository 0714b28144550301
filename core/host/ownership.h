// core/host: the room of the operating system: paths found whatever their case, directory search, clock.
// Who owns what the suite writes into a home. A sysop often sets a home up
// as root for a service user: a file replaced keeps the owner, group and
// mode it had, and a new file made by root belongs to the owner and group
// of its directory, so the service user's next run can write it.
#pragma once
#include <string>

namespace carrack {

// Gives the open file `fd` the owner, group and mode of the file at the
// host path `existing`; nothing when there is none. What the running user
// may not change is left as it is.
void keepOwnership(int fd, const std::string& existing);

// For a file just made at `hostPath` (or open as `fd`, when >= 0): when
// root runs, it takes the owner and group of its directory.
void giveDirectoryOwner(int fd, const std::string& hostPath);

// The same for a directory just made.
void giveParentOwner(const std::string& hostDir);

// "owned by bbs:bbs, mode 0644" for a line about a file that refused
// access; empty when it cannot be told.
std::string ownerText(const std::string& hostPath);

}  // namespace carrack
