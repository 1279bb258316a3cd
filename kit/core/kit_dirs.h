// The kit's directories (where the program lives, where it was started, the
// board's drop file) and the path rules they follow.
//
// A directory is empty or ends in a separator. Paths are host paths or DOS
// paths; every one holds at most 255 characters, and a longer one is never
// cut: it ends the start-up with a message (PathOrHalt).
#pragma once

#include <string_view>

#include "util/pstring.h"

struct KitDirsState {
  String ProgramDir;    // directory of the program file as started, ending in "/" or "\"
  String LoadDir;       // the current directory at program load, no trailing separator but "/"
  String StartDir;      // LoadDir with a trailing separator
  String ExitInfoPath;  // full path of EXITINFO.BBS, set by DoorStart and LoadRaConfig
  // Shows a path too long to use (the whole path) as a start-up failure is
  // shown; set by the program's entry. Without it the local screen alone
  // gets the line.
  void (*ShowPathTooLong)(std::string_view path) = nullptr;
};

extern KitDirsState KitDirs;

void ResetKitDirs();

// A directory with its trailing separator: "/" when the name is a host path
// (it has "/" and no "\"), else "\" (AddBackslash); empty stays empty.
String AddDirSeparator(std::string_view dir);

// path made absolute against StartDir unless it is absolute already (starts
// with a separator or a drive letter); a path that would not fit in 255
// characters ends the start-up (PathOrHalt).
String FullPath(std::string_view path);

// Whether a path is absolute: it starts with a separator or a drive letter.
bool IsAbsolutePath(std::string_view path);

// dir + name; when the result would be longer than 255 characters, shows
// " \xfe Path longer than 255 characters: " with the start of the path
// (through ShowPathTooLong when set, else on the local screen) and ends the
// program with exit code 0.
String PathOrHalt(std::string_view dir, std::string_view name = {});

// The directory part of a program path as started (argv[0]): a path with a
// separator ("./door", "../x/door" as well) made absolute against the start
// directory, a bare name looked up along PATH, without resolving symbolic
// links, then cut after its last "/" or "\"; "." components are left out.
// When a bare name is not found along PATH (or argv[0] is empty), the
// directory of executablePath (the system's own path of the program file).
// Empty when nothing is found.
std::string ProgramDirFromArgv0(std::string_view argv0, std::string_view startDir,
                                std::string_view pathVar, std::string_view executablePath = {});
