// The door's walks through USERS.BBS at scale: SearchList (a name fragment
// that matches nobody, so every record is read and compared) and the
// information screen's FindExact walk (the whole name of the file's last
// user), over user files of 1,000, 10,000, 32,767 and 100,000 users, against
// `grep -c` reading the same file for the same text in the same run.
//
// The door's code runs in this process on the real host files, with the
// door text device on standard output sending an ANSI caller's bytes to a
// link that discards them; the clock is a fake, so the door's own pauses
// (the not-found blink) cost no time. grep runs as a child process, its
// time from fork to exit. Figures are medians of several runs after one
// warming run, with the file in the page cache for both.
//
//   search_bench [RUNS]     Markdown for BENCHMARKS.md on standard output
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench/search_rig.h"

namespace fs = std::filesystem;

namespace {

using bench::DoorRig;
using bench::GrepSeconds;
using bench::Median;

std::string UserName(int i) {
  char name[36];
  std::snprintf(name, sizeof name, "Member %06d Surname", i);
  return name;
}

void WriteUsers(const fs::path& file, int n) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  std::vector<std::uint8_t> rec(kUserRecordSize);
  for (int i = 0; i < n; ++i) {
    std::fill(rec.begin(), rec.end(), 0);
    UserView u(rec.data());
    u.SetName(UserName(i));
    u.SetHandle("Handle" + std::to_string(i));
    u.SetLocation("Harbour City");
    u.SetSecurity(10);
    out.write(reinterpret_cast<const char*>(rec.data()), static_cast<std::streamsize>(rec.size()));
  }
}

struct Row {
  int users;
  double search, find, grepMiss, grepLast;
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  char tmpl[] = "/tmp/vok_search.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const fs::path work = tmpl;
  // The report goes to the real standard output; std::cout is the door's.
  static std::ostream out(std::cout.rdbuf());
  std::vector<Row> rows;
  const std::string miss = "Zebra";  // in no name: every record is compared
  for (int n : {1000, 10000, 32767, 100000}) {
    const fs::path dir = work / std::to_string(n);
    fs::create_directories(dir);
    WriteUsers(dir / "USERS.BBS", n);
    const std::string last = UserName(n - 1);
    std::vector<double> search, find, grepMiss, grepLast;
    {
      DoorRig rig(dir);
      for (int r = 0; r <= runs; ++r) {
        Search.SearchText = miss.c_str();
        const double s = rig.Time(SearchList);
        // The information screen waits for Enter once the user is shown.
        rig.keyboard.Type("\r");
        Search.SearchText = last.c_str();
        const double f = rig.Time(ShowUserInfo);
        if (UserInfo.FindStatus != kFindMatched) {
          std::fprintf(stderr, "search_bench: the last user was not found\n");
          return 1;
        }
        const double gm = GrepSeconds(miss, dir / "USERS.BBS"), gl = GrepSeconds(last, dir / "USERS.BBS");
        if (r == 0) continue;  // warming run
        search.push_back(s);
        find.push_back(f);
        grepMiss.push_back(gm);
        grepLast.push_back(gl);
      }
    }
    rows.push_back({n, Median(search), Median(find), Median(grepMiss), Median(grepLast)});
    fs::remove(dir / "USERS.BBS");
  }
  fs::remove_all(work);

  std::vector<double> emptyGrep;
  {
    const fs::path empty = work.string() + ".empty";
    std::ofstream(empty).close();
    for (int r = 0; r < runs; ++r) emptyGrep.push_back(GrepSeconds(miss, empty));
    fs::remove(empty);
  }

  bool ok = true;
  char line[512];
  out << "| Users (file size) | SearchList, no match | grep -c, same text | ratio | FindExact walk to the last user "
         "(information screen) | grep -c, same name | ratio | SearchList ns per record |\n"
      << "|---|---|---|---|---|---|---|---|\n";
  for (const Row& r : rows) {
    const double rs = r.search / r.grepMiss, rf = r.find / r.grepLast;
    ok = ok && rs <= 3 && rf <= 3;
    std::snprintf(line, sizeof line, "| %d (%.1f MB) | %.2f ms | %.2f ms | %.2f%s | %.2f ms | %.2f ms | %.2f%s | %.0f |\n",
                  r.users, static_cast<double>(r.users) * kUserRecordSize / 1e6, r.search * 1e3,
                  r.grepMiss * 1e3, rs, rs <= 3 ? "" : " **missed**", r.find * 1e3, r.grepLast * 1e3, rf,
                  rf <= 3 ? "" : " **missed**", r.search * 1e9 / r.users);
    out << line;
  }
  std::snprintf(line, sizeof line,
                "\nMedians of %d runs. grep's figures include starting the process: grep -c on an empty file "
                "takes %.2f ms here. Target: the door within 3 times grep's time.\n",
                runs, Median(emptyGrep) * 1e3);
  out << line;
  out.flush();
  return ok ? 0 : 1;
}
