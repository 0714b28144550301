// A stand-in archiver for the child runner's tests. Each argument is one
// step: "text:T" writes T with \t \n \r \b \a \xHH \\ escapes decoded, "line:T"
// writes T and a newline, "lines:N" writes "line 1" .. "line N", "long:N"
// writes N characters "0123456789" over and over, "argsto:PATH" writes every
// argument to PATH (one per line), "touch:PATH" creates PATH, "sigint" ends
// by SIGINT, "need:PATH" ends with exit code 4 unless PATH exists, "exit:N"
// ends with exit code N. Unknown steps are ignored.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    switch (c) {
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 'b': out += '\b'; break;
      case 'a': out += '\a'; break;
      case 'x':
        if (i + 2 < s.size()) {
          out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
          i += 2;
        }
        break;
      default: out += c;
    }
  }
  return out;
}

bool starts(const std::string& s, const char* p, std::string& rest) {
  std::string prefix(p);
  if (s.compare(0, prefix.size(), prefix) != 0) return false;
  rest = s.substr(prefix.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i], rest;
    if (starts(a, "text:", rest)) {
      fputs(unescape(rest).c_str(), stdout);
    } else if (starts(a, "line:", rest)) {
      printf("%s\n", unescape(rest).c_str());
    } else if (starts(a, "lines:", rest)) {
      for (int n = 1; n <= atoi(rest.c_str()); ++n) printf("line %d\n", n);
    } else if (starts(a, "long:", rest)) {
      for (int n = 0; n < atoi(rest.c_str()); ++n) putchar('0' + n % 10);
    } else if (starts(a, "argsto:", rest)) {
      FILE* f = fopen(rest.c_str(), "w");
      if (!f) return 3;
      for (int j = 1; j < argc; ++j) fprintf(f, "%s\n", argv[j]);
      fclose(f);
    } else if (starts(a, "touch:", rest)) {
      FILE* f = fopen(rest.c_str(), "w");
      if (f) fclose(f);
    } else if (starts(a, "need:", rest)) {
      if (access(rest.c_str(), F_OK) != 0) return 4;
    } else if (a == "sigint") {
      fflush(stdout);
      signal(SIGINT, SIG_DFL);
      raise(SIGINT);
    } else if (starts(a, "exit:", rest)) {
      fflush(stdout);
      return atoi(rest.c_str());
    }
  }
  fflush(stdout);
  return 0;
}
