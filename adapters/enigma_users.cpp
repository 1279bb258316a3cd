// ENiGMA½'s SQLite user database.
#include "adapters/enigma_users.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "adapters/user_fields.h"
#include "kit/services/log.h"
#include "platform/file_map.h"
#include "platform/host.h"
#include "platform/regular_file.h"
#include "platform/shared_library.h"
#include "util/cp437.h"

EnigmaBaseState EnigmaBase;

namespace {

// The SQLite calls the adapter makes. The library is loaded when the first
// ENiGMA database is opened, not when the door starts: a door on any other
// base never carries it (its relocations alone would cost the door half a
// megabyte of resident memory at every start). Once loaded, the table stays
// as it is for the life of the process.
struct SqliteApi {
  decltype(&::sqlite3_open_v2) open_v2;
  decltype(&::sqlite3_busy_timeout) busy_timeout;
  decltype(&::sqlite3_prepare_v2) prepare_v2;
  decltype(&::sqlite3_prepare_v3) prepare_v3;
  decltype(&::sqlite3_step) step;
  decltype(&::sqlite3_reset) reset;
  decltype(&::sqlite3_finalize) finalize;
  decltype(&::sqlite3_bind_int64) bind_int64;
  decltype(&::sqlite3_column_int64) column_int64;
  decltype(&::sqlite3_column_int) column_int;
  decltype(&::sqlite3_column_text) column_text;
  decltype(&::sqlite3_column_bytes) column_bytes;
  decltype(&::sqlite3_errmsg) errmsg;
  decltype(&::sqlite3_errstr) errstr;
  decltype(&::sqlite3_close_v2) close_v2;
  decltype(&::sqlite3_exec) exec;
  decltype(&::sqlite3_db_config) db_config;
  decltype(&::sqlite3_vfs_find) vfs_find;
  decltype(&::sqlite3_vfs_register) vfs_register;
};

template <class F>
bool Bind(void* lib, const char* name, F& f) {
  f = reinterpret_cast<F>(host::SharedLibrarySymbol(lib, name));
  return f != nullptr;
}

// The library's calls; nullptr when it cannot be loaded (why is in
// loadError).
const SqliteApi* Sqlite(std::string* loadError = nullptr) {
  static std::string error;
  static const SqliteApi* api = [] () -> const SqliteApi* {
    void* lib = host::LoadSharedLibrary({"libsqlite3.so.0", "libsqlite3.so"}, error);
    if (!lib) {
      if (error.empty()) error = "libsqlite3.so.0 not found";
      return nullptr;
    }
    static SqliteApi a{};
    const bool ok = Bind(lib, "sqlite3_open_v2", a.open_v2) && Bind(lib, "sqlite3_busy_timeout", a.busy_timeout) &&
                    Bind(lib, "sqlite3_prepare_v2", a.prepare_v2) && Bind(lib, "sqlite3_prepare_v3", a.prepare_v3) &&
                    Bind(lib, "sqlite3_step", a.step) && Bind(lib, "sqlite3_reset", a.reset) &&
                    Bind(lib, "sqlite3_finalize", a.finalize) && Bind(lib, "sqlite3_bind_int64", a.bind_int64) &&
                    Bind(lib, "sqlite3_column_int64", a.column_int64) &&
                    Bind(lib, "sqlite3_column_int", a.column_int) && Bind(lib, "sqlite3_column_text", a.column_text) &&
                    Bind(lib, "sqlite3_column_bytes", a.column_bytes) && Bind(lib, "sqlite3_errmsg", a.errmsg) &&
                    Bind(lib, "sqlite3_errstr", a.errstr) && Bind(lib, "sqlite3_close_v2", a.close_v2) &&
                    Bind(lib, "sqlite3_exec", a.exec) && Bind(lib, "sqlite3_db_config", a.db_config) &&
                    Bind(lib, "sqlite3_vfs_find", a.vfs_find) && Bind(lib, "sqlite3_vfs_register", a.vfs_register);
    if (!ok) {
      error = "the SQLite library lacks a call the door makes (version 3.20 or later is needed)";
      return nullptr;
    }
    return &a;
  }();
  if (loadError) *loadError = error;
  return api;
}

// The ids learnt when the database is opened: the first page's and more.
constexpr std::int64_t kFirstIds = 64;

// How long a read waits for a writer's lock before it gives up.
constexpr int kBusyTimeoutMs = 2000;

// The ids after one, in order, as many as asked for (-1: all).
constexpr const char* kIdQuery = "SELECT id FROM user WHERE id > ?1 ORDER BY id LIMIT ?2";

// One block of users: their names, the properties the door shows and the
// two groups the level comes from, in one statement. Column 1 tells which
// table a row comes from. No password property is among those selected.
constexpr const char* kBlockQuery =
    "SELECT id, 0, user_name, NULL FROM user WHERE id BETWEEN ?1 AND ?2 "
    "UNION ALL "
    "SELECT user_id, 1, prop_name, prop_value FROM user_property "
    "WHERE user_id BETWEEN ?1 AND ?2 AND prop_name IN ('real_name', 'location', 'sex', 'birthdate', "
    "'account_created', 'last_login_timestamp', 'login_count', 'ul_total_count', 'ul_total_bytes', "
    "'dl_total_count', 'dl_total_bytes') "
    "UNION ALL "
    "SELECT user_id, 2, group_name, NULL FROM user_group_member "
    "WHERE user_id BETWEEN ?1 AND ?2 AND group_name IN ('sysops', 'users')";

// A walk by names: every user after an id, in id order, with the handle
// and the real name (through the property index, one look-up a user).
constexpr const char* kWalkQuery =
    "SELECT u.id, u.user_name, p.prop_value FROM user u "
    "LEFT JOIN user_property p ON p.user_id = u.id AND p.prop_name = 'real_name' "
    "WHERE u.id > ?1 ORDER BY u.id";

// A column's text, valid until the statement steps on.
std::string_view Text(sqlite3_stmt* s, int column) {
  const unsigned char* t = Sqlite()->column_text(s, column);
  return t ? std::string_view(reinterpret_cast<const char*>(t), static_cast<std::size_t>(Sqlite()->column_bytes(s, column)))
           : std::string_view();
}

// A user's name in CP437 for the walk: ASCII as it is, anything else
// converted into room.
std::string_view WalkText(std::string_view utf8, std::string& room) {
  for (char c : utf8)
    if (static_cast<unsigned char>(c) >= 0x80) {
      room = Utf8ToCp437(utf8);
      return room;
    }
  return utf8;
}

void LogFailure(const std::string& what) {
  // SQLite's messages and the path: no value of the database is in them.
  WriteLog("User base " + EnigmaBase.path + ": " + what);
}

// The path as a SQLite URI ("file:" and the path, percent-encoded).
std::string FileUri(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : path) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::strchr("/-._~", c)) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

