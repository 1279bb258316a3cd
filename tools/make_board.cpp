// make_board: writes a board fixture — a node directory and a board
// directory with the files a board leaves for a door — from a short text
// description. For tests, the demo, and sysops trying a door.
//
//   make_board DESCRIPTION NODE_DIR BOARD_DIR
//
// The description is one "key=value" per line; blank lines and lines
// starting with "#" are skipped; spaces around key and value are dropped.
// Every key is optional. Numbers are decimal or 0x hexadecimal; flags are
// 0 or 1. Text is taken as bytes (CP437).
//
//   config.version=0x200      CONFIG.RA version word (below 0x200 is too old)
//   config.place=board        where CONFIG.RA and MODEM.RA go: board or node
//   config.systemdir=DIR      system directory field (default BOARD_DIR + "/")
//   config.textdir=DIR        text files; config.msgbasedir=DIR, config.nodedir=DIR
//   config.logname=NAME       log file name (default BOARD_DIR + "/RA.LOG");
//                             "none" leaves it empty
//   config.logstyle=0         non-zero: log lines without date and node
//   config.multinode=1        each node keeps its own drop files (in NODE_DIR);
//                             0 puts EXITINFO.BBS and DORINFO1.DEF in BOARD_DIR
//   config.barfore=0, config.barback=7, config.chatfore=7, config.chatback=0
//   config.paging=08:00-22:00 the sysop's paging hours, every day
//   config.directwrites=1, config.snowcheck=0
//   config.allowcommands=0    non-zero: ^X in output runs the DOS command after it
//   modem.breakonpurge=0, modem.suffix=ARQ
//   exitinfo.baud=2400        0 is a local session
//   exitinfo.timelimit=60     minutes left; exitinfo.statuspage=1 (0-10)
//   exitinfo.wantschat, exitinfo.errorfree, exitinfo.sysopnext,
//   exitinfo.emsi, exitinfo.rip  flags
//   exitinfo.totalcalls=N, exitinfo.lastcaller=NAME, exitinfo.userrecord=N
//   exitinfo.size=2363        bytes written (a board may write a longer record)
//   user.name, user.handle, user.location, user.birthdate (MM-DD-YY),
//   user.firstcall, user.lastcall (MM-DD-YY), user.lastcalltime (HH:MM),
//   user.security, user.screenlength, user.minutesused, user.language,
//   user.attribute1, user.attribute2
//   user.ansi=1, user.avatar=1  set the terminal bits of the attributes
//   dorinfo.port=COM1         fourth line of DORINFO1.DEF; "none" writes no file
//   msginfo=LOW;HIGH;TOTAL    MsgInfo.Bbs in the message base directory (config.msgbasedir,
//                             default BOARD_DIR)
//   fgroup=NAME, mgroup=NAME  one FGROUPS.RA / MGROUPS.RA record per line, in order (in BOARD_DIR)
//   user.filegroup=N, user.msggroup=N  the caller's groups
//   useron=NAME;LINE[;HANDLE[;CITY]]  one UserOn.BBS record per line, in order;
//                             without any, one record for the caller on line 1
//                             is written; "useron=none" writes no UserOn.BBS
//   users.bbs=NAME;HANDLE;LOCATION;UPLOADS;DOWNLOADS;SECURITY;VOICE;DATA;
//             ADDRESS1;ADDRESS2;ADDRESS3;FIRSTCALL;LASTCALL;BIRTHDATE;SEX
//                             one USERS.BBS record per line, in order, written
//                             to BOARD_DIR; fields may be left off at the end
//                             (numbers then 0, text empty); without any such
//                             line no USERS.BBS is written
//   language.N.name=English   LANGUAGE.RA record N (1 and up; records between
//   language.N.file=EN.RAL    are left empty), written to BOARD_DIR; a
//   language.N.textdir=DIR    relative file name is placed in BOARD_DIR, and
//                             the compiled language file is written there
//   text.N=ATTR:TEXT          text N of every named language file, colour
//                             ATTR (decimal; "ATTR:" may be left out for 0);
//                             "\xNN" in TEXT is byte NN
//
// The files are written through the record images the kit reads them with.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/lib/language_writer.h"
#include "util/board_config.h"
#include "util/exit_info.h"
#include "util/small_records.h"
#include "util/user_record.h"

