// Ends with 0 when the compiler keeps a store that a copy reads; see
// DeadStoreCheck.cmake. The text comes from the command line only so that
// the compiler cannot work the result out in advance. The copy is never
// freed: with a delete after it, GCC keeps the store.
#include <cstring>
#include <string_view>

struct Record {
  unsigned char bytes[729];
};

__attribute__((noinline)) Record blankRecord() {
  Record r;
  std::memset(r.bytes, 0, sizeof r.bytes);
  return r;
}

int main(int argc, char** argv) {
  Record r = blankRecord();
  std::string_view text = argc > 5 ? argv[1] : "three";
  r.bytes[9] = static_cast<unsigned char>(text.size());  // the store that gets lost
  for (std::size_t i = 0; i < text.size(); ++i) r.bytes[10 + i] = static_cast<unsigned char>(text[i]);
  char* copy = new char[sizeof r.bytes];
  std::memcpy(copy, r.bytes, sizeof r.bytes);
  return copy[9] != static_cast<char>(text.size());
}
