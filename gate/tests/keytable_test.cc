/*
 * Drives KeyTable and an unordered_map with the same random steps: half inserts, a quarter sets
 * and a quarter erases. Each insert or erase must report what the map reports. The fixed seed 7
 * makes a failing step repeatable.
 */
#include "gate/keytable.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

namespace carrack {
namespace {

// Random adds, changes and removals against a map of nodes, over key sets
// that crowd the table (clusters that wrap past its end, removals inside
// them) and with key 0, checked after every step.
TEST(KeyTable, AgreesWithAMapThroughAddsAndRemovals) {
  struct Keys {
    const char* what;
    uint64_t (*make)(std::mt19937_64&);
  };
  const Keys sets[] = {
      {"small numbers and 0", [](std::mt19937_64& r) -> uint64_t { return uint64_t(r() % 400); }},
      {"conference and number", [](std::mt19937_64& r) -> uint64_t { return uint64_t(r() % 3) << 32 | (r() % 300); }},
      {"hashes", [](std::mt19937_64& r) -> uint64_t { return r() % 2 ? r() : uint64_t(r() % 500) * 0x9E3779B97F4A7C15ULL; }},
  };
  for (const Keys& set : sets) {
    SCOPED_TRACE(set.what);
    std::mt19937_64 random(7);
    KeyTable table;
    std::unordered_map<uint64_t, uint32_t> model;
    for (uint32_t step = 0; step < 40000; ++step) {
      const uint64_t key = set.make(random);
      switch (random() % 4) {
        case 0:
        case 1:
          // An insert on a present key leaves its value, as emplace does, so the sweep below also
          // catches an insert that overwrites.
          ASSERT_EQ(table.insert(key, step), model.emplace(key, step).second) << "step " << step;
          break;
        case 2:
          table.set(key, step);
          model[key] = step;
          break;
        default:
          ASSERT_EQ(table.erase(key), model.erase(key) == 1) << "step " << step;
      }
      ASSERT_EQ(table.size(), model.size()) << "step " << step;
      // A full sweep of every key runs every 97th step, or every step while the map is small, to
      // keep 40000 steps affordable.
      if (step % 97 == 0 || model.size() < 40) {
        for (const auto& [k, v] : model) {
          const uint32_t* found = table.find(k);
          ASSERT_TRUE(found) << "key " << k << " lost at step " << step;
          ASSERT_EQ(*found, v);
        }
      }
      const uint64_t other = set.make(random);
      // A second random key probes misses as well as hits.
      ASSERT_EQ(table.find(other) != nullptr, model.count(other) == 1) << "step " << step;
    }
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    // clear must leave no former key findable.
    for (const auto& [k, v] : model) EXPECT_FALSE(table.find(k));
  }
}

}  // namespace
}  // namespace carrack