void CloseDb() {
  if (!EnigmaBase.db && !EnigmaBase.blockQuery && !EnigmaBase.walkQuery && !EnigmaBase.versionQuery)
    return;  // and SQLite stays unloaded
  for (sqlite3_stmt** q : {&EnigmaBase.blockQuery, &EnigmaBase.walkQuery, &EnigmaBase.versionQuery}) {
    if (*q) Sqlite()->finalize(*q);
    *q = nullptr;
  }
  if (EnigmaBase.db) Sqlite()->close_v2(EnigmaBase.db);
  EnigmaBase.db = nullptr;
  EnigmaBase.immutable = false;
}

// The way every connection reaches the files: SQLite's own for this
// system, except that it never makes or removes a file of the database's.
// SQLite's read-only open would make the write-ahead log and its shared
// index beside a database in WAL mode that has none (its board stopped, or
// between callers), and leave them there, the door's user's files, which
// the board may then be unable to write. Here the log is opened only where
// it is, and read-only; the index, by readonly_shm, only where it is and
// read-only too; the database's own files are never removed.
constexpr const char* kVfsName = "vok-readonly";

sqlite3_vfs* BaseVfs() {
  static sqlite3_vfs* base = Sqlite()->vfs_find(nullptr);
  return base;
}

int OpenExisting(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  // The database, its journals and its log; scratch files of a statement
  // (no name, or the temporary kinds) are SQLite's own, away from the
  // board's directory, and stay as asked.
  constexpr int kBoardFiles = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL | SQLITE_OPEN_SUPER_JOURNAL;
  if (name != nullptr && (flags & kBoardFiles) != 0) {
    flags &= ~(SQLITE_OPEN_CREATE | SQLITE_OPEN_READWRITE | SQLITE_OPEN_DELETEONCLOSE | SQLITE_OPEN_EXCLUSIVE);
    flags |= SQLITE_OPEN_READONLY;
  }
  return BaseVfs()->xOpen(BaseVfs(), name, file, flags, outFlags);
}

