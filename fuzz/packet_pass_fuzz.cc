// A packet from outside through the packet pass of MOORING and BALLAST:
// found in the inbound directory, every message looked up, converted and
// handed over, the packet listed for deletion and deleted once the list is
// in force. Nothing may stop the run, every body is whole blocks within
// the buffer, and the packet is consumed.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/frame/console.h"
#include "core/commit/consumejournal.h"
#include "core/files/dosfile.h"
#include "core/frame/runframe.h"
#include "gate/packetpass.h"

namespace {

using namespace carrack;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

class CheckingSink : public PacketSink {
 public:
  explicit CheckingSink(ConsumeJournal& journal) : journal_(journal) {}
  void openOutput() override { check(journal_.begin("HOST.JRN")); }
  void writeMessage(const PassMessage& m) override {
    check(m.body.size() % 128 == 0 && !m.body.empty() && m.body.size() <= 65536);
    check(m.conference->conference != kSkipConference);
    check(m.conferenceText.size() <= 7);
    check(m.when.date.size() <= 8 && m.when.time.size() <= 5);
    QwkMessageHeader header = commonHeader(m);
    check(header.toName().size() == 25 && header.subject().size() == 25);
    ++messages;
  }
  size_t messages = 0;

 private:
  ConsumeJournal& journal_;
};

void writeArea(FILE* f, uint16_t conference, const char* name) {
  AreaRecord area = AreaRecord::fresh(0);
  area.setAreaName(name);
  area.setConfNumber(conference);
  fwrite(area.data(), 1, AreaRecord::kSize, f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* base = getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/packet-pass-fuzz-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data()) || chdir(buf.data()) != 0) abort();
  mkdir("WORK", 0700);
  mkdir("INBOUND", 0700);
  setReportPauseMs(0);
  setConsoleSink([](std::string_view) {});
  setStatusBarSink([](std::string_view) {});
  config().setWorkDir("WORK/");
  config().setInboundPktDir("INBOUND/");
  host() = HostRecord::fresh();
  host().setBbsId("HOST");
  host().setNetworkTagline("Fuzz BBS");
  host().setLostMsgsConf(7);
  host().setNetmailConf(65535);
  if (FILE* f = fopen("HOST.PNT", "wb")) {
    writeArea(f, 3, "FIDO.ONE");
    writeArea(f, 65535, "SKIPPED");
    fclose(f);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (FILE* f = fopen("INBOUND/fuzz.pkt", "wb")) {
    fwrite(data, 1, size, f);
    fclose(f);
  }
  PacketPassOptions options;
  options.outputPath = "WORK/HOST.MSG";
  options.dropSeenBy = size % 2 == 1;
  ConsumeJournal journal;
  if (!journal.begin("HOST.MOO")) abort();
  CheckingSink sink(journal);
  PacketPass pass(options, sink, journal);
  try {
    check(pass.run());
  } catch (const RunStop&) {
    __builtin_trap();  // the packet exists: nothing may stop the run
  }
  if (access("INBOUND/fuzz.pkt", F_OK) != 0) {
    // A packet cut short is set aside whole before anything of it is
    // converted, never deleted.
    check(access("INBOUND/fuzz.bad", F_OK) == 0);
    unlink("INBOUND/fuzz.bad");
    return 0;
  }
  check(pass.packetsRead() == 1);
  check(journal.commitWithoutOutput() && journal.apply({}));
  check(access("INBOUND/fuzz.pkt", F_OK) != 0);
  return 0;
}
