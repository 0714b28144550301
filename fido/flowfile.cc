#include "fido/flowfile.h"

#include <unistd.h>

#include "core/dosfile.h"
#include "core/host/hostpath.h"
#include "core/runframe.h"
#include "core/text.h"

namespace carrack {

std::string flowFileName(std::string_view outboundDir, uint16_t destNet, uint16_t destNode) {
  return std::string(outboundDir) + hexText(destNet) + hexText(destNode) + ".CLO";
}

std::string flowLine(std::string_view bundle) {
  std::string path = resolveExisting(bundle).value_or(hostPath(bundle));
  if (path.empty() || path[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) {
      std::string dir = cwd;
      if (dir.back() != '/') dir += '/';
      if (path.rfind("./", 0) == 0) path.erase(0, 2);
      path = dir + path;
    }
  }
  return "#" + path;
}

bool appendFlowFile(std::string_view flowFile, std::string_view bundle) {
  int handle = dosOpen(flowFile, kDosWrite);
  if (handle >= 0) {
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
  bool ok = dosWrite(handle, line.data(), uint16_t(line.size())) == int(line.size());
  dosClose(handle);
  return ok;
}

}  // namespace carrack
