/*
 * Writes BBS_ID.CL, a fixed-column listing of the AreaRecord entries in a host's area file.
 * runPurser parses the command line, enters the home and derives the input and output names from
 * the one argument. It then writes listingHeader's four lines and one conferenceLine per record
 * through writeLine. A create or write failure after the listing starts goes to fileError, which
 * ends the run with the system's error number.
 */
#include "programs/purser/purser.h"

#include <errno.h>
#include <string.h>

#include "core/config/config.h"
#include "core/frame/console.h"
#include "core/files/dosfile.h"
#include "core/frame/commandline.h"
#include "core/files/recordfile.h"
#include "core/frame/runframe.h"
#include "core/text/text.h"

namespace carrack {
namespace {

constexpr const char* kBanner = "Carrack *.PNT Dump v1.00";
constexpr const char* kUsageLine = "Usage: PURSER BBS_ID.PNT";

// A file error after the listing started: the run-time error report.
[[noreturn]] void fileError(const std::string& name) {
  // The DOS layer's last error comes first, then errno; 5 is used when both are zero, so the run
  // never ends with 0 after a failed write.
  int err = dosLastError() ? dosLastError() : (errno ? errno : 5);
  consoleLine("");
  consoleErrorLine("Runtime error " + std::to_string(err) + ": " + strerror(err) + " (" + name + ")");
  endRun(err);
}

// Appends CR LF and writes in chunks of at most 65520 bytes, because dosWrite takes a 16-bit
// count. A 70000-byte line goes out as 65520 and then 4482 bytes. A short write ends the run.
void writeLine(int handle, const std::string& name, const std::string& line) {
  std::string bytes = line + "\r\n";
  for (size_t done = 0; done < bytes.size();) {
    uint16_t part = uint16_t(std::min<size_t>(bytes.size() - done, 65520));
    if (dosWrite(handle, bytes.data() + done, part) != part) fileError(name);
    done += part;
  }
}

std::vector<std::string> purserHelp() {
  HelpText help;
  help.program = "purser";
  help.synopsis = {"purser [OPTION]... BBS_ID[.PNT]"};
  help.about = {"Lists the conferences of a host's area file BBS_ID.PNT (\".PNT\" is added",
                "when the name has no extension) into BBS_ID.CL: name, conference number",
                "and area path, one line each. Without an argument it shows its usage."};
  help.exitCodes = {"  0    the listing is written",
                    "  1    no argument (the usage text); the area file cannot be opened",
                    "  2    a wrong command line or a home that cannot be entered",
                    "  other  the system's error number when the listing cannot be written"};
  help.files = {"  BBS_ID.PNT  the area file, read", "  BBS_ID.CL   the listing, written"};
  return helpLines(help);
}

}  // namespace

// A name longer than 30 is kept whole and shifts the later columns. The number is right-aligned:
// 65534 gets five blanks and ends in column 40.
std::string conferenceLine(const std::string& areaName, unsigned confNumber, const std::string& areaPath) {
  std::string line = areaName;
  if (line.size() < 30) line.append(30 - line.size(), ' ');
  std::string number = std::to_string(confNumber);
  line.append(10 - number.size(), ' ');
  line += number;
  line += spaces(6);
  line += areaPath;
  return line;
}

std::vector<std::string> listingHeader(const std::string& id, const std::string& date, const std::string& time) {
  return {
      "Conference listing for " + id + " - " + date + " @ " + time,
      "",
      "Conference Name" + spaces(16) + id + " Conf#" + spaces(int(22 - id.size())) + "Area",
      std::string(30, '-') + " " + std::string(14, '-') + " " + std::string(33, '-'),
  };
}

int runPurser(const std::vector<std::string>& arguments) {
  CommandLine line = parseCommandLine(arguments);
  const char* synopsis = "purser [OPTION]... BBS_ID[.PNT]";
  if (!line.error.empty()) return commandLineError("purser", line.error, synopsis);
  if (line.version || line.help) {
    for (const std::string& text : line.version ? std::vector<std::string>{kBanner} : purserHelp()) consoleLine(text);
    return 0;
  }
  const std::vector<std::string>& args = line.words;
  // An option with no word is a command-line error, while no argument at all gets the usage text
  // below, after the home is entered.
  if (args.empty() && line.anyOption) return commandLineError("purser", "missing BBS_ID", synopsis);
  setQuiet(line.quiet);
  if (!enterHome(line, "purser")) return kCommandLineErrorCode;
  if (args.empty()) {
    consoleErrorWrite(std::string("\r\n") + kBanner + "\r\n\r\n" + kUsageLine + "\r\n\r\n");
    return 1;
  }
  std::string name = args[0];
  // The dot test covers the whole argument, so a dot in a directory keeps the name as given. The
  // ID is the first eight characters of the upper-cased base name.
  if (name.find('.') == std::string::npos) name += ".PNT";
  upperCase(name);
  std::string id = baseNameOf(name).substr(0, 8);
  std::string output = stripExtension(name) + ".CL";

  RecordFile input;
  rfOpen(input, name, 100, uint16_t(AreaRecord::kSize));
  // Failing here leaves no listing behind.
  if (rfStatus()) {
    consoleErrorLine("Unable to open input file: " + name);
    return 1;
  }
  consoleWrite("\r\nCreating conference listing .");
  consoleFlush();
  int out = dosCreate(output);
  if (out < 0) {
    rfClose(input);
    // fileError does not return, so the input is closed first.
    fileError(output);
  }
  for (const std::string& line : listingHeader(id, dateText(), timeText())) writeLine(out, output, line);
  AreaRecord area;
  // One dot per record. The loop stops at the first read with a nonzero status, which also leaves
  // out a trailing partial record.
  while (true) {
    rfRead(input, area.data());
    if (rfStatus()) break;
    consoleWrite(".");
    writeLine(out, output, conferenceLine(area.areaName(), area.confNumber(), area.areaPath()));
  }
  rfClose(input);
  dosClose(out);
  consoleWrite("\r\nConference listing created as: " + output + "\r\n");
  return 0;
}

}  // namespace carrack
