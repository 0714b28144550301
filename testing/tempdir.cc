/*
 * Gives tests real files and real processes. TempDir makes a private directory, optionally entered
 * and later left, and small helpers read, write and list files. startProgram and finishProgram run
 * an executable inside a directory, with its standard output and error captured in files there,
 * which finishProgram reads back and deletes. runProgram chains the two. With a kill delay it
 * polls, sends SIGKILL and reaps whatever the run left in its process group before returning.
 * Capture files live in the run's own directory and are unlinked afterwards, so a caller can still
 * list that directory and see only what the program itself made.
 */
#include "testing/tempdir.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace carrack::testing {

TempDir::TempDir(bool enter) {
  const char* base = getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp; mkdtemp needs the six trailing X's in a writable,
  // NUL-ended buffer, which the vector provides.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/carrack-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
  if (enter) {
    char cwd[4096];
    // If getcwd fails, previous_ stays empty and the destructor then leaves the working directory
    // as it is.
    if (getcwd(cwd, sizeof cwd)) previous_ = cwd;
    if (chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
  }
}

TempDir::~TempDir() {
  // The process leaves the directory before it is removed, so it does not keep working inside a
  // deleted path.
  if (!previous_.empty() && chdir(previous_.c_str()) != 0) {
    // nothing sensible to do in a destructor
  }
  std::error_code ec;
  // Owner rights are added first so remove_all can enter and empty directories a test made
  // read-only; errors go into ec and are ignored, since a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::string& path, const std::string& bytes) {
  // Truncates an existing file; a failure to open or write shows as a failed stream and throws,
  // whereas appendFile ignores it.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

void appendFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::app);
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool pathExists(const std::string& path) {
  struct stat st;
  // lstat, not stat: a symbolic link counts as present even when its target is missing.
  return lstat(path.c_str(), &st) == 0;
}

void makeDirs(const std::string& path) { std::filesystem::create_directories(path); }

std::vector<std::string> listDir(const std::string& path) {
  std::vector<std::string> out;
  // A missing or unreadable directory yields an empty list rather than an error.
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") out.push_back(n);
    }
    closedir(d);
  }
  // Sorted so tests can compare listings with EXPECT_EQ whatever order readdir returns.
  std::sort(out.begin(), out.end());
  return out;
}

std::string suiteBinary(const std::string& name) { return std::string(CARRACK_BIN_DIR) + "/" + name; }

std::string helperBinary(const std::string& name) { return std::string(CARRACK_HELPER_DIR) + "/" + name; }