namespace {

struct UserOnEntry {
  std::string name, handle, city;
  int line = 1;
};

struct LanguageEntry {
  std::string name, file, textDir;
};

// Everything the description sets, with the defaults of a plain one-node
// remote call.
struct Board {
  ConfigRaImage config;
  ModemRaImage modem;
  ExitInfoImage exitInfo;
  std::string nodeDir, boardDir;
  bool configInNode = false;
  bool logNameSet = false;
  bool systemDirSet = false;
  std::size_t exitInfoSize = ExitInfoImage::kSize;
  std::string dorinfoPort = "COM1";
  std::vector<UserOnEntry> userOn;
  bool userOnNone = false;
  std::vector<UserRecord> users;             // USERS.BBS in file order
  std::map<int, LanguageEntry> languages;    // LANGUAGE.RA records by number
  std::vector<fixture::LanguageText> texts;  // the texts of every language file
  std::vector<std::uint16_t> msgInfo;  // low, high, total; empty writes no MsgInfo.Bbs
  std::vector<std::string> fileGroups, msgGroups;
};

long Number(const std::string& v) {
  char* end = nullptr;
  long n = std::strtol(v.c_str(), &end, 0);
  if (v.empty() || *end != '\0') throw std::runtime_error("not a number: " + v);
  return n;
}

std::vector<std::string> Split(const std::string& v, char sep) {
  std::vector<std::string> out;
  std::stringstream ss(v);
  std::string part;
  while (std::getline(ss, part, sep)) out.push_back(part);
  return out;
}

using Setter = std::function<void(Board&, const std::string&)>;

// The fields of a users.bbs line, in their order.
using UserSetter = void (*)(const UserView& u, const std::string& v);
#define REC_NUM(field) [](const UserView& u, const std::string& v) { u.Set##field(static_cast<decltype(u.field())>(Number(v))); }
#define REC_STR(field) [](const UserView& u, const std::string& v) { u.Set##field(v); }
const UserSetter kUserFields[] = {
    REC_STR(Name),          REC_STR(Handle),        REC_STR(Location),    REC_NUM(Uploads),
    REC_NUM(Downloads),     REC_NUM(Security),      REC_STR(VoicePhone),  REC_STR(DataPhone),
    REC_STR(Address1),      REC_STR(Address2),      REC_STR(Address3),    REC_STR(FirstCallDate),
    REC_STR(LastCallDate),  REC_STR(BirthDate),     REC_NUM(Sex),
};

// One USERS.BBS record from a users.bbs line; an empty number field is 0.
UserRecord ParseUser(const std::string& v) {
  auto parts = Split(v, ';');
  if (parts.empty() || parts.size() > std::size(kUserFields))
    throw std::runtime_error("users.bbs holds 1 to " + std::to_string(std::size(kUserFields)) + " fields");
  UserRecord r;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].empty()) continue;
    kUserFields[i](r.View(), parts[i]);
  }
  return r;
}

struct Key {
  const char* name;
  Setter set;
};

// Setters of number, flag and text fields through the images' accessors.
#define CFG_NUM(field) [](Board& b, const std::string& v) { b.config.Set##field(static_cast<decltype(b.config.field())>(Number(v))); }
#define CFG_STR(field) [](Board& b, const std::string& v) { b.config.Set##field(v); }
#define EXI_NUM(field) [](Board& b, const std::string& v) { b.exitInfo.Set##field(static_cast<decltype(b.exitInfo.field())>(Number(v))); }
#define EXI_FLAG(field) [](Board& b, const std::string& v) { b.exitInfo.Set##field(Number(v) != 0); }
#define USR_NUM(field) [](Board& b, const std::string& v) { b.exitInfo.User().Set##field(static_cast<decltype(b.exitInfo.User().field())>(Number(v))); }
#define USR_STR(field) [](Board& b, const std::string& v) { b.exitInfo.User().Set##field(v); }