int RemoveNothing(sqlite3_vfs*, const char*, int) { return SQLITE_IOERR_DELETE; }

// Registers the door's VFS once; false when SQLite has no VFS to stand on.
bool ReadOnlyVfs() {
  static const bool registered = [] {
    sqlite3_vfs* base = BaseVfs();
    if (!base) return false;
    static sqlite3_vfs vfs = *base;
    vfs.pNext = nullptr;
    vfs.zName = kVfsName;
    vfs.xOpen = OpenExisting;
    vfs.xDelete = RemoveNothing;
    return Sqlite()->vfs_register(&vfs, 0) == SQLITE_OK;
  }();
  return registered;
}

std::string Message(int rc) {
  if (EnigmaBase.db) return Sqlite()->errmsg(EnigmaBase.db);
  return EnigmaBase.openError.empty() ? std::string(Sqlite()->errstr(rc)) : EnigmaBase.openError;
}

// Opens the database read-only, through the door's VFS: sharing the
// board's write-ahead log and its index where they are, or as an immutable
// file, which takes no locks and reads no log; the SQLite result.
int OpenDb(bool immutable) {
  CloseDb();
  EnigmaBase.openError.clear();
  if (!ReadOnlyVfs()) return SQLITE_CANTOPEN;
  const std::string name = FileUri(EnigmaBase.hostPath) + (immutable ? "?mode=ro&immutable=1" : "?mode=ro&readonly_shm=1");
  int rc = Sqlite()->open_v2(name.c_str(), &EnigmaBase.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, kVfsName);
  ++EnigmaBase.connections;
  EnigmaBase.immutable = immutable;
  if (rc == SQLITE_OK) rc = Sqlite()->busy_timeout(EnigmaBase.db, kBusyTimeoutMs);
  // Closing never checkpoints (it could not write anyway), and a sort
  // never spills into a file.
  if (rc == SQLITE_OK) rc = Sqlite()->db_config(EnigmaBase.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  if (rc == SQLITE_OK) rc = Sqlite()->exec(EnigmaBase.db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = Sqlite()->prepare_v3(EnigmaBase.db, kBlockQuery, -1, SQLITE_PREPARE_PERSISTENT, &EnigmaBase.blockQuery,
                              nullptr);
  if (rc == SQLITE_OK)
    rc = Sqlite()->prepare_v3(EnigmaBase.db, kWalkQuery, -1, SQLITE_PREPARE_PERSISTENT, &EnigmaBase.walkQuery,
                              nullptr);
  if (rc == SQLITE_OK)
    rc = Sqlite()->prepare_v3(EnigmaBase.db, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT,
                              &EnigmaBase.versionQuery, nullptr);
  if (rc != SQLITE_OK) {
    const std::string why = Message(rc);  // before the connection goes
    CloseDb();
    EnigmaBase.openError = why;
  }
  return rc;
}


EnigmaFiles LookAtFiles() {
  const std::string& p = EnigmaBase.hostPath;
  return {host::FileStampOf(p), host::FileStampOf(p + "-wal"), host::FileStampOf(p + "-shm")};
}

// True for a database in WAL mode with neither its log nor the log's index
// beside it (its board stopped, and SQLite removed them): a shared
// connection would only find that SQLite has to make them, so the read goes
// to an immutable one at once (the connection made for nothing was a tenth
// of an ENiGMA board's first screen).
bool SharedReadWouldMakeFiles(const EnigmaFiles& files) {
  if (files.wal.exists || files.shm.exists) return false;
  // The header's write and read versions: 2 for WAL mode.
  std::uint8_t head[20];
  return host::ReadFileStart(EnigmaBase.hostPath, head, sizeof head) && head[18] == 2 && head[19] == 2;
}

// Runs a read (read() steps the statements and gives the SQLite result; it
// may run again, so it fills its output afresh each time). It runs on the
// shared connection, which sees what the board has in its log; where that
// would need a file made (a database in WAL mode without its log or the
// log's index: no board at work), on an immutable one, which is the
// database as its file holds it, for as long as none of its files changes
// (the immutable connection takes no locks and keeps what it read: a change
// during a read makes the read run again, a change between reads puts the
// shared connection back).
template <class Read>
int RunRead(Read read) {
  int rc = SQLITE_OK;
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (EnigmaBase.db && EnigmaBase.immutable && !(LookAtFiles() == EnigmaBase.immutableFiles)) CloseDb();
    if (!EnigmaBase.db) rc = SharedReadWouldMakeFiles(LookAtFiles()) ? SQLITE_CANTOPEN : OpenDb(false);
    else rc = SQLITE_OK;
    if (rc == SQLITE_OK) rc = read();
    if (!EnigmaBase.immutable) {
      if ((rc & 0xFF) != SQLITE_CANTOPEN) return rc;
      // Only a file SQLite would have had to make was missing: read the
      // database as its file holds it.
      const EnigmaFiles files = LookAtFiles();
      rc = OpenDb(true);
      if (rc != SQLITE_OK) return rc;
      EnigmaBase.immutableFiles = files;
      if (files.wal.exists && files.wal.size > 0 && !EnigmaBase.toldStale) {
        EnigmaBase.toldStale = true;
        LogFailure("its write-ahead log cannot be read (no readable index beside it); read as it was last "
                   "checkpointed, recent changes may not show");
      }
      rc = read();
    }
    if (LookAtFiles() == EnigmaBase.immutableFiles) return rc;
    CloseDb();  // a file changed while it read: again, the way the files are now
  }
  return rc;
}

void SetProperty(EnigmaUser& e, std::string_view name, std::string_view value) {
  if (name == "real_name") e.realName = value;
  else if (name == "location") e.location = value;
  else if (name == "sex") e.sex = value;
  else if (name == "birthdate") e.birthDate = value;
  else if (name == "account_created") e.accountCreated = value;
  else if (name == "last_login_timestamp") e.lastLogin = value;
  else if (name == "login_count") e.loginCount = DecimalValue(value);
  else if (name == "ul_total_count") e.uploads = DecimalValue(value);
  else if (name == "ul_total_bytes") e.uploadBytes = DecimalValue(value);
  else if (name == "dl_total_count") e.downloads = DecimalValue(value);
  else if (name == "dl_total_bytes") e.downloadBytes = DecimalValue(value);
}

}  // namespace

