// The recipes of README.md and docs/, run as a sysop is told to run them.
// Each block is read from the document itself (the block after a line
// "<!-- recipe: NAME -->"), so a changed document changes the test. Absolute
// paths of the examples (/srv, /var/spool, /bbs) are moved into a temporary
// directory; everything else runs as written, through /bin/sh, with the
// build's programs first in PATH as an installed suite would be.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "testing/carrackhome.h"
#include "testing/crashmail.h"
#include "testing/packetinput.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;

std::string document(const std::string& name) {
  std::string text = readFile(std::string(CARRACK_SOURCE_DIR) + "/" + name);
  EXPECT_FALSE(text.empty()) << name;
  return text;
}

size_t indentOf(const std::string& line) {
  size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

bool blank(const std::string& line) { return indentOf(line) == line.size(); }

// The fenced or indented block that follows the marker of `name`, without
// its indentation.
std::string recipe(const std::string& file, const std::string& name) {
  std::string doc = document(file);
  std::vector<std::string> lines;
  for (size_t at = 0; at < doc.size();) {
    size_t end = doc.find('\n', at);
    if (end == std::string::npos) end = doc.size();
    lines.push_back(doc.substr(at, end - at));
    at = end + 1;
  }
  std::string marker = "<!-- recipe: " + name + " -->";
  size_t i = 0;
  while (i < lines.size() && lines[i].substr(indentOf(lines[i])) != marker) ++i;
  if (i == lines.size()) {
    ADD_FAILURE() << file << " has no block marked " << marker;
    return "";
  }
  ++i;
  while (i < lines.size() && blank(lines[i])) ++i;
  if (i == lines.size()) return "";
  std::string out;
  size_t indent = indentOf(lines[i]);
  if (lines[i].compare(indent, 3, "```") == 0) {
    for (++i; i < lines.size() && lines[i].compare(indentOf(lines[i]), 3, "```") != 0; ++i)
      out += lines[i].substr(std::min(indent, indentOf(lines[i]))) + "\n";
    return out;
  }
  std::string pending;  // blank lines inside the block
  for (; i < lines.size() && (blank(lines[i]) || indentOf(lines[i]) >= indent); ++i) {
    if (blank(lines[i])) {
      pending += "\n";
      continue;
    }
    out += pending + lines[i].substr(indent) + "\n";
    pending.clear();
  }
  return out;
}

// `text` with the examples' absolute paths moved under `root`.
std::string underRoot(std::string text, const std::string& root) {
  for (const std::string prefix : {"/srv/", "/var/spool/", "/bbs/"}) {
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at)) {
      char before = at == 0 ? ' ' : text[at - 1];
      if (isalnum(static_cast<unsigned char>(before)) || before == '/' || before == '.' || before == '_') {
        at += prefix.size();
        continue;
      }
      text.insert(at, root);
      at += root.size() + prefix.size();
    }
  }
  return text;
}

std::string binDir() { return std::filesystem::path(suiteBinary("drydock")).parent_path().string(); }

// Runs a block of shell commands in `cwd` as a login shell of the sysop
// would, the suite installed.
RunResult runRecipe(const std::string& commands, const std::string& root, const std::string& cwd) {
  return runProgram("/bin/sh", {"-ec", underRoot(commands, root)}, cwd,
                    {{"PATH", binDir() + ":/usr/bin:/bin"}, {"HOME", root}});
}

// A home with host HOST, one area, and the host's QWK packet waiting.
void writeExchangeHome(const std::string& home) {
  makeDirs(home);
  HomeSetup setup;
  setup.areas = {{1, "GENERAL", "general/"}};
  writeHome(home, setup);
  const QwkTestMessage m = qwkMessage(1, qwkBody({"Hello from the host"}), "ALL", "HOST USER", "From the host");
  ASSERT_TRUE(zipQwkPacket(home, "HOST.QWK", qwkMessageFile({m})));
}

bool importedFromHost(const std::string& home) {
  for (const std::string& f : listDir(home + "/general"))
    if (f != "1.msg" && readFile(home + "/general/" + f).find("Hello from the host") != std::string::npos)
      return true;
  return false;
}

// ---- docs/localmail.md ----------------------------------------------------------

