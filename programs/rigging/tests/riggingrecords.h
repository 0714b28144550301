// The records of a home's files as RIGGING's tests make, write and read
// them back.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/config/config.h"

namespace carrack::testing {

// Starts from HostRecord::fresh(), so only the ID, name and conversion method are set here; every
// other field stays as fresh() leaves it.
inline HostRecord hostRecord(const std::string& id, const std::string& name, uint8_t method = 1) {
  HostRecord h = HostRecord::fresh();
  h.setBbsId(id);
  h.setBbsName(name);
  h.setConversionMethod(method);
  return h;
}

inline AreaRecord areaRecord(uint16_t conf, const std::string& name, const std::string& path = "") {
  AreaRecord a = AreaRecord::fresh(0);
  a.setConfNumber(conf);
  a.setAreaName(name);
  a.setAreaPath(path);
  return a;
}

// The file of these records, in order.
template <typename R>
std::string bytesOf(const std::vector<R>& records) {
  std::string out;
  // Each record gives exactly R::kSize bytes from data(), written back to back with no separator,
  // so record i starts at byte i * R::kSize.
  for (const R& r : records) out.append(reinterpret_cast<const char*>(r.data()), R::kSize);
  return out;
}

template <typename R>
std::vector<R> recordsOf(const std::string& bytes) {
  // Whole records only: 2.5 records' worth of bytes gives 2, and the trailing partial record is
  // dropped.
  std::vector<R> out(bytes.size() / R::kSize);
  for (size_t i = 0; i < out.size(); ++i) std::memcpy(out[i].data(), bytes.data() + i * R::kSize, R::kSize);
  return out;
}

inline std::string bytesOf(const ConfigRecord& c) {
  return std::string(reinterpret_cast<const char*>(c.data()), ConfigRecord::kSize);
}

inline ConfigRecord configOf(const std::string& bytes) {
  ConfigRecord c;
  // Copies at most kSize bytes. A longer string is cut off, and a shorter one leaves the rest of c
  // as a default ConfigRecord.
  std::copy_n(bytes.begin(), std::min(bytes.size(), size_t(ConfigRecord::kSize)), c.data());
  return c;
}

}  // namespace carrack::testing