std::uint16_t EnigmaLevel(const EnigmaUser& e) {
  if (e.id == 1 || e.inSysops) return 100;
  return e.inUsers ? 30 : 10;
}

bool EnigmaBirthGiven(std::string_view birthDate, std::string_view accountCreated) {
  IsoStamp b;
  if (!ParseIsoStamp(birthDate, b)) return false;
  if (birthDate == accountCreated) return false;
  const CivilTime& w = b.written;
  if (w.hour == 0 && w.minute == 0 && w.second == 0 && b.millis == 0) return true;
  // A date typed in on a board east or west of UTC: midnight UTC, written
  // in the board's own offset.
  return b.hasZone && b.millis == 0 && UnixSecondsOf(b) % 86400 == 0;
}

void EnigmaUserToRecord(const EnigmaUser& e, UserView u) {
  SetNames(u, Utf8ToCp437(e.realName), Utf8ToCp437(e.userName));
  u.SetLocation(Utf8ToCp437(e.location));
  u.SetSex(SexByte(e.sex));
  IsoStamp s;
  if (EnigmaBirthGiven(e.birthDate, e.accountCreated) && ParseIsoStamp(e.birthDate, s))
    u.SetBirthDate(RecordDate(s.written.year, s.written.month, s.written.day));
  if (ParseIsoStamp(e.accountCreated, s)) SetFirstCallStamp(u, s);
  if (ParseIsoStamp(e.lastLogin, s)) SetLastCallStamp(u, s);
  u.SetTimesCalled(CountField(e.loginCount));
  u.SetSecurity(EnigmaLevel(e));
  u.SetUploads(CountField(e.uploads));
  u.SetUploadsK(KilobytesField(e.uploadBytes));
  u.SetDownloads(CountField(e.downloads));
  u.SetDownloadsK(KilobytesField(e.downloadBytes));
}