// A message written with crashmail's own tools, tossed for real into a
// Carrack area beside the host's imported mail, and sent to the host, alone,
// by the next exchange.
TEST(Recipes, LocalMailThroughCrashmail) {
  if (!crashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
  TempDir root;
  std::string bbs = root / "srv/bbs";
  std::string home = bbs + "/carrack";
  std::string exportStep = recipe("docs/localmail.md", "localmail-export");
  // A home in use: the host's mail imported by an earlier exchange.
  ASSERT_NO_FATAL_FAILURE(writeExchangeHome(home));
  auto r = runRecipe(exportStep, root.path(), bbs);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_TRUE(importedFromHost(home));
  ASSERT_FALSE(pathExists(home + "/REP/HOST.REP"));
  std::vector<std::string> before = listDir(home + "/general");
  writeFile(bbs + "/reply.txt", "A local reply\nwith two lines\n");

  r = runRecipe(recipe("docs/localmail.md", "localmail-dirs"), root.path(), bbs);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  writeFile(bbs + "/crashmail/crashmail.prefs", underRoot(recipe("docs/localmail.md", "localmail-prefs"), root.path()));
  r = runRecipe(recipe("docs/localmail.md", "localmail-write"), root.path(), bbs);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  r = runRecipe(recipe("docs/localmail.md", "localmail-toss"), root.path(), bbs);
  std::string log = readFile(bbs + "/crashmail/crashmail.log");
  ASSERT_EQ(r.exitCode, 0) << r.output << log;
  EXPECT_EQ(listDir(bbs + "/crashmail/bad"), std::vector<std::string>{}) << log;
  EXPECT_EQ(listDir(bbs + "/crashmail/inbound"), std::vector<std::string>{}) << log;
  std::vector<std::string> stored = listDir(home + "/general");
  ASSERT_EQ(stored.size(), before.size() + 1) << log;
  std::string tossed;
  for (const std::string& name : stored)
    if (std::find(before.begin(), before.end(), name) == before.end()) tossed = name;
  EXPECT_NE(readFile(home + "/general/" + tossed).find("A local reply"), std::string::npos) << tossed;

  r = runRecipe(exportStep, root.path(), bbs);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto messages = qwkMessagesOf(repMessageFile(home));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].header.substr(46, 11), "LOCAL SYSOP");
  EXPECT_EQ(messages[0].header.substr(71, 11), "Local reply");
  EXPECT_NE(messages[0].body.find("A local reply\xE3with two lines\xE3"), std::string::npos);
  EXPECT_EQ(messages[0].body.find('\x01'), std::string::npos);  // kludges dropped

  // It goes once: the mailer sent the REP packet, the next exchange has nothing.
  std::filesystem::remove(home + "/REP/HOST.REP");
  r = runRecipe(exportStep, root.path(), bbs);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_FALSE(pathExists(home + "/REP/HOST.REP"));
}

// ---- Installing ---------------------------------------------------------------

// The install command with its prefix under a temporary directory and the
// build directory of this build; every program then runs from there.
TEST(Recipes, InstallCommand) {
  const std::vector<std::string> programs = {"ballast", "capstan", "carrack-exchange", "corsair", "drydock", "galleon",
                                             "lanyard", "mooring", "purser", "rigging", "trawler"};
  std::string build = std::filesystem::path(binDir()).parent_path().string();
  for (const auto& [file, name] : std::vector<std::pair<std::string, std::string>>{
           {"README.md", "readme-install"}, {"docs/building.md", "building-install"}}) {
    SCOPED_TRACE(file + " " + name);
    TempDir root;
    std::string command = recipe(file, name);
    size_t at = command.find("--install build ");
    ASSERT_NE(at, std::string::npos) << command;
    command.replace(at, 15, "--install " + build);
    at = command.find(" /usr/local");
    ASSERT_NE(at, std::string::npos) << command;
    command.insert(at + 1, root.path());
    auto r = runRecipe(command, root.path(), CARRACK_SOURCE_DIR);
    ASSERT_EQ(r.exitCode, 0) << command << "\n" << r.output;
    for (const std::string& program : programs) {
      r = runProgram(root / ("usr/local/bin/" + program), {"--version"}, root.path());
      EXPECT_EQ(r.exitCode, 0) << program << ": " << r.output;
    }
  }
}

// ---- The configuration as text ---------------------------------------------------

std::map<std::string, std::string> homeFiles(const std::string& home) {
  std::map<std::string, std::string> files;
  for (const std::string name : {"CARRACK.CFG", "CARRACK.BBS", "HOST.PNT"}) files[name] = readFile(home + "/" + name);
  return files;
}

