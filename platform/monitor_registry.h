// The list of this user's running doors that the sysop monitor reads when it
// is given no node: each door that serves a monitor socket puts an entry in
// each of the user's registry directories while it runs, so that a monitor
// finds every node's door without knowing where any board starts its doors.
//
// The registry directories, in order (the same list for a door and a monitor
// of one user, whatever their environments):
//   $XDG_RUNTIME_DIR/dolk  when XDG_RUNTIME_DIR is set to an absolute path
//   /run/user/<uid>/dolk   when /run/user/<uid> exists (a login's runtime
//                          directory, gone at the last logout)
//   /tmp/dolk-<uid>        always (boards run as services often have none of
//                          the above)
// A door enters itself in every one it can use, and a monitor reads them all,
// so that an entry is found whether or not the board's environment and the
// sysop's agree on a runtime directory. DOLK_MONITOR_REGISTRY, an absolute
// path, names the one directory instead (for a board whose doors share none
// of these with the sysop, such as one with a /tmp of its own, and tests).
//
// An entry is a symbolic link named by the door's process id, whose target is
// the absolute path of its socket; it is only ever read (readlink), never
// followed. A directory is used only when it is a directory of this user of
// mode 0700 (no link, no other user's directory: a directory that another
// user made in /tmp first is left alone and not used), opened once and then
// used through its descriptor. An entry whose process has gone (a door that
// was killed) is removed when a door enters itself or a monitor reads the
// list; the monitor still asks every socket whether a door answers there.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace host {

// The registry directories of this user (the list above).
std::vector<std::string> MonitorRegistryDirs();

// Enters this process's socket (an absolute path) in each of dirs, making a
// directory that is missing (its parent is never made). True when at least
// one directory holds the entry; otherwise whyNot (when given) says why the
// first one could not. A second call replaces the first's entries.
bool RegisterMonitorSocket(std::string_view socketPath, const std::vector<std::string>& dirs,
                           std::string* whyNot = nullptr);

// Removes this process's entries (only links that still name its socket).
// Harmless when there are none.
void UnregisterMonitorSocket();

struct MonitorRegistryEntry {
  pid_t pid = 0;       // the door's process
  std::string socket;  // its socket's absolute path
};

// Every entry in dirs of a process that still exists, one per socket path
// (the first found), in no particular order. Makes nothing; removes the
// entries of processes that have gone.
std::vector<MonitorRegistryEntry> ReadMonitorRegistry(const std::vector<std::string>& dirs);

}  // namespace host