namespace {

// Learns more of the users' ids, in id order: up to want of them in all
// (all for a negative want); the SQLite result. The ids learnt are kept
// until the base is closed.
int LearnIds(std::int64_t want) {
  std::vector<std::int64_t>& ids = EnigmaBase.ids;
  if (EnigmaBase.idsComplete || (want >= 0 && static_cast<std::int64_t>(ids.size()) >= want)) return SQLITE_OK;
  const std::size_t had = ids.size();
  const std::int64_t limit = want < 0 ? -1 : want - static_cast<std::int64_t>(had);
  int rc = RunRead([&] {
    ids.resize(had);
    sqlite3_stmt* s = nullptr;
    int r = Sqlite()->prepare_v2(EnigmaBase.db, kIdQuery, -1, &s, nullptr);
    if (r == SQLITE_OK) {
      Sqlite()->bind_int64(s, 1, had == 0 ? INT64_MIN : ids.back());
      Sqlite()->bind_int64(s, 2, limit);
      while ((r = Sqlite()->step(s)) == SQLITE_ROW) ids.push_back(Sqlite()->column_int64(s, 0));
      if (r == SQLITE_DONE) r = SQLITE_OK;
    }
    Sqlite()->finalize(s);
    return r;
  });
  if (rc == SQLITE_OK && (limit < 0 || static_cast<std::int64_t>(ids.size() - had) < limit))
    EnigmaBase.idsComplete = true;
  return rc;
}

// The connection's data_version: another connection's write changes it.
int DataVersion(std::int64_t& version) {
  sqlite3_stmt* q = EnigmaBase.versionQuery;
  Sqlite()->reset(q);
  int r = Sqlite()->step(q);
  if (r == SQLITE_ROW) {
    version = Sqlite()->column_int64(q, 0);
    r = SQLITE_OK;
  }
  Sqlite()->reset(q);
  return r;
}

// Learns the rest of the ids, as LearnIds(-1) does, and every user's names
// with them, in one read; the SQLite result. The data_version is read
// first: a write between the two makes the names newer than the version
// they are kept with, so the next walk asks the database; never the other
// way round.
int LearnIdsAndNames() {
  std::vector<std::int64_t>& ids = EnigmaBase.ids;
  EnigmaBaseState::Names& n = EnigmaBase.names;
  if (EnigmaBase.idsComplete && n.connection != 0) return SQLITE_OK;
  // All the ids may be learnt already (a base of fewer users than the
  // first read learns), the names not.
  const bool idsToo = !EnigmaBase.idsComplete;
  const std::size_t had = ids.size();
  const int rc = RunRead([&] {
    ids.resize(had);
    n = {};
    int r = DataVersion(n.version);
    if (r != SQLITE_OK) return r;
    sqlite3_stmt* q = EnigmaBase.walkQuery;
    Sqlite()->reset(q);
    Sqlite()->bind_int64(q, 1, INT64_MIN);
    std::string room;
    while ((r = Sqlite()->step(q)) == SQLITE_ROW) {
      const std::int64_t id = Sqlite()->column_int64(q, 0);
      if (idsToo && (had == 0 || id > ids[had - 1])) ids.push_back(id);
      n.ids.push_back(id);
      n.text += WalkText(Text(q, 2), room);
      n.ends.push_back(static_cast<std::uint32_t>(n.text.size()));
      n.text += WalkText(Text(q, 1), room);
      n.ends.push_back(static_cast<std::uint32_t>(n.text.size()));
    }
    Sqlite()->reset(q);
    if (r != SQLITE_DONE) return r;
    n.connection = EnigmaBase.connections;
    return SQLITE_OK;
  });
  if (rc == SQLITE_OK) EnigmaBase.idsComplete = true;
  else n = {};
  return rc;
}

// True when the names the count read are the database's still: read on
// the connection there is now (RunRead connects afresh when an immutable
// file's files change), and nobody has written since.
bool NamesCurrent() {
  const EnigmaBaseState::Names& n = EnigmaBase.names;
  if (n.connection == 0) return false;
  std::int64_t version = 0;
  const int rc = RunRead([&] { return DataVersion(version); });
  return rc == SQLITE_OK && EnigmaBase.db && n.connection == EnigmaBase.connections && version == n.version;
}

// Opens the database at the host path and reads the ids of its users; false,
// with the reason logged, when it cannot be opened or read or lacks the
// board's tables.
bool OpenDatabase(const std::string& hostPath) {
  if (!host::IsRegularFile(hostPath)) return false;
  std::string loadError;
  if (!Sqlite(&loadError)) {
    LogFailure("the SQLite library cannot be loaded: " + loadError);
    EnigmaBase.missing = "libsqlite3.so.0 (SQLite 3.20 or later)";
    EnigmaBase.failure = "   " + EnigmaBase.path +
                         " is an ENiGMA\xab user base, read through the SQLite library, which cannot be loaded (" +
                         loadError + "): install the package libsqlite3-0.";
    return false;
  }
  EnigmaBase.hostPath = hostPath;
  // The first page's ids; the rest when the users are counted.
  const int rc = LearnIds(kFirstIds);
  if (rc != SQLITE_OK) {
    LogFailure(Message(rc));
    EnigmaBase.failure = "   " + EnigmaBase.path + " cannot be read as an ENiGMA\xab user base: " + Message(rc) + ".";
    return false;
  }
  return true;
}

}  // namespace