// Export, import and check in a working home: a clean check, and the home's
// files as they were.
TEST(Recipes, TextFormCommands) {
  for (const auto& [file, name] : std::vector<std::pair<std::string, std::string>>{
           {"README.md", "readme-text"}, {"docs/configtext.md", "configtext-commands"}}) {
    SCOPED_TRACE(file + " " + name);
    TempDir root;
    HomeSetup setup;
    setup.areas = {{1, "GENERAL", "general/"}, {2, "LINUX", "linux/"}};
    writeHome(root.path(), setup);
    auto before = homeFiles(root.path());
    auto r = runRecipe(recipe(file, name), root.path(), root.path());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "rigging: imported home.toml (TOML)\n");  // and nothing from the check
    EXPECT_TRUE(homeFiles(root.path()) == before);
  }
}

// The home written by hand: the text as the document gives it, the commands
// run in the home beside an existing mailer spool.
TEST(Recipes, HomeWrittenByHand) {
  TempDir root;
  std::string home = root / "carrack";
  makeDirs(home);
  makeDirs(root / "var/spool/ftn/inbound");  // the mailer's
  makeDirs(root / "var/spool/ftn/outbound");
  writeFile(home + "/home.toml", underRoot(recipe("docs/configtext.md", "configtext-home"), root.path()));
  auto r = runRecipe(recipe("docs/configtext.md", "configtext-import"), root.path(), home);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, "rigging: imported home.toml (TOML)\n");
  for (const std::string name : {"CARRACK.CFG", "CARRACK.BBS", "DEMO.PNT", "HUB.PNT"})
    EXPECT_TRUE(pathExists(home + "/" + name)) << name;
}

// ---- Scheduled exchanges ------------------------------------------------------

// The suite's program of a path as installed (/usr/local/bin/carrack-exchange)
// taken from the build.
std::string fromBuild(std::string command) {
  for (const std::string prefix : {"/usr/local/bin/", "/usr/bin/"})
    for (size_t p = command.find(prefix); p != std::string::npos; p = command.find(prefix, p + 1)) {
      size_t end = command.find_first_of(" \n", p);
      std::string name = command.substr(p + prefix.size(), end == std::string::npos ? end : end - p - prefix.size());
      if (pathExists(binDir() + "/" + name)) command.replace(p, prefix.size() - 1, binDir());
    }
  return command;
}

// The command of a crontab line, run as cron runs it: /bin/sh in the user's
// home with cron's environment, the suite installed under /usr/local. A run
// that succeeds prints nothing, or cron would mail it every hour.
TEST(Recipes, CronLine) {
  for (const auto& [file, name] : std::vector<std::pair<std::string, std::string>>{
           {"README.md", "readme-cron"}, {"docs/programs.md", "programs-cron"}}) {
    SCOPED_TRACE(file + " " + name);
    std::string line = recipe(file, name);
    size_t at = 0;
    for (int field = 0; field < 5; ++field) {  // minute hour day month weekday
      at = line.find(' ', at);
      ASSERT_NE(at, std::string::npos) << line;
      at = line.find_first_not_of(' ', at);
    }
    std::string command = line.substr(at);
    while (!command.empty() && command.back() == '\n') command.pop_back();

    TempDir root;
    std::string home = root / "srv/bbs/carrack";
    ASSERT_NO_FATAL_FAILURE(writeExchangeHome(home));

    command = fromBuild(underRoot(command, root.path()));
    auto r = runProgramSplit("/usr/bin/env",
                             {"-i", "PATH=/usr/bin:/bin", "SHELL=/bin/sh", "HOME=" + root.path(), "LOGNAME=bbs",
                              "/bin/sh", "-c", command},
                             root.path());
    EXPECT_EQ(r.exitCode, 0) << command << "\n" << r.output << r.errors;
    EXPECT_TRUE(importedFromHost(home)) << r.output << r.errors;
    // cron mails whatever the job prints
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(listDir(root.path()), std::vector<std::string>{"srv"});  // nothing left where cron started it
  }
}

// The settings of a unit file: every value of each key, in order.
std::map<std::string, std::vector<std::string>> unitSettings(const std::string& path) {
  std::map<std::string, std::vector<std::string>> settings;
  std::string text = readFile(path);
  EXPECT_FALSE(text.empty()) << path;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || line[0] == '[' || eq == std::string::npos) continue;
    settings[line.substr(0, eq)].push_back(line.substr(eq + 1));
  }
  return settings;
}

