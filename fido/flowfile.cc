/*
 * Names a node's flow file, forms the bundle line the mailer reads, and adds that line either by
 * appending in place or by rewriting the file aside and renaming it. listInFlowFile copies the old
 * bytes unchanged while scanning their lines to see whether the bundle is already listed.
 */
#include "fido/flowfile.h"

#include <unistd.h>

#include <errno.h>
#include <fcntl.h>
#include <string.h>

#include "core/files/dosfile.h"
#include "core/commit/outputfile.h"
#include "core/host/hostpath.h"
#include "core/frame/runframe.h"
#include "core/text/text.h"

namespace carrack {

std::string flowFileName(std::string_view outboundDir, uint16_t destNet, uint16_t destNode) {
  // Example: destNet 256, destNode 1 gives outboundDir + "01000001.CLO".
  return std::string(outboundDir) + hexText(destNet) + hexText(destNode) + ".CLO";
}

std::string flowLine(std::string_view bundle) {
  std::string path = resolveExisting(bundle).value_or(hostPath(bundle));
  // A relative path is made absolute with the working directory; when getcwd fails it stays as it
  // is.
  if (path.empty() || path[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) {
      std::string dir = cwd;
      if (dir.back() != '/') dir += '/';
      // A leading "./" is dropped so the joined path has no "/./" in it.
      if (path.rfind("./", 0) == 0) path.erase(0, 2);
      path = dir + path;
    }
  }
  return "#" + path;
}

bool appendFlowFile(std::string_view flowFile, std::string_view bundle) {
  int handle = dosOpen(flowFile, kDosWrite);
  if (handle >= 0) {
    // Seeking to the end keeps the old lines; if the seek fails the handle is closed and the
    // failure is reported below.
    if (dosSeek(handle, 0, kDosFromEnd) < 0) {
      dosClose(handle);
      handle = -1;
    }
  } else {
    handle = dosCreate(flowFile);
  }
  if (handle < 0) {
    statusLine("! Unable to create outbound control file: " + std::string(flowFile));
    return false;
  }
  std::string line = flowLine(bundle) + "\r\n";
  // A short write counts as a failure.
  bool ok = dosWrite(handle, line.data(), uint16_t(line.size())) == int(line.size());
  dosClose(handle);
  return ok;
}

namespace {

// True when a line of a flow file names `path`: the path alone or after one
// of the prefixes mailers give a line.
bool namesPath(std::string_view line, std::string_view path) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  // At most one prefix character is removed before the comparison.
  if (!line.empty() && std::string_view("#^~-!@").find(line.front()) != std::string_view::npos) {
    line.remove_prefix(1);
  }
  return line == path;
}

}  // namespace

FlowListing listInFlowFile(std::string_view flowFile, std::string_view bundle) {
  const std::string name(flowFile);
  const std::string line = flowLine(bundle);
  // The path without its "#", compared against each line once its prefix is removed.
  const std::string_view path = std::string_view(line).substr(1);
  auto failed = [&] {
    statusLine("! Unable to create outbound control file: " + name + " - " + strerror(errno));
    return FlowListing::kFailed;
  };
  OutputFile out;
  if (!out.create(flowFile)) return failed();
  // The old lines are copied through a fixed buffer; only the line in hand
  // is kept for the comparison.
  if (auto existing = resolveExisting(flowFile)) {
    int fd = open(existing->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failed();
    char buffer[16384];
    std::string current;
    bool listed = false, tooLong = false, ok = true;
    for (;;) {
      // An interrupted read is retried rather than taken as the end of the file.
      ssize_t got = read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) ok = false;
      if (got <= 0) break;
      if (!out.write(buffer, size_t(got))) {
        ok = false;
        break;
      }
      for (ssize_t i = 0; i < got; ++i) {
        if (buffer[i] == '\n') {
          listed = listed || (!tooLong && namesPath(current, path));
          current.clear();
          tooLong = false;
        } else if (current.size() < path.size() + 3) {
          current.push_back(buffer[i]);
        } else {
          tooLong = true;  // longer than any line naming the bundle
        }
      }
    }
    // errno is kept across close so failed() reports the error of the read or write.
    int err = errno;
    close(fd);
    errno = err;
    if (!ok) return failed();
    // A last line without a line end is checked too.
    listed = listed || (!tooLong && namesPath(current, path));
    if (listed) return FlowListing::kAlreadyListed;
    // A last line without its line end gets one, so the new line stays apart.
    if ((!current.empty() || tooLong) && !out.write("\r\n")) return failed();
  }
  // Nothing replaces the old flow file until commitReplacing, so a failure leaves it as it was.
  if (!out.write(line + "\r\n") || !out.commitReplacing()) return failed();
  return FlowListing::kAdded;
}

}  // namespace carrack