int OpenEnigmaBase(const std::string& path) {
  CloseEnigmaBase();
  EnigmaBase.path = path;
  int err = host::kOk;
  const std::string hostPath = host::CurrentFiles().HostPath(path, err);
  if (err != host::kOk || !OpenDatabase(hostPath)) {
    std::string missing = std::move(EnigmaBase.missing), failure = std::move(EnigmaBase.failure);
    CloseEnigmaBase();
    EnigmaBase.missing = std::move(missing);
    EnigmaBase.failure = std::move(failure);
    return host::kFileNotFound;
  }
  return host::kOk;
}

namespace {

// The ids of a block of users: first .. first + count - 1, cut to the ids
// there are.
struct IdBlock {
  std::vector<std::int64_t>::const_iterator begin, end;
  std::size_t Size() const { return static_cast<std::size_t>(end - begin); }
};

bool BlockOf(std::int32_t first, int count, IdBlock& b) {
  if (first >= 0 && count > 0) LearnIds(static_cast<std::int64_t>(first) + count);
  const std::vector<std::int64_t>& ids = EnigmaBase.ids;
  if (first < 0 || count <= 0 || static_cast<std::size_t>(first) >= ids.size()) return false;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), ids.size() - static_cast<std::size_t>(first));
  b.begin = ids.begin() + first;
  b.end = b.begin + static_cast<std::ptrdiff_t>(n);
  return true;
}