const std::vector<Key>& Keys() {
  static const std::vector<Key> keys = {
      {"config.version", CFG_NUM(Version)},
      {"config.place", [](Board& b, const std::string& v) {
         if (v != "node" && v != "board") throw std::runtime_error("config.place is node or board");
         b.configInNode = v == "node";
       }},
      {"config.systemdir", [](Board& b, const std::string& v) { b.config.SetSystemDir(v); b.systemDirSet = true; }},
      {"config.textdir", CFG_STR(TextDir)},
      {"config.msgbasedir", CFG_STR(MsgBaseDir)},
      {"config.nodedir", CFG_STR(NodeFileDir)},
      {"config.logname", [](Board& b, const std::string& v) {
         b.config.SetLogFileName(v == "none" ? std::string() : v);
         b.logNameSet = true;
       }},
      {"config.logstyle", CFG_NUM(LogStyle)},
      {"config.multinode", CFG_NUM(MultiNode)},
      {"config.barfore", CFG_NUM(StatusBarFore)},
      {"config.barback", CFG_NUM(StatusBarBack)},
      {"config.chatfore", CFG_NUM(ChatMarkFore)},
      {"config.chatback", CFG_NUM(ChatMarkBack)},
      {"config.directwrites", CFG_NUM(DirectScreenWrites)},
      {"config.snowcheck", CFG_NUM(SnowCheck)},
      {"config.allowcommands", CFG_NUM(AllowCommands)},
      {"config.paging", [](Board& b, const std::string& v) {
         auto parts = Split(v, '-');
         if (parts.size() != 2) throw std::runtime_error("config.paging is HH:MM-HH:MM");
         for (int d = 0; d < 7; ++d) {
           b.config.SetPagingStart(d, parts[0]);
           b.config.SetPagingEnd(d, parts[1]);
         }
       }},
      {"modem.breakonpurge", [](Board& b, const std::string& v) { b.modem.SetBreakOnPurge(static_cast<std::uint8_t>(Number(v))); }},
      {"modem.suffix", [](Board& b, const std::string& v) { b.modem.SetConnectSuffix(v); }},
      {"exitinfo.baud", EXI_NUM(BaudRate)},
      {"exitinfo.timelimit", EXI_NUM(TimeLimit)},
      {"exitinfo.statuspage", EXI_NUM(StatusPage)},
      {"exitinfo.totalcalls", EXI_NUM(TotalCalls)},
      {"exitinfo.lastcaller", [](Board& b, const std::string& v) { b.exitInfo.SetLastCaller(v); }},
      {"exitinfo.userrecord", EXI_NUM(UserRecordNumber)},
      {"exitinfo.wantschat", EXI_FLAG(WantsChat)},
      {"exitinfo.errorfree", EXI_FLAG(ErrorFree)},
      {"exitinfo.sysopnext", EXI_FLAG(SysopNext)},
      {"exitinfo.emsi", EXI_FLAG(Emsi)},
      {"exitinfo.rip", EXI_FLAG(Rip)},
      {"exitinfo.size", [](Board& b, const std::string& v) {
         long n = Number(v);
         if (n < 0 || n > 65536) throw std::runtime_error("exitinfo.size out of range");
         b.exitInfoSize = static_cast<std::size_t>(n);
       }},
      {"user.name", USR_STR(Name)},
      {"user.handle", USR_STR(Handle)},
      {"user.location", USR_STR(Location)},
      {"user.birthdate", USR_STR(BirthDate)},
      {"user.firstcall", USR_STR(FirstCallDate)},
      {"user.lastcall", USR_STR(LastCallDate)},
      {"user.lastcalltime", USR_STR(LastCallTime)},
      {"user.security", USR_NUM(Security)},
      {"user.screenlength", USR_NUM(ScreenLength)},
      {"user.minutesused", USR_NUM(MinutesUsed)},
      {"user.language", USR_NUM(LanguageNumber)},
      {"user.attribute1", USR_NUM(Attribute1)},
      {"user.attribute2", USR_NUM(Attribute2)},
      {"user.ansi", [](Board& b, const std::string& v) {
         auto u = b.exitInfo.User();
         u.SetAttribute1(static_cast<std::uint8_t>(Number(v) ? u.Attribute1() | 0x08 : u.Attribute1() & ~0x08));
       }},
      {"user.avatar", [](Board& b, const std::string& v) {
         auto u = b.exitInfo.User();
         u.SetAttribute2(static_cast<std::uint8_t>(Number(v) ? u.Attribute2() | 0x02 : u.Attribute2() & ~0x02));
       }},
      {"users.bbs", [](Board& b, const std::string& v) { b.users.push_back(ParseUser(v)); }},
      {"dorinfo.port", [](Board& b, const std::string& v) { b.dorinfoPort = v; }},
      {"msginfo", [](Board& b, const std::string& v) {
         auto parts = Split(v, ';');
         if (parts.size() != 3) throw std::runtime_error("msginfo is LOW;HIGH;TOTAL");
         b.msgInfo.clear();
         for (const auto& p : parts) b.msgInfo.push_back(static_cast<std::uint16_t>(Number(p)));
       }},
      {"fgroup", [](Board& b, const std::string& v) { b.fileGroups.push_back(v); }},
      {"mgroup", [](Board& b, const std::string& v) { b.msgGroups.push_back(v); }},
      {"user.filegroup", USR_NUM(FileGroup)},
      {"user.msggroup", USR_NUM(MsgGroup)},
      {"useron", [](Board& b, const std::string& v) {
         if (v == "none") { b.userOnNone = true; return; }
         auto parts = Split(v, ';');
         if (parts.size() < 2) throw std::runtime_error("useron is NAME;LINE[;HANDLE[;CITY]]");
         UserOnEntry e;
         e.name = parts[0];
         e.line = static_cast<int>(Number(parts[1]));
         if (parts.size() > 2) e.handle = parts[2];
         if (parts.size() > 3) e.city = parts[3];
         b.userOn.push_back(e);
       }},
  };
  return keys;
}

