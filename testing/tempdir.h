// Test fixtures on real files: a fresh temporary directory, file contents in
// and out, and the real executables run inside it.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace carrack::testing {

// A new empty directory under $TMPDIR (or /tmp), removed with its contents
// when the object goes. With `enter`, the process works inside it until then.
class TempDir {
 public:
  explicit TempDir(bool enter = true);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::string previous_;
};

void writeFile(const std::string& path, const std::string& bytes);
void appendFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);  // empty when missing
bool pathExists(const std::string& path);
void makeDirs(const std::string& path);
std::vector<std::string> listDir(const std::string& path);  // sorted names

struct RunResult {
  int exitCode = -1;   // exit status, or 128 + signal
  std::string output;  // standard output and standard error together
  std::string errors;  // standard error, when kept apart
};

// Runs an executable of the suite (by lower-case name, from the build's bin
// directory) or any program by path, with the arguments as given, inside
// `cwd`, with extra environment settings. Standard input is /dev/null.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd, const std::map<std::string, std::string>& env = {});

// How a run is made harder: a file-size limit (a full disk without root),
// a kill after a delay, a signal ignored by the caller.
struct RunOptions {
  std::map<std::string, std::string> env;
  uint64_t fileSizeLimit = 0;  // RLIMIT_FSIZE in bytes; 0: none
  int64_t killAfterMicros = -1;  // SIGKILL after this long; -1: never
  bool ignoreHangup = false;     // started as nohup would start it
  bool separateErrors = false;   // standard error into RunResult::errors
};
RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                     const RunOptions& options);

// A run in the background: started, then waited for.
struct StartedProgram {
  int pid = -1;
  std::string outputPath;
  std::string errorPath;
};
StartedProgram startProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::string& cwd, const RunOptions& options = {});
RunResult finishProgram(StartedProgram& started);
// runProgram with standard output and standard error kept apart.
struct SplitRunResult {
  int exitCode = -1;
  std::string output;  // standard output
  std::string errors;  // standard error
};
SplitRunResult runProgramSplit(const std::string& program, const std::vector<std::string>& args,
                               const std::string& cwd, const std::map<std::string, std::string>& env = {});

// build/bin/<name>
std::string suiteBinary(const std::string& name);

// build/tests/<name>: a test-only helper program (carrack_testchild, ...).
std::string helperBinary(const std::string& name);

// The lines of a CR LF text, without their line ends.
std::vector<std::string> crlfLines(const std::string& text);

// Little-endian helpers for building fixtures.
std::string le16(uint16_t v);
std::string le32(uint32_t v);
// A length-prefixed text of `width` + 1 bytes, zero-filled behind the text.
std::string pascalText(const std::string& text, size_t width);

}  // namespace carrack::testing
