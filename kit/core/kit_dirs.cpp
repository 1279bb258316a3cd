// The kit's directories and path rules.
#include "kit/core/kit_dirs.h"

#include <iostream>
#include <string>

#include "kit/core/runtime.h"
#include "platform/host.h"
#include "util/text.h"

KitDirsState KitDirs;

void ResetKitDirs() { KitDirs = KitDirsState{}; }

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAbsolute(std::string_view p) {
  if (!p.empty() && IsSeparator(p[0])) return true;
  return p.size() >= 2 && p[1] == ':' &&
         ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

// dir joined with name by one separator of dir's kind.
std::string Join(std::string_view dir, std::string_view name) {
  std::string d(dir);
  if (!d.empty() && !IsSeparator(d.back())) d += '/';
  return d + std::string(name);
}

// The path cut after its last separator; empty without one.
std::string DirectoryOf(std::string_view path) {
  std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

// The path without its "." components ("/a/./b" is "/a/b"). ".." stays:
// leaving it out would change where a path through a symbolic link leads.
std::string WithoutDotComponents(std::string_view path) {
  std::string out;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find_first_of("/\\", i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part != "." || i == 0) {  // a path that starts with "." keeps it (not absolute then)
      out.append(part);
      if (j < path.size()) out += path[j];
    }
    i = j + 1;
  }
  return out;
}

}  // namespace

String AddDirSeparator(std::string_view dir) {
  String t = Trim(dir);
  bool hostPath = t.find('/') != std::string_view::npos && t.find('\\') == std::string_view::npos;
  if (hostPath && !t.empty() && t.back() != '/') {
    if (t.size() == String::kCapacity) {
      // No room for the separator: the directory is too long to be used.
      PathOrHalt(t.view(), "/");
    }
    t += '/';
    return t;
  }
  return AddBackslash(t.view());
}

String PathOrHalt(std::string_view dir, std::string_view name) {
  if (dir.size() + name.size() > String::kCapacity) {
    std::string full = std::string(dir) + std::string(name);
    if (KitDirs.ShowPathTooLong) KitDirs.ShowPathTooLong(full);
    else
      std::cout << " \xfe Path longer than 255 characters: " << full.substr(0, 60) << "...\r\n" << std::flush;
    Halt(0);
  }
  String r(dir);
  r += name;
  return r;
}

bool IsAbsolutePath(std::string_view path) { return IsAbsolute(path); }

String FullPath(std::string_view path) {
  if (IsAbsolute(path)) return PathOrHalt(path);
  return PathOrHalt(KitDirs.StartDir.view(), path);
}

std::string ProgramDirFromArgv0(std::string_view argv0, std::string_view startDir,
                                std::string_view pathVar, std::string_view executablePath) {
  std::string path;
  bool hasSeparator = argv0.find_first_of("/\\") != std::string_view::npos;
  if (argv0.empty()) return DirectoryOf(executablePath);
  if (IsAbsolute(argv0)) {
    path = argv0;
  } else if (hasSeparator) {
    path = Join(startDir, argv0);
  } else {
    // Found along PATH as the shell found it; an empty entry is the start
    // directory.
    std::size_t i = 0;
    while (i <= pathVar.size()) {
      std::size_t j = pathVar.find(':', i);
      if (j == std::string_view::npos) j = pathVar.size();
      std::string_view entry = pathVar.substr(i, j - i);
      std::string dir = entry.empty() ? std::string(startDir)
                        : IsAbsolute(entry) ? std::string(entry)
                                            : Join(startDir, entry);
      std::string cand = Join(dir, argv0);
      if (host::CurrentFiles().Exists(cand, 0x27)) {
        path = cand;
        break;
      }
      i = j + 1;
    }
    if (path.empty()) return DirectoryOf(executablePath);
  }
  return DirectoryOf(WithoutDotComponents(path));
}