// Without a running systemd: the service's command, run in its working
// directory with the environment systemd gives a service, for instance HOST
// (its sandbox is not tried: that needs systemd itself); the timer's
// calendar as systemd reads it.
TEST(Recipes, SystemdUnits) {
  // As the build configured it for installing.
  std::string build = std::filesystem::path(binDir()).parent_path().string();
  auto service = unitSettings(build + "/contrib/carrack-exchange@.service");
  ASSERT_EQ(service["ExecStart"].size(), 1u);
  ASSERT_EQ(service["WorkingDirectory"].size(), 1u);
  TempDir root;
  std::string home = underRoot(service["WorkingDirectory"][0], root.path());
  ASSERT_EQ(home.rfind(root.path(), 0), 0u) << "the home is not under /srv: " << home;
  ASSERT_NO_FATAL_FAILURE(writeExchangeHome(home));
  std::string command = service["ExecStart"][0];
  while (!command.empty() && std::string("-@:+!").find(command[0]) != std::string::npos) command.erase(0, 1);
  for (size_t p = command.find("%i"); p != std::string::npos; p = command.find("%i")) command.replace(p, 2, "HOST");
  // The program from the build, wherever the build would install it.
  size_t space = command.find(' ');
  std::string program = command.substr(0, space);
  ASSERT_EQ(program[0], '/') << command;
  std::string name = std::filesystem::path(program).filename().string();
  ASSERT_TRUE(pathExists(binDir() + "/" + name)) << command;
  command = binDir() + "/" + name + underRoot(command.substr(program.size()), root.path());
  auto r = runProgram("/usr/bin/env",
                      {"-i", "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", "/bin/sh", "-c",
                       "exec " + command},
                      home);
  EXPECT_EQ(r.exitCode, 0) << command << "\n" << r.output;
  EXPECT_TRUE(importedFromHost(home)) << r.output;

  auto timer = unitSettings(std::string(CARRACK_SOURCE_DIR) + "/contrib/systemd/carrack-exchange@.timer");
  ASSERT_EQ(timer["OnCalendar"].size(), 1u);
  if (pathExists("/usr/bin/systemd-analyze")) {
    r = runProgram("/usr/bin/systemd-analyze", {"calendar", timer["OnCalendar"][0]}, root.path());
    EXPECT_EQ(r.exitCode, 0) << r.output;
  }
}

// ---- Reading the log ----------------------------------------------------------

// In the C locale, as cron or a bare container runs them.
TEST(Recipes, ReadingTheLog) {
  TempDir root;
  HomeSetup setup;
  setup.areas = {{1, "GENERAL", "general/"}};
  writeHome(root.path(), setup);
  for (int run = 0; run < 2; ++run) ASSERT_EQ(runProgram("lanyard", {"HOST"}, root.path()).exitCode, 0);
  std::string raw = readFile(root / "CARRACK.LOG");
  ASSERT_NE(raw.find('\xFE'), std::string::npos);  // the step marker in code page 437

  auto r = runProgramSplit("/bin/sh", {"-ec", recipe("docs/linux.md", "linux-log")}, root.path(),
                           {{"LC_ALL", "C"}, {"PATH", "/usr/bin:/bin"}});
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  std::string all = r.output;
  EXPECT_EQ(all.find('\r'), std::string::npos);
  EXPECT_NE(all.find("\xE2\x96\xA0"), std::string::npos) << all;  // the marker as UTF-8

  r = runProgramSplit("/bin/sh", {"-ec", recipe("docs/linux.md", "linux-lastrun")}, root.path(),
                      {{"LC_ALL", "C"}, {"PATH", "/usr/bin:/bin"}});
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  std::string last = r.output;
  ASSERT_GE(all.size(), last.size());
  EXPECT_EQ(all.substr(all.size() - last.size()), last);  // the end of the log
  EXPECT_EQ(last.rfind(" \n", 0), 0u) << last;               // from the line that starts a run
  EXPECT_EQ(last.find("\n \n"), std::string::npos) << last;  // and no other run
  EXPECT_LT(last.size(), all.size());
}

// ---- capstan's examples -------------------------------------------------------

std::vector<std::string> upperNames(const std::string& dir) {
  std::vector<std::string> names = listDir(dir);
  for (std::string& n : names)
    for (char& c : n) c = char(toupper(static_cast<unsigned char>(c)));
  std::sort(names.begin(), names.end());
  return names;
}

