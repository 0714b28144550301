// Arbitrary bytes as a configuration text, in either form (TOML, or the
// earlier "name = value" sections): a text that is read at all must come
// back from its own exact export, which is TOML, as the same files.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/config/configtext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace carrack;
  HomeFiles files;
  std::vector<ConfigTextError> errors;
  if (!parseConfigText(std::string_view(reinterpret_cast<const char*>(data), size), files, errors)) {
    if (errors.empty() || errors.size() > kMaxConfigTextErrors) abort();
    return 0;
  }
  HomeFiles back;
  ConfigTextForm form = ConfigTextForm::earlier;
  if (!parseConfigText(configText(files, true), back, errors, &form) || form != ConfigTextForm::toml) abort();
  if (back.config != files.config || back.hostFileExists != files.hostFileExists || back.hostFile != files.hostFile ||
      back.areaFiles.size() != files.areaFiles.size()) {
    abort();
  }
  for (size_t i = 0; i < files.areaFiles.size(); ++i) {
    const AreaFileBytes& a = files.areaFiles[i];
    const AreaFileBytes& b = back.areaFiles[i];
    if (a.bbsId != b.bbsId || a.exists != b.exists || a.bytes != b.bytes) abort();
  }
  return 0;
}
