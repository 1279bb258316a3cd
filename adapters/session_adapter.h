// The board adapter of start-up: finds the session a board left for the
// door, reads another board's drop file (DOOR32.SYS, DOOR.SYS, DORINFOx.DEF)
// into the images the kit reads (the ExitInfo image with the caller's user
// record, the port, the node, the log) and chooses how the caller is
// reached. A Remote Access board's own session (CONFIG.RA and EXITINFO.BBS)
// is left to the kit as it always was.
//
// Finding the session:
//   - a drop file named on the command line (or the directory holding it,
//     searched as the start directory is): its kind from its name, else
//     from its content; an EXITINFO.BBS is a Remote Access session only
//     where CONFIG.RA is found and the file has the 2363 bytes of Remote
//     Access 2.x (another board's EXITINFO.BBS has another layout);
//   - -L alone: a local session of the sysop's, no file read;
//   - else the Remote Access board when CONFIG.RA and EXITINFO.BBS are found
//     (the start directory or RA), as without an adapter, unless that
//     EXITINFO.BBS is shorter than Remote Access 2.x's and a door32.sys or
//     door.sys lies in the start directory;
//   - else the first of door32.sys, door.sys and dorinfo1.def (any case) in
//     the start directory, then node -N's DORINFO file; an EXITINFO.BBS
//     without CONFIG.RA is never read.
//
// Reaching the caller (FOSSIL_COM<n> still overrides all of it):
//   - --connect HOST:PORT: the door connects to a board waiting for it;
//   - -H FD: that descriptor;
//   - DOOR32.SYS comm type 2 with a handle that is an open socket: that
//     socket;
//   - else standard input and output (the serial driver puts a terminal
//     there into raw mode and back at exit).
// A socket is spoken to raw where the board is known to take telnet out of
// it (Synchronet: its DOOR32.SYS or its environment), with telnet elsewhere.
// --utf8 puts UTF-8 on the wire of whichever connection it is, also of one
// FOSSIL_COM<n> names without a character set of its own.
#pragma once

#include <string>

#include "adapters/drop_file.h"
#include "platform/link_setting.h"

// The command line's say in start-up.
struct AdapterOptions {
  std::string DropFile;   // -D: the session's drop file
  int SocketFd = -1;      // -H: the caller's descriptor
  int Node = 0;           // -N: the node when the drop file names none
  bool Local = false;     // -L: a local session without a caller
  std::string LogPath;    // --log
  std::string Connect;    // --connect: HOST:PORT (or PORT on this machine)
  bool Utf8 = false;      // --utf8: UTF-8 on the caller's link, whatever the connection
};

struct SessionAdapterState {
  AdapterOptions Options;
  DropSession Session;  // what the drop file gave; kind kUnknown without one
};

extern SessionAdapterState SessionAdapter;

void ResetSessionAdapter();

// Puts FindAdapterSession into the kit's start-up; the program's entry calls
// it, with SessionAdapter.Options set, before DoorStart.
void InstallSessionAdapter();

// The kit's question (DoorStartState::FindAdapterSession): applies the
// command line's log and link to every session, then true when the session
// is another board's (its images filled) and false when it is the Remote
// Access board's. A drop file that cannot be used ends the program with its
// message.
bool FindAdapterSession();

// True when target is what --connect takes: HOST:PORT, or PORT on this
// machine.
bool ConnectTargetValid(std::string_view target);

// The drop file of the start directory, found as the description above
// says; empty when there is none.
std::string FindStartDropFile(int node);
// The same in another directory (dir ends in a separator): -D naming one.
std::string FindDropFileIn(std::string_view dir, int node);

// The connection the caller is on, from the command line and the drop file
// (session may be null: a Remote Access session, where only the command
// line counts). Ends the start-up with a message for a -H descriptor that is
// not open.
host::LinkSetting CallerLink(const DropSession* session, const AdapterOptions& options);

// Fills the images from session: the ExitInfo image with the caller's user
// record, the port, the node, the names the images have no room for.
void FillSessionImages(const DropSession& session);
