// Times the area editor's sort of a full area file: 65,535 records in an
// order that makes every pass of a pairwise exchange sort move records
// (descending conference numbers with runs of equal ones), sorted in memory
// and written once. For comparison, the pairwise exchange sort itself is
// timed in memory on a smaller file and its time for the full file
// estimated from its n^2 / 2 comparisons.
//
//   bench_areasort [RECORDS [RUNS]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/screen/screen.h"
#include "programs/rigging/areaeditor.h"
#include "testing/tempdir.h"

using namespace carrack;
using namespace carrack::testing;

namespace {

std::string areaFile(size_t records) {
  std::string bytes;
  bytes.reserve(records * AreaRecord::kSize);
  for (size_t i = 0; i < records; ++i) {
    AreaRecord a = AreaRecord::fresh(0);
    a.setConfNumber(uint16_t((records - i) / 3));  // descending, three of each
    a.setAreaName("AREA" + std::to_string(i));
    bytes.append(reinterpret_cast<const char*>(a.data()), AreaRecord::kSize);
  }
  return bytes;
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The pairwise exchange sort on records in memory, for comparison only.
double exchangeSortSeconds(size_t records) {
  std::string bytes = areaFile(records);
  auto key = [&](size_t i) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data()) + i * AreaRecord::kSize + 87;
    return uint16_t(p[0] | p[1] << 8);
  };
  char tmp[AreaRecord::kSize];
  auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < records; ++i) {
    for (size_t j = i + 1; j < records; ++j) {
      if (key(i) > key(j)) {
        std::memcpy(tmp, &bytes[i * AreaRecord::kSize], AreaRecord::kSize);
        std::memcpy(&bytes[i * AreaRecord::kSize], &bytes[j * AreaRecord::kSize], AreaRecord::kSize);
        std::memcpy(&bytes[j * AreaRecord::kSize], tmp, AreaRecord::kSize);
      }
    }
  }
  return seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t records = argc > 1 ? size_t(std::atol(argv[1])) : 65535;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  initWindows();
  TempDir dir;
  HostRecord host = HostRecord::fresh();
  host.setBbsId("BENCH");
  const std::string bytes = areaFile(records);
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    writeFile("BENCH.PNT", bytes);
    auto start = std::chrono::steady_clock::now();
    sortAreas(host);
    times.push_back(seconds(start));
    std::string sorted = readFile("BENCH.PNT");
    if (sorted.size() != bytes.size()) {
      std::fprintf(stderr, "the sorted file has %zu bytes, not %zu\n", sorted.size(), bytes.size());
      return 1;
    }
    uint16_t previous = 0;
    for (size_t i = 0; i < records; ++i) {
      AreaRecord a;
      std::memcpy(a.data(), sorted.data() + i * AreaRecord::kSize, AreaRecord::kSize);
      if (a.confNumber() < previous) {
        std::fprintf(stderr, "record %zu is out of order\n", i);
        return 1;
      }
      previous = a.confNumber();
    }
  }
  std::sort(times.begin(), times.end());
  std::printf("records %zu, runs %d: median %.3f s, fastest %.3f s, slowest %.3f s\n", records, runs,
              times[times.size() / 2], times.front(), times.back());
  const size_t small = 8192;
  double pairwise = exchangeSortSeconds(small);
  double ratio = double(records) * double(records) / (double(small) * double(small));
  std::printf("pairwise exchange sort in memory: %zu records %.3f s, %zu records about %.1f s\n", small, pairwise,
              records, pairwise * ratio);
  return 0;
}
