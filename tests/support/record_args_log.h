// What the child program record_args wrote: its directory, arguments,
// environment and the state of the descriptors it was asked about.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace fakes {

struct RecordedRun {
  bool found = false;               // the record file was written
  std::string cwd, sigpipe;
  std::vector<std::string> args, env;
  std::vector<std::string> fds;     // "fd<N>=open" / "fd<N>=closed"

  bool HasEnv(const std::string& entry) const {
    for (const std::string& e : env)
      if (e == entry) return true;
    return false;
  }
};

// The full path of the child program in the build tree.
inline std::string RecordArgsProgram() { return std::string(DOLK_BINARY_DIR) + "/record_args"; }

inline RecordedRun ReadRecordedRun(const std::string& path) {
  RecordedRun r;
  std::ifstream f(path, std::ios::binary);
  if (!f) return r;
  r.found = true;
  std::string line;
  while (std::getline(f, line)) {
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "cwd") r.cwd = value;
    else if (key == "arg") r.args.push_back(value);
    else if (key == "env") r.env.push_back(value);
    else if (key == "sigpipe") r.sigpipe = value;
    else if (key.rfind("fd", 0) == 0) r.fds.push_back(line);
  }
  return r;
}

}  // namespace fakes
