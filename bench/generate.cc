// Builds the benchmark's data: the same messages as a QWK packet already
// unpacked into a Carrack home (for DRYDOCK /NS), as one type-2 packet in
// the inbound directory of a real tosser, and as one file of the bare text
// bytes (for splitting into as many files). A second Carrack home gets the
// area file LANYARD needs to export the areas the tosser fills, a third the
// host of message type 2 GALLEON converts the packet for.
//
//   bench_generate MESSAGES CONFERENCES OUTDIR [SEED]
//   bench_generate MESSAGES CONFERENCES OUTDIR SEED LONGEST
//
// The second form writes what the bundling converters start from instead,
// with bodies of 1 KB to LONGEST bytes: the unpacked QWK packet in a home of
// message type 3 (CORSAIR), the same messages as the unpacked REP message
// file of another (TRAWLER), both packing with a command that only creates
// the bundle, and the same messages written locally into the *.MSG areas of
// a real tosser (its SCAN packs them into a packet).
//
// Everything is written one message at a time; nothing grows with the
// number of messages.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "qwk/qwkheader.h"
#include "qwk/qwkindex.h"
#include "testing/carrackhome.h"
#include "testing/crashmail.h"
#include "testing/fidofixtures.h"
#include "testing/tempdir.h"

namespace carrack::bench {
namespace {

using testing::AreaSetup;
using testing::FidoAddress;
using testing::HomeSetup;

constexpr const char* kHostId = "BENCH";
constexpr FidoAddress kHost{1, 2, 3};    // where the echomail comes from
constexpr FidoAddress kLocal{1, 2, 4};   // the tosser's own address
constexpr size_t kShortestBody = 1024;
constexpr size_t kLongestBody = 8192;
constexpr const char* kOrigin = "--- Bench\r * Origin: Benchmark host BBS (1:2/3)\r";

// splitmix64: small, fast and the same everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [low, high].
  size_t between(size_t low, size_t high) { return low + size_t(next() % (high - low + 1)); }

 private:
  uint64_t state_;
};

const std::vector<std::string> kWords = {
    "the",     "mail",    "packet",  "host",     "echo",    "area",   "message", "reply",  "node",
    "network", "sysop",   "modem",   "tonight",  "about",   "with",   "from",    "which",  "people",
    "board",   "caller",  "door",    "upload",   "archive", "file",   "conference", "point", "QWK",
    "FidoNet", "zone",    "net",     "bundle",   "mailer",  "tosser", "thanks",  "again",  "really",
    "think",   "should",  "would",   "problem",  "working", "fine",   "setup",   "config", "-",
    "well,",   "though.", "right?",  "anyway.",  "indeed",  "more",   "than",    "ever",   "before"};

const std::vector<std::string> kNames = {"Alice Archer",  "Bob Baker",    "Carol Carter", "Dan Dexter",
                                         "Eve Evans",     "Frank Fisher", "Grace Gordon", "Hank Hughes",
                                         "Ivy Ingram",    "Jack Jensen",  "Kim Keller",   "Lou Lambert"};

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string two(int v) { return std::string(1, char('0' + v / 10)) + char('0' + v % 10); }

// One message's FidoNet text: lines of words ended by CR, closed by a tear
// line and an origin line, exactly `length` bytes long.
std::string bodyText(Random& random, size_t length) {
  const std::string closing = kOrigin;
  const size_t fill = length - closing.size();
  std::string text;
  text.reserve(length);
  size_t line = 0;
  while (text.size() < fill) {
    const std::string& word = kWords[random.next() % kWords.size()];
    size_t room = fill - text.size();
    if (line > 0 && (line + 1 + word.size() > 72 || random.next() % 23 == 0)) {
      text += '\r';
      line = 0;
      continue;
    }
    std::string piece = line > 0 ? " " + word : word;
    if (piece.size() >= room) {
      // The last line is cut to fit and ends the text with a line end.
      text.append(room - 1, 'x');
      text += '\r';
      break;
    }
    text += piece;
    line += piece.size();
  }
  text += closing;
  return text;
}

class Output {
 public:
  explicit Output(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "wb")) {
    if (!file_) throw std::runtime_error("cannot create " + path);
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
  }
  ~Output() {
    if (file_) std::fclose(file_);
  }
  void write(const std::string& bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
      throw std::runtime_error("cannot write " + path_);
  }
  void write(const uint8_t* bytes, size_t size) {
    if (std::fwrite(bytes, 1, size, file_) != size) throw std::runtime_error("cannot write " + path_);
  }
  void close() {
    FILE* f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path_);
  }

 private:
  std::string path_;
  FILE* file_;
};