// Runs a block query (the statement *query of the connection as it is
// when the read runs) over the block: start() first, then row(q, k) for
// each row of the k-th user of it (rows of users added since the start are
// passed over). False when the query failed, which is logged.
template <class Start, class Row>
bool StepBlock(sqlite3_stmt* EnigmaBaseState::*query, const IdBlock& b, Start start, Row row) {
  const int rc = RunRead([&] {
    sqlite3_stmt* q = EnigmaBase.*query;
    start();
    Sqlite()->reset(q);
    Sqlite()->bind_int64(q, 1, *b.begin);
    Sqlite()->bind_int64(q, 2, *(b.end - 1));
    int r;
    while ((r = Sqlite()->step(q)) == SQLITE_ROW) {
      const auto at = std::lower_bound(b.begin, b.end, Sqlite()->column_int64(q, 0));
      if (at == b.end || *at != Sqlite()->column_int64(q, 0)) continue;  // a user added since the start
      row(q, static_cast<std::size_t>(at - b.begin));
    }
    Sqlite()->reset(q);
    return r == SQLITE_DONE ? SQLITE_OK : r;
  });
  if (rc == SQLITE_OK) return true;
  LogFailure(Message(rc));
  return false;
}

UserView Image(std::uint8_t* dest, std::size_t k) { return UserView(dest + k * kUserRecordSize); }

}  // namespace

namespace {

// Reads the users of the ids (in order) whole into record images from dest
// (each zeroed; a user removed meanwhile stays empty) with one query; the
// number filled, 0 when the query failed (logged).
int ReadUsersOfIds(std::vector<std::int64_t>::const_iterator begin, std::vector<std::int64_t>::const_iterator end,
                   std::uint8_t* dest) {
  if (!EnigmaBase.blockQuery || begin == end) return 0;
  const IdBlock b{begin, end};
  std::vector<EnigmaUser> users;
  std::vector<bool> present;
  const bool ok = StepBlock(
      &EnigmaBaseState::blockQuery, b,
      [&] {
        users.assign(b.Size(), EnigmaUser{});
        present.assign(b.Size(), false);
        for (std::size_t k = 0; k < b.Size(); ++k) users[k].id = b.begin[static_cast<std::ptrdiff_t>(k)];
      },
      [&](sqlite3_stmt* q, std::size_t k) {
        EnigmaUser& e = users[k];
        const std::string_view name = Text(q, 2);
        switch (Sqlite()->column_int(q, 1)) {
          case 0:
            e.userName = name;
            present[k] = true;
            break;
          case 1: SetProperty(e, name, Text(q, 3)); break;
          default:
            if (name == "sysops") e.inSysops = true;
            else if (name == "users") e.inUsers = true;
            break;
        }
      });
  if (!ok) return 0;
  const HeldLocalZone zone;
  for (std::size_t k = 0; k < b.Size(); ++k) {
    std::memset(Image(dest, k).Data(), 0, kUserRecordSize);
    if (present[k]) EnigmaUserToRecord(users[k], Image(dest, k));
  }
  return static_cast<int>(b.Size());
}

}  // namespace

int ReadEnigmaUsers(std::int32_t first, int count, std::uint8_t* dest) {
  IdBlock b;
  if (!BlockOf(first, count, b)) return 0;
  return ReadUsersOfIds(b.begin, b.end, dest);
}

bool EnigmaBaseCounted() { return EnigmaBase.idsComplete; }

std::size_t EnigmaBaseCount() {
  if (LearnIdsAndNames() != SQLITE_OK) LogFailure(Message(SQLITE_ERROR));
  return EnigmaBase.ids.size();
}

