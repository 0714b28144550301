/*
 * Sets up and drives iftoss in a directory tree of its own and reads back what it posted.
 * iftossSite names the areas. writeIftossConfig must run before runIftoss, because it creates the
 * directories, the two keeper scripts and the configuration. iftossArticles then splits the
 * batches the rnews keeper saved into headers and bodies.
 */
#include "testing/iftoss.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace carrack::testing {
namespace {

std::string address(FidoAddress a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
}

std::string unpackedRoot() {
  const char* peers = getenv("CARRACK_PEERS");
  // An unset or empty CARRACK_PEERS falls back to the default root.
  return std::string(peers && *peers ? peers : "/opt/carrack-peers") + "/ifgate";
}

// A posting command: each call's standard input into the next numbered
// file of `dir` (iftoss runs them one after another).
void writeKeeper(const std::string& path, const std::string& dir) {
  // The script counts the files already in `dir` and writes to that zero-padded count, so with two
  // batches kept the third goes to 000002.
  writeFile(path,
            "#!/bin/sh\n"
            "n=$(ls '" + dir + "' | wc -l)\n"
            "cat > '" + dir + "'/$(printf %06d \"$n\")\n");
  chmod(path.c_str(), 0755);
}

}  // namespace

std::string iftossProgram() {
  for (const std::string& p : {unpackedRoot() + "/usr/lib/ifmail/iftoss", std::string("/usr/lib/ifmail/iftoss")})
    if (access(p.c_str(), X_OK) == 0) return p;
  return "";
}

std::string iftossMissing() {
  const std::string program = iftossProgram();
  if (program.empty())
    return "iftoss is not there: tools/packages.sh unpacks Debian's ifgate into " + unpackedRoot();
  // Starting with -h must exit 0, so a program that is present but cannot load its libraries fails
  // here.
  RunResult r = runProgram(program, {"-h"}, "/");
  if (r.exitCode != 0) return program + " does not start (libgdbm-compat4 missing?): " + r.output;
  return "";
}

IftossSite iftossSite(const std::string& root, const std::vector<std::string>& areaTags) {
  IftossSite site;
  site.root = root;
  for (const std::string& tag : areaTags) {
    std::string group = "fido.";
    for (char c : tag) group += char(tolower(static_cast<unsigned char>(c)));
    site.areas.push_back({tag, group});
  }
  return site;
}

void writeIftossConfig(const IftossSite& site) {
  makeDirs(site.newsDir());
  makeDirs(site.mailDir());
  writeKeeper(site.root + "/rnews", site.newsDir());
  writeKeeper(site.root + "/sendmail", site.mailDir());

  // Every file it keeps is in the site, so runs side by side never meet.
  const std::string r = site.root;
  std::string c;
  c += "address " + address(site.aka) + "\n";
  c += "myfqdn " + site.domain + "\n";
  c += "outbound " + r + "/outbound\n";
  c += "logfile " + site.logFile() + "\n";
  c += "errfile " + site.errorFile() + "\n";
  c += "debugfile " + r + "/ifdebug\n";
  c += "areas " + site.areasFile() + "\n";
  c += "rnews " + r + "/rnews\n";
  c += "sendmail " + r + "/sendmail\n";
  c += "database " + r + "/database\n";
  c += "msgidbm " + r + "/msgid\n";
  c += "refdbm " + r + "/refs\n";
  c += "sequencer " + r + "/sequencer\n";
  // Its character maps lie beside the program.
  const std::string program = iftossProgram();
  // Keeps the program's directory with its trailing slash: /x/usr/lib/ifmail/iftoss gives
  // /x/usr/lib/ifmail/maptabs.
  c += "maptabdir " + program.substr(0, program.rfind('/') + 1) + "maptabs\n";
  makeDirs(r + "/outbound");
  writeFile(site.config(), c);

  // Lines starting with a blank are comments; tag, newsgroup, distribution.
  std::string areas = " Areas of the test site\n";
  for (const IftossArea& a : site.areas) areas += a.tag + " " + a.newsgroup + " world\n";
  writeFile(site.areasFile(), areas);
}

RunResult runIftoss(const IftossSite& site, const std::string& packetPath) {
  // The paths travel as positional arguments ($0, $1, $2) rather than being pasted into the
  // command, and the redirect feeds the packet on standard input; the working directory is the
  // site root.
  return runProgram("/bin/sh", {"-c", "exec \"$0\" -I \"$1\" < \"$2\"", iftossProgram(), site.config(), packetPath},
                    site.root);
}

std::string NewsArticle::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? "" : it->second;
}

std::vector<NewsArticle> iftossArticles(const IftossSite& site) {
  std::vector<NewsArticle> out;
  for (const std::string& name : listDir(site.newsDir())) {
    const std::string batch = readFile(site.newsDir() + "/" + name);
    size_t at = 0;
    while (at < batch.size()) {
      const size_t eol = batch.find('\n', at);
      const std::string line = batch.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
      const std::string start = "#! rnews ";
      // A batch entry is a line "#! rnews N" followed by exactly N bytes; for example, "#! rnews
      // 120" puts the next entry 120 bytes past that line's newline.
      if (line.compare(0, start.size(), start) != 0 || eol == std::string::npos) {
        // Not a batch: keep it whole as one article's body so a test shows it.
        out.push_back({{}, batch.substr(at)});
        break;
      }
      const size_t length = std::strtoul(line.c_str() + start.size(), nullptr, 10);
      const std::string text = batch.substr(eol + 1, length);
      at = eol + 1 + length;
      NewsArticle a;
      size_t pos = 0;
      std::string* current = nullptr;  // the header a folded line continues
      while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string h = text.substr(pos, end - pos);
        pos = end + 1;
        if (h.empty()) break;
        // A line starting with a blank or tab continues the last header, joined with a newline;
        // its leading blank stays.
        if (h[0] == ' ' || h[0] == '\t') {
          if (current) *current += "\n" + h;
          continue;
        }
        const size_t colon = h.find(':');
        current = nullptr;
        if (colon == std::string::npos) continue;
        std::string value = h.substr(colon + 1);
        if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        // A repeated name keeps its first value and leaves current null, so the repeat's folded
        // lines are dropped as well; a line without a colon likewise ends folding.
        auto [it, fresh] = a.headers.emplace(h.substr(0, colon), value);
        if (fresh) current = &it->second;
      }
      // The body is whatever follows the blank line; text with no blank line gets an empty body.
      a.body = pos < text.size() ? text.substr(pos) : "";
      out.push_back(a);
    }
  }
  return out;
}

std::string iftossLog(const IftossSite& site) { return readFile(site.logFile()) + readFile(site.errorFile()); }

}  // namespace carrack::testing