// The keys language.N.name / .file / .textdir and text.N; false for others.
bool LanguageKey(Board& b, const std::string& key, const std::string& value) {
  if (key.rfind("text.", 0) == 0) {
    long n = Number(key.substr(5));
    if (n < 1 || n > 65535) throw std::runtime_error("text numbers are 1 to 65535");
    b.texts.push_back(fixture::ParseLanguageText(static_cast<std::uint16_t>(n), value));
    return true;
  }
  if (key.rfind("language.", 0) != 0) return false;
  std::size_t dot = key.find('.', 9);
  if (dot == std::string::npos) throw std::runtime_error("language keys are language.N.FIELD");
  long n = Number(key.substr(9, dot - 9));
  if (n < 1 || n > 255) throw std::runtime_error("language numbers are 1 to 255");
  LanguageEntry& e = b.languages[static_cast<int>(n)];
  std::string field = key.substr(dot + 1);
  if (field == "name") e.name = value;
  else if (field == "file") e.file = value;
  else if (field == "textdir") e.textDir = value;
  else throw std::runtime_error("unknown key " + key);
  return true;
}

std::string Trimmed(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  std::size_t z = s.find_last_not_of(" \t\r");
  return s.substr(a, z - a + 1);
}

void Defaults(Board& b) {
  b.config.SetVersion(0x200);
  b.config.SetMultiNode(1);
  b.config.SetStatusBarBack(7);
  b.config.SetChatMarkFore(7);
  b.config.SetDirectScreenWrites(1);
  for (int d = 0; d < 7; ++d) {
    b.config.SetPagingStart(d, "00:00");
    b.config.SetPagingEnd(d, "23:59");
  }
  b.exitInfo.SetBaudRate(2400);
  b.exitInfo.SetTimeLimit(60);
  b.exitInfo.SetStatusPage(1);
  auto u = b.exitInfo.User();
  u.SetName("John Doe");
  u.SetHandle("JD");
  u.SetLocation("Springfield");
  u.SetSecurity(100);
  u.SetScreenLength(24);
  u.SetBirthDate("01-01-70");
  u.SetAttribute1(0x08);  // ANSI
}