// One message into a QWK message file: the header (`number` is the message
// number of a QWK packet, the conference number of a REP file) and the body
// with QWK line ends, padded to whole blocks.
QwkMessageHeader writeQwkMessage(Output& file, const std::string& number, const std::string& text,
                                 const std::string& from, const std::string& subject, int conference,
                                 uint32_t serial) {
  const int month = int(serial % 12), day = int(serial % 28) + 1, hour = int(serial % 24),
            minute = int(serial % 60), year = 93;
  QwkHeaderFields fields;
  fields.messageNumber = number;
  fields.date = two(month + 1) + "-" + two(day) + "-" + two(year);
  fields.time = two(hour) + ":" + two(minute);
  fields.toName = "ALL";
  fields.fromName = from;
  fields.subject = subject;
  fields.conferenceNumber = uint16_t(conference);
  fields.logicalNumber = uint16_t(serial);
  std::string body = text;
  for (char& ch : body) {
    if (ch == '\r') ch = char(0xE3);
  }
  body.resize((body.size() + 127) / 128 * 128, ' ');
  QwkMessageHeader header = encodeQwkHeader(fields);
  header.setBlockCount(uint32_t(body.size() / 128 + 1));
  file.write(header.data(), QwkMessageHeader::kSize);
  file.write(body);
  return header;
}

std::string areaTag(int conference) { return "BENCH" + two(conference); }
std::string areaDirectory(int conference) { return "bench" + two(conference) + "/"; }

HomeSetup homeFor(int conferences, const std::string& areaRoot) {
  HomeSetup setup;
  setup.userName = "BENCH READER";
  setup.hostId = kHostId;
  setup.bbsName = "Benchmark host BBS";
  setup.hostZone = kHost.zone;
  setup.hostNet = kHost.net;
  setup.hostNode = kHost.node;
  setup.destZone = kLocal.zone;
  setup.destNet = kLocal.net;
  setup.destNode = kLocal.node;
  for (int c = 1; c <= conferences; ++c) {
    AreaSetup area;
    area.conference = uint16_t(c);
    area.name = "Bench conference " + std::to_string(c);
    area.path = areaRoot + areaDirectory(c);
    setup.areas.push_back(area);
  }
  return setup;
}

