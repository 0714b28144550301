// The run of a program of the packet pass (MOORING, BALLAST) around its
// pass: the converter's start and switches, the list a stopped run left,
// the host's dupe base, the pass into the program's own writer, and the
// end, where the packets and bundles read go once the output holding them
// is in place. What the output is, and every line about it, stays the
// program's own.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/commit/consumejournal.h"
#include "gate/dupebase.h"
#include "gate/packetpass.h"

namespace carrack {

// What a program of the packet pass is called and shows at its start.
struct PacketPassProgram {
  std::string_view name;         // "MOORING": the usage, the log's lines, the run's journal
  std::string_view title;        // the banner and the screen's title
  std::string_view description;  // the screen's second line
  std::vector<std::string> about;  // --help: what the program does
  std::string_view ledger;       // --help: the file it keeps beside the area file
  std::string swapName;          // "MOORING.$W$"
  TaglineUse taglineUse = TaglineUse::Mooring;
};

struct PacketPassRun {
  // Starts the converter (the usage text and --help those of the packet
  // pass) and reads the switches into `options`: -1 when the run goes on,
  // else the exit code to end with.
  int start(std::vector<std::string>& args, const PacketPassProgram& program);

  // Carries out the list a stopped run left (`finishedLine` logged when
  // there was one) and removes the temporaries of stopped runs in `dirs`.
  void finishStopped(const std::string& finishedLine, std::initializer_list<std::string> dirs);

  // Loads the host's dupe base for the pass: the messages it remembers are
  // skipped. One that cannot be read ends the run.
  void loadDupes();

  // Runs the pass. False when a /NS run found no packet; a packet or bundle
  // set aside makes the run end with 1.
  bool read(PacketPass& pass);

  // Notes the dupe base's new keys in the run's intent, written with the
  // output; a journal that cannot be written ends the run.
  void rememberDupes();

  // The output is in place: the packets and bundles read are deleted.
  void consumeInputs();

  // Closes the log; the exit code, 1 when something failed.
  int end();

  // Hears of a packet or bundle that could not be deleted: its line, and
  // the run ends with 1.
  ConsumeJournal::Failure failure();

  PacketPassOptions options;
  std::string owedName;  // the run's journal, <BBS_ID>.<program>
  ConsumeJournal owed;
  DupeBase dupes;
  std::string dupesName;
  bool failed = false;
};

}  // namespace carrack