StartedProgram startProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::string& cwd, const RunOptions& options) {
  static int counter = 0;
  // A bare name such as "lanyard" is taken from the suite's bin directory; anything containing '/'
  // is used as given, for example a script path.
  std::string exe = program.find('/') == std::string::npos ? suiteBinary(program) : program;
  StartedProgram started;
  // The pid and a per-process counter keep capture files of successive runs apart, e.g.
  // ".run-output-4242-3" and its ".err" companion.
  std::string stem = cwd + "/.run-output-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  started.outputPath = stem;
  // O_CLOEXEC keeps these descriptors from reaching the exec'd program under their own numbers;
  // the copies dup2 makes on 1 and 2 do not carry the flag, so only those survive exec.
  int out = open(started.outputPath.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
  // Without separateErrors both streams share one descriptor, so their lines interleave in the
  // order written.
  int err = out;
  if (options.separateErrors) {
    started.errorPath = stem + ".err";
    err = open(started.errorPath.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
  }
  pid_t pid = fork();
  if (pid == 0) {
    // 126 and 127 mark a failed chdir or exec, reported through exitCode like any exit status.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Applied in the child only, on top of the inherited environment; the test process keeps its
    // own.
    for (auto& [k, v] : options.env) setenv(k.c_str(), v.c_str(), 1);
    if (options.fileSizeLimit > 0) {
      // Soft and hard limit alike, so the program cannot raise it back; writing past it sends
      // SIGXFSZ, or fails with EFBIG where that signal is ignored.
      struct rlimit limit {options.fileSizeLimit, options.fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.ignoreHangup) signal(SIGHUP, SIG_IGN);
    // A run to be killed leads a group of its own, so the archivers it
    // started are known after it is gone.
    if (options.killAfterMicros >= 0) setpgid(0, 0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(exe.c_str(), argv.data());
    _exit(127);
  }
  // The parent closes its copies; the child now holds the capture files open.
  close(out);
  if (err != out) close(err);
  started.pid = pid;
  return started;
}

RunResult finishProgram(StartedProgram& started) {
  RunResult r;
  int status = 0;
  // The wait is retried when a signal interrupts it.
  while (waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A signal is reported as 128 plus its number, as a shell does: SIGKILL (9) gives 137.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.output = readFile(started.outputPath);
  // Capture files are removed so the run's directory shows only what the program made.
  unlink(started.outputPath.c_str());
  if (!started.errorPath.empty()) {
    r.errors = readFile(started.errorPath);
    unlink(started.errorPath.c_str());
  }
  // pid -1 marks the run as already waited for.
  started.pid = -1;
  return r;
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                     const RunOptions& options) {
  // What a killed run leaves running (an archiver between its start and
  // the moment it sees its parent gone) comes to this process, to be waited
  // for: the next run starts once the killed one is wholly gone, as after a
  // reboot or a stopped service, whatever the machine's speed.
  if (options.killAfterMicros >= 0) prctl(PR_SET_CHILD_SUBREAPER, 1);
  StartedProgram started = startProgram(program, args, cwd, options);
  if (options.killAfterMicros >= 0) {
    // Killed when the time is up, unless it ended before.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(options.killAfterMicros);
    int status = 0;
    // Polls every 200 microseconds; e.g. killAfterMicros 5000 allows at most about 25 checks
    // before the kill.
    while (std::chrono::steady_clock::now() < deadline) {
      // With WNOHANG, waitpid returns 0 while the child still runs and its pid only once it has
      // ended and been reaped.
      if (waitpid(started.pid, &status, WNOHANG) == started.pid) {
        RunResult r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.output = readFile(started.outputPath);
        unlink(started.outputPath.c_str());
        return r;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Only the leader is killed; members of its group that outlive it are waited for below.
    kill(started.pid, SIGKILL);
    // The child's pid is also its group id, because it called setpgid(0, 0) before exec.
    const pid_t group = started.pid;
    RunResult r = finishProgram(started);
    int orphan = 0;
    // waitpid on -group reaps each remaining member of that group until none is left (ECHILD),
    // retrying after EINTR; the subreaper setting made orphaned members children of this process.
    while (waitpid(-group, &orphan, 0) > 0 || errno == EINTR) {
    }
    return r;
  }
  return finishProgram(started);
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd, const std::map<std::string, std::string>& env) {
  RunOptions options;
  options.env = env;
  return runProgram(program, args, cwd, options);
}

SplitRunResult runProgramSplit(const std::string& program, const std::vector<std::string>& args,
                               const std::string& cwd, const std::map<std::string, std::string>& env) {
  RunOptions options;
  options.env = env;
  options.separateErrors = true;
  // Standard error goes to its own file, which finishProgram reads into errors.
  StartedProgram started = startProgram(program, args, cwd, options);
  RunResult r = finishProgram(started);
  return {r.exitCode, r.output, r.errors};
}

std::vector<std::string> crlfLines(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    // Only CR LF ends a line; a lone LF stays inside it. "a\r\nb" gives {"a", "b"}, a trailing
    // "\r\n" adds no empty last line, and "" gives no lines.
    size_t j = text.find("\r\n", i);
    if (j == std::string::npos) {
      out.push_back(text.substr(i));
      break;
    }
    out.push_back(text.substr(i, j - i));
    i = j + 2;
  }
  return out;
}

// Low byte first: le16(0x1234) gives the bytes 0x34 0x12.
std::string le16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string le32(uint32_t v) {
  return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}

std::string pascalText(const std::string& text, size_t width) {
  // width + 1 zero bytes with the length byte first: pascalText("ABC", 5) gives 0x03 'A' 'B' 'C' 0
  // 0; longer text is cut to width characters.
  std::string s(width + 1, '\0');
  size_t n = std::min(text.size(), width);
  s[0] = char(n);
  s.replace(1, n, text.substr(0, n));
  return s;
}

}  // namespace carrack::testing