bool WalkEnigmaUsers(UserWalk& w, NameTest test) {
  if (!EnigmaBase.walkQuery) return false;
  if (NamesCurrent()) {
    const EnigmaBaseState::Names& n = EnigmaBase.names;
    const std::string_view text = n.text;
    auto k = static_cast<std::size_t>(
        w.index < 0 ? 0 : std::upper_bound(n.ids.begin(), n.ids.end(), w.next) - n.ids.begin());
    for (; k < n.ids.size(); ++k) {
      ++w.index;
      w.next = n.ids[k];
      const std::uint32_t from = k == 0 ? 0 : n.ends[2 * k - 1], name = n.ends[2 * k], handle = n.ends[2 * k + 1];
      if (test(RecordNames(text.substr(from, name - from), text.substr(name, handle - name)))) {
        w.at = w.next;
        return true;
      }
    }
    return false;
  }
  const UserWalk from = w;
  bool found = false;
  std::string nameRoom, handleRoom;
  const int rc = RunRead([&] {
    sqlite3_stmt* q = EnigmaBase.walkQuery;
    w = from;
    found = false;
    Sqlite()->reset(q);
    Sqlite()->bind_int64(q, 1, w.index < 0 ? INT64_MIN : w.next);
    int r;
    while ((r = Sqlite()->step(q)) == SQLITE_ROW) {
      ++w.index;
      w.next = Sqlite()->column_int64(q, 0);
      const UserNames names = RecordNames(WalkText(Text(q, 2), nameRoom), WalkText(Text(q, 1), handleRoom));
      if (test(names)) {
        found = true;
        w.at = w.next;
        break;
      }
    }
    // The statement ends its read at once: a walk that stopped at a user
    // holds no lock of the board's while the caller looks at the screen.
    Sqlite()->reset(q);
    return r == SQLITE_ROW || r == SQLITE_DONE ? SQLITE_OK : r;
  });
  if (rc != SQLITE_OK) {
    LogFailure(Message(rc));
    return false;
  }
  return found;
}

bool ReadWalkedEnigmaUser(const UserWalk& w, std::uint8_t* dest) {
  const std::vector<std::int64_t> one{w.at};
  return ReadUsersOfIds(one.begin(), one.end(), dest) == 1 && !ConstUserView(dest).Name().empty();
}

void CloseEnigmaBase() {
  CloseDb();
  EnigmaBase = EnigmaBaseState{};
}

std::optional<std::int64_t> EnigmaLoginCount(const std::string& path) {
  int err = host::kOk;
  const std::string hostPath = host::CurrentFiles().HostPath(path, err);
  if (err != host::kOk || !host::IsRegularFile(hostPath) || !Sqlite() || !ReadOnlyVfs()) return std::nullopt;
  // As for the users: the log shared where it is, else the file as it is.
  std::optional<std::int64_t> count;
  for (const char* mode : {"?mode=ro&readonly_shm=1", "?mode=ro&immutable=1"}) {
    sqlite3* db = nullptr;
    const std::string name = FileUri(hostPath) + mode;
    int rc = Sqlite()->open_v2(name.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, kVfsName);
    if (rc == SQLITE_OK) rc = Sqlite()->busy_timeout(db, kBusyTimeoutMs);
    if (rc == SQLITE_OK) rc = Sqlite()->db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_stmt* s = nullptr;
    if (rc == SQLITE_OK)
      rc = Sqlite()->prepare_v2(db, "SELECT stat_value FROM system_stat WHERE stat_name = 'login_count'", -1, &s,
                                nullptr);
    if (rc == SQLITE_OK) {
      rc = Sqlite()->step(s);
      if (rc == SQLITE_ROW) {
        const unsigned char* t = Sqlite()->column_text(s, 0);
        if (t) count = DecimalValue(reinterpret_cast<const char*>(t));
        rc = SQLITE_OK;
      } else if (rc == SQLITE_DONE) {
        rc = SQLITE_OK;
      }
    }
    if (s) Sqlite()->finalize(s);
    if (db) Sqlite()->close_v2(db);
    if ((rc & 0xFF) != SQLITE_CANTOPEN) break;
  }
  return count;
}