void WriteFile(const std::string& path, const void* data, std::size_t n) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteBoard(Board& b) {
  std::string node = b.nodeDir + "/", board = b.boardDir + "/";
  if (!b.systemDirSet) b.config.SetSystemDir(board);
  if (!b.logNameSet) b.config.SetLogFileName(board + "RA.LOG");
  std::string configDir = b.configInNode ? node : board;
  WriteFile(configDir + "CONFIG.RA", b.config.bytes.data(), b.config.bytes.size());
  WriteFile(configDir + "MODEM.RA", b.modem.bytes.data(), b.modem.bytes.size());

  std::string dropDir = b.config.MultiNode() != 0 ? node : board;
  std::vector<std::uint8_t> exitInfo(b.exitInfo.bytes.begin(), b.exitInfo.bytes.end());
  exitInfo.resize(b.exitInfoSize, 0);
  WriteFile(dropDir + "EXITINFO.BBS", exitInfo.data(), exitInfo.size());

  auto u = b.exitInfo.User();
  if (b.dorinfoPort != "none") {
    std::string name(u.Name().view());
    std::size_t sp = name.find(' ');
    std::string first = name.substr(0, sp), last = sp == std::string::npos ? "" : name.substr(sp + 1);
    std::ostringstream d;
    d << "Fixture Board\r\nSysop\r\nNobody\r\n" << b.dorinfoPort << "\r\n"
      << b.exitInfo.BaudRate() << " BAUD,N,8,1\r\n0\r\n"
      << first << "\r\n" << last << "\r\n" << u.Location().view() << "\r\n"
      << ((u.Attribute1() & 0x08) ? 1 : 0) << "\r\n" << u.Security() << "\r\n"
      << b.exitInfo.TimeLimit() << "\r\n";
    std::string s = d.str();
    WriteFile(dropDir + "DORINFO1.DEF", s.data(), s.size());
  }

  if (!b.languages.empty()) {
    std::string compiled = fixture::CompileLanguage(b.texts);
    std::string records;
    for (int n = 1; n <= b.languages.rbegin()->first; ++n) {
      auto it = b.languages.find(n);
      if (it == b.languages.end()) {
        records += fixture::LanguageRecordBytes("", "");
        continue;
      }
      std::string file = it->second.file;
      bool relative = !file.empty() && file[0] != '/' && file[0] != '\\' &&
                      !(file.size() >= 2 && file[1] == ':');
      if (relative) file = board + file;
      if (!file.empty() && file[0] == '/') WriteFile(file, compiled.data(), compiled.size());
      records += fixture::LanguageRecordBytes(it->second.name, file, it->second.textDir);
    }
    WriteFile(board + "LANGUAGE.RA", records.data(), records.size());
  }

  if (!b.users.empty()) {
    std::string bytes;
    for (const UserRecord& r : b.users) bytes.append(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
    WriteFile(board + "USERS.BBS", bytes.data(), bytes.size());
  }

  if (!b.userOnNone) {
    if (b.userOn.empty()) b.userOn.push_back({std::string(u.Name().view()), std::string(u.Handle().view()),
                                              std::string(u.Location().view()), 1});
    std::string bytes;
    for (const auto& e : b.userOn) {
      UserOnRecord r;
      r.SetName(e.name);
      r.SetHandle(e.handle);
      r.SetLine(static_cast<std::uint8_t>(e.line));
      r.SetCity(e.city);
      bytes.append(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
    }
    WriteFile(board + "USERON.BBS", bytes.data(), bytes.size());
  }

  if (!b.msgInfo.empty()) {
    MsgInfoRecord m;
    m.SetLowMsg(b.msgInfo[0]);
    m.SetHighMsg(b.msgInfo[1]);
    m.SetTotalMsgs(b.msgInfo[2]);
    std::string dir = b.config.MsgBaseDir().empty() ? board : std::string(b.config.MsgBaseDir().view()) + "/";
    WriteFile(dir + "MSGINFO.BBS", m.bytes.data(), m.bytes.size());
  }
  auto writeGroups = [&](const std::vector<std::string>& names, const char* file) {
    if (names.empty()) return;
    std::string bytes;
    for (const auto& n : names) {
      GroupRecord g;
      g.SetName(n);
      bytes.append(reinterpret_cast<const char*>(g.bytes.data()), g.bytes.size());
    }
    WriteFile(board + file, bytes.data(), bytes.size());
  };
  writeGroups(b.fileGroups, "FGROUPS.RA");
  writeGroups(b.msgGroups, "MGROUPS.RA");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: make_board DESCRIPTION NODE_DIR BOARD_DIR\n";
    return 2;
  }
  Board b;
  b.nodeDir = argv[2];
  b.boardDir = argv[3];
  Defaults(b);
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "make_board: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string raw;
  int lineNo = 0;
  try {
    while (std::getline(in, raw)) {
      ++lineNo;
      std::string line = Trimmed(raw);
      if (line.empty() || line[0] == '#') continue;
      std::size_t eq = line.find('=');
      if (eq == std::string::npos) throw std::runtime_error("no \"=\" in the line");
      std::string key = Trimmed(line.substr(0, eq)), value = Trimmed(line.substr(eq + 1));
      bool known = LanguageKey(b, key, value);
      for (const auto& k : Keys()) {
        if (known) break;
        if (key == k.name) {
          k.set(b, value);
          known = true;
          break;
        }
      }
      if (!known) throw std::runtime_error("unknown key " + key);
    }
    lineNo = 0;
    WriteBoard(b);
  } catch (const std::exception& e) {
    std::cerr << "make_board: " << argv[1];
    if (lineNo) std::cerr << " line " << lineNo;
    std::cerr << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