void generate(uint32_t messages, int conferences, const std::string& out, uint64_t seed) {
  namespace fs = std::filesystem;
  fs::create_directories(out);

  // Carrack home for DRYDOCK: empty areas, the unpacked packet in WORK/.
  const std::string drydock = out + "/drydock";
  fs::create_directories(drydock);
  testing::writeHome(drydock, homeFor(conferences, "AREAS/"));
  // Carrack home for LANYARD: its areas are filled with the tosser's output.
  const std::string lanyard = out + "/lanyard";
  fs::create_directories(lanyard);
  testing::writeHome(lanyard, homeFor(conferences, "AREAS/"));

  std::vector<std::string> tags;
  for (int c = 1; c <= conferences; ++c) tags.push_back(areaTag(c));
  testing::CrashmailSite site = testing::crashmailSite(out + "/crashmail", tags);
  testing::writeCrashmailConfig(site);

  fs::create_directories(out + "/split");
  Output bodies(out + "/split/bodies");
  Output packet(site.inbound() + "/0000beef.pkt");
  packet.write(testing::packetHeaderBytes(kHost, kLocal));
  Output qwk(drydock + "/WORK/MESSAGES.DAT");
  std::string blockOne = "Benchmark host BBS";
  blockOne.resize(128, ' ');
  qwk.write(blockOne);
  uint32_t block = 2;  // header block of the next message, counted from 1

  Random random(seed);
  uint32_t number = 0;
  for (int c = 1; c <= conferences; ++c) {
    uint32_t inConference = messages / uint32_t(conferences) + (uint32_t(c) <= messages % conferences ? 1 : 0);
    Output index(drydock + "/WORK/" + indexFileName(uint32_t(c)));
    for (uint32_t i = 0; i < inConference; ++i) {
      ++number;
      std::string text = bodyText(random, random.between(kShortestBody, kLongestBody));
      const std::string& from = kNames[random.next() % kNames.size()];
      const std::string subject = "Benchmark message " + std::to_string(number);
      int month = int(number % 12), day = int(number % 28) + 1, hour = int(number % 24),
          minute = int(number % 60), year = 93;

      bodies.write(text);

      testing::PackedMessageFixture packed;
      packed.orig = kHost;
      packed.dest = kLocal;
      packed.dateTime = two(day) + " " + kMonths[month] + " " + two(year) + "  " + two(hour) + ":" +
                        two(minute) + ":01";
      packed.fromName = from;
      packed.toName = "All";
      packed.subject = subject;
      packed.text = "AREA:" + areaTag(c) + "\r" + text + "SEEN-BY: 2/3\r\x01PATH: 2/3\r";
      packet.write(testing::packedMessageBytes(packed));

      const QwkMessageHeader header =
          writeQwkMessage(qwk, std::to_string(number), text, from, subject, c, number);
      QwkIndexRecord record;
      record.setBlockNumber(int32_t(block));
      record.setConferenceByte(uint8_t(c));
      index.write(record.data(), QwkIndexRecord::kSize);
      block += header.blockCount();
    }
    index.close();
  }
  packet.write(std::string(2, '\0'));
  packet.close();
  qwk.close();
  bodies.close();

  // Carrack home for GALLEON: a host of message type 2 whose conferences are
  // local conferences 101 on, and the same unpacked packet.
  const std::string galleon = out + "/galleon";
  fs::create_directories(galleon);
  HomeSetup bridge = homeFor(conferences, "");
  bridge.method = 2;
  for (AreaSetup& area : bridge.areas) area.path = std::to_string(100 + area.conference);
  testing::writeHome(galleon, bridge);
  fs::copy(drydock + "/WORK", galleon + "/WORK", fs::copy_options::recursive | fs::copy_options::overwrite_existing);

  // Carrack homes for MOORING and BALLAST (bench/packets.sh): a host of
  // packets whose area records carry the tags, and the tosser's packet in
  // WORK/.
  for (const char* name : {"/mooring", "/ballast"}) {
    const std::string home = out + name;
    fs::create_directories(home);
    HomeSetup packets = homeFor(conferences, "");
    packets.method = 3;
    for (AreaSetup& area : packets.areas) area.name = areaTag(area.conference);
    testing::writeHome(home, packets);
    fs::copy_file(site.inbound() + "/0000beef.pkt", home + "/WORK/0000beef.pkt");
  }
}


