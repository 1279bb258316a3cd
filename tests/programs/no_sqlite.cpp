// Stands in for the SQLite library where a test needs one that cannot
// serve: loadable under its name, with none of its calls.
extern "C" int no_sqlite_here() { return 0; }