std::string zipMember(const std::string& archive, const std::string& member) {
  return runProgram("/usr/bin/unzip", {"-p", archive, member}, "/").output;
}

// Each example on archives made by Info-ZIP, checked by Info-ZIP where it
// reads the format.
TEST(Recipes, CapstanExamples) {
  TempDir root;
  std::string bbs = root / "bbs";
  for (const std::string dir : {"qwk", "work", "out", "rep", "unpack"}) makeDirs(bbs + "/" + dir);
  makeDirs(root / "elsewhere");
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"messages.dat", "MESSAGES"}, {"1.ndx", "INDEX1"}, {"2.ndx", "INDEX2"}, {"control.dat", "CONTROL"}})
    writeFile(bbs + "/unpack/" + name, bytes);
  auto z = runProgram("/usr/bin/zip", {"-q", "-j", bbs + "/qwk/HOST.QWK", "messages.dat", "1.ndx", "2.ndx",
                                       "control.dat"},
                      bbs + "/unpack");
  ASSERT_EQ(z.exitCode, 0) << z.output;

  // The message file and the indexes, not CONTROL.DAT.
  auto r = runRecipe(recipe("docs/capstan.md", "capstan-qwk"), root.path(), root / "elsewhere");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(upperNames(bbs + "/work"), (std::vector<std::string>{"1.NDX", "2.NDX", "MESSAGES.DAT"}));

  // A whole REP packet into REP/, from a home.
  std::string home = root / "home";
  makeDirs(home + "/REP");
  writeFile(home + "/HOST.MSG", "REPLIES");
  ASSERT_EQ(runProgram("/usr/bin/zip", {"-q", "-m", "REP/HOST.REP", "HOST.MSG"}, home).exitCode, 0);
  r = runRecipe(recipe("docs/capstan.md", "capstan-dos"), root.path(), home);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(readFile(home + "/REP/HOST.MSG"), "REPLIES");

  // The work directory packed; a reply file replacing the older one in a REP packet.
  writeFile(bbs + "/rep/HOST.MSG", "OLD REPLIES");
  writeFile(bbs + "/rep/OTHER.TXT", "KEPT");
  ASSERT_EQ(runProgram("/usr/bin/zip", {"-q", "-m", "HOST.REP", "HOST.MSG", "OTHER.TXT"}, bbs + "/rep").exitCode, 0);
  writeFile(bbs + "/rep/HOST.MSG", "NEW REPLIES");
  r = runRecipe(recipe("docs/capstan.md", "capstan-pack"), root.path(), root / "elsewhere");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  for (const auto& [member, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"1.ndx", "INDEX1"}, {"2.ndx", "INDEX2"}, {"messages.dat", "MESSAGES"}}) {
    auto list = runProgram("/usr/bin/unzip", {"-Z1", bbs + "/out/HOST.QWK"}, "/");
    ASSERT_EQ(list.exitCode, 0) << list.output;
    std::string upper = member;
    for (char& c : upper) c = char(toupper(static_cast<unsigned char>(c)));
    std::string listed = list.output;
    for (char& c : listed) c = char(toupper(static_cast<unsigned char>(c)));
    size_t at = listed.find(upper + "\n");
    ASSERT_NE(at, std::string::npos) << list.output;
    EXPECT_EQ(zipMember(bbs + "/out/HOST.QWK", list.output.substr(at, upper.size())), bytes);
  }
  EXPECT_EQ(zipMember(bbs + "/rep/HOST.REP", "HOST.MSG"), "NEW REPLIES");
  EXPECT_EQ(zipMember(bbs + "/rep/HOST.REP", "OTHER.TXT"), "KEPT");

  // 7-Zip from the packets of the current directory.
  std::string pkts = root / "pkts";
  makeDirs(pkts);
  writeFile(pkts + "/0001.PKT", "FIRST PACKET");
  writeFile(pkts + "/0002.PKT", "SECOND PACKET");
  r = runRecipe(recipe("docs/capstan.md", "capstan-7zip"), root.path(), pkts);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(readFile(pkts + "/MAIL.7Z").substr(0, 6), std::string("7z\xBC\xAF\x27\x1C", 6));
  makeDirs(root / "back");
  r = runProgram("capstan", {"x", pkts + "/MAIL.7Z", root / "back/"}, root.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(readFile(root / "back/0001.PKT"), "FIRST PACKET");
  EXPECT_EQ(readFile(root / "back/0002.PKT"), "SECOND PACKET");
}

}  // namespace
}  // namespace carrack