void generateBundles(uint32_t messages, int conferences, const std::string& out, uint64_t seed, size_t longest) {
  namespace fs = std::filesystem;
  fs::create_directories(out);
  // The compressor: makes the bundle and nothing else, so that the times
  // are the converters' own.
  const std::string packer = out + "/nopack";
  {
    Output script(packer);
    script.write(std::string("#!/bin/sh\n: > \"$2\"\n"));
    script.close();
    fs::permissions(packer, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  }
  HomeSetup bundling = homeFor(conferences, "");
  bundling.method = 3;
  bundling.capstan = packer;
  for (AreaSetup& area : bundling.areas) area.name = areaTag(area.conference);
  const std::string corsair = out + "/corsair", trawler = out + "/trawler";
  fs::create_directories(corsair);
  fs::create_directories(trawler);
  testing::writeHome(corsair, bundling);
  testing::writeHome(trawler, bundling);

  std::vector<std::string> tags;
  for (int c = 1; c <= conferences; ++c) tags.push_back(areaTag(c));
  testing::CrashmailSite site = testing::crashmailSite(out + "/scan", tags);
  testing::writeCrashmailConfig(site);

  Output qwk(corsair + "/WORK/MESSAGES.DAT");
  Output rep(trawler + "/WORK/" + std::string(kHostId) + ".MSG");
  std::string blockOne = "Benchmark host BBS";
  blockOne.resize(128, ' ');
  qwk.write(blockOne);
  std::string repOne = kHostId;
  repOne.resize(128, ' ');
  rep.write(repOne);
  uint32_t block = 2;

  Random random(seed);
  uint32_t number = 0;
  for (int c = 1; c <= conferences; ++c) {
    uint32_t inConference = messages / uint32_t(conferences) + (uint32_t(c) <= messages % conferences ? 1 : 0);
    Output index(corsair + "/WORK/" + indexFileName(uint32_t(c)));
    for (uint32_t i = 0; i < inConference; ++i) {
      ++number;
      std::string text = bodyText(random, random.between(kShortestBody, longest));
      const std::string& from = kNames[random.next() % kNames.size()];
      const std::string subject = "Benchmark message " + std::to_string(number);
      const QwkMessageHeader header = writeQwkMessage(qwk, std::to_string(number), text, from, subject, c, number);
      writeQwkMessage(rep, std::to_string(c), text, from, subject, c, number);
      QwkIndexRecord record;
      record.setBlockNumber(int32_t(block));
      record.setConferenceByte(uint8_t(c));
      index.write(record.data(), QwkIndexRecord::kSize);
      block += header.blockCount();

      // Written locally into the tosser's area, waiting for its SCAN.
      testing::StoredMessageFixture stored;
      stored.from = from;
      stored.to = "All";
      stored.subject = subject;
      stored.attribute = 0x0100;  // local
      stored.text = text;
      Output msg(site.areas[size_t(c - 1)].directory + "/" + std::to_string(i + 2) + ".msg");
      msg.write(testing::storedMessageBytes(stored));
      msg.close();
    }
    index.close();
  }
  qwk.close();
  rep.close();
}

}  // namespace
}  // namespace carrack::bench

int main(int argc, char** argv) {
  if (argc < 4 || argc > 6) {
    std::fprintf(stderr, "usage: bench_generate MESSAGES CONFERENCES OUTDIR [SEED [LONGEST]]\n");
    return 2;
  }
  long messages = std::strtol(argv[1], nullptr, 10);
  long conferences = std::strtol(argv[2], nullptr, 10);
  if (messages < 1 || conferences < 1 || conferences > 99 || messages > 1000000) {
    std::fprintf(stderr, "bench_generate: 1..1000000 messages over 1..99 conferences\n");
    return 2;
  }
  uint64_t seed = argc >= 5 ? std::strtoull(argv[4], nullptr, 10) : 1993;
  long longest = argc == 6 ? std::strtol(argv[5], nullptr, 10) : 0;
  if (argc == 6 && (longest < 2048 || longest > 65536)) {
    std::fprintf(stderr, "bench_generate: LONGEST is 2048..65536 bytes\n");
    return 2;
  }
  try {
    // The tosser's configuration names its directories by absolute path.
    std::string out = std::filesystem::absolute(argv[3]).lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    if (argc == 6) {
      carrack::bench::generateBundles(uint32_t(messages), int(conferences), out, seed, size_t(longest));
    } else {
      carrack::bench::generate(uint32_t(messages), int(conferences), out, seed);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_generate: %s\n", e.what());
    return 1;
  }
  return 0;
}
