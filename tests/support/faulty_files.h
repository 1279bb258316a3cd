// A file service that wraps the Linux one and fails on command: the Nth
// read from now, opens for writing, appends or creations of paths containing
// a text, or writes to such files after some of their bytes went to disk (a
// disk that fills up in the middle of a write). A hook runs before every
// read, for another node changing a file under the program.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace fakes {

class FaultyFiles final : public host::Files {
 public:
  int failReadAt = 0;               // the Nth Read from now fails (1 = the next); 0 never
  int readError = host::kDiskReadError;
  std::string failWriteOpensOf;     // opens with write access of paths containing this fail
  std::string failCreatesOf;        // Create and OpenAppend of paths containing this fail
  std::string failWritesOf;         // Writes to files whose path contains this fail ...
  std::size_t writeFailAfter = 0;   // ... after this many bytes of the write reached the file,
  int writesToFail = 1;             // ... this many of them; the later ones go through
  int writeError = host::kDiskWriteError;
  int reads = 0;                    // Read calls so far
  int failedWrites = 0;             // writes failed so far
  // Runs before every Read with the file's path and the bytes asked for.
  std::function<void(const std::string& path, std::size_t n)> beforeRead;

  int Open(std::string_view path, std::uint8_t mode, host::FileHandle& out) override {
    if (Matches(failWriteOpensOf, path) && (mode & 0x07) != 0) {
      out = host::kNoFile;
      return host::kAccessDenied;
    }
    return Note(path, real().Open(path, mode, out), out);
  }
  int Create(std::string_view path, host::FileHandle& out, host::FileOwner owner) override {
    if (Matches(failCreatesOf, path)) return Refuse(out);
    return Note(path, real().Create(path, out, owner), out);
  }
  int OpenAppend(std::string_view path, host::FileHandle& out) override {
    if (Matches(failCreatesOf, path)) return Refuse(out);
    return Note(path, real().OpenAppend(path, out), out);
  }
  int Read(host::FileHandle f, void* buf, std::size_t n, std::size_t& got) override {
    if (beforeRead) beforeRead(PathOf(f), n);
    if (++reads == failReadAt) {
      got = 0;
      return readError;
    }
    return real().Read(f, buf, n, got);
  }
  int Write(host::FileHandle f, const void* buf, std::size_t n) override {
    if (failedWrites < writesToFail && Matches(failWritesOf, PathOf(f))) {
      ++failedWrites;
      if (writeFailAfter > 0) real().Write(f, buf, std::min(n, writeFailAfter));
      return writeError;
    }
    return real().Write(f, buf, n);
  }
  int Seek(host::FileHandle f, std::int64_t pos) override { return real().Seek(f, pos); }
  int Tell(host::FileHandle f, std::int64_t& pos) override { return real().Tell(f, pos); }
  int Size(host::FileHandle f, std::int64_t& size) override { return real().Size(f, size); }
  int Sync(host::FileHandle f) override { return real().Sync(f); }
  int Close(host::FileHandle f) override {
    paths_.erase(f);
    return real().Close(f);
  }
  int Erase(std::string_view path, host::FileOwner owner) override { return real().Erase(path, owner); }
  bool Exists(std::string_view path, std::uint8_t attrMask) override { return real().Exists(path, attrMask); }
  int GetCurrentDir(std::string& out) override { return real().GetCurrentDir(out); }
  int ChangeDir(std::string_view path) override { return real().ChangeDir(path); }
  std::string HostPath(std::string_view path, int& err) override { return real().HostPath(path, err); }

 private:
  static host::Files& real() { return host::LinuxFiles(); }
  static bool Matches(const std::string& what, std::string_view path) {
    return !what.empty() && path.find(what) != std::string_view::npos;
  }
  static int Refuse(host::FileHandle& out) {
    out = host::kNoFile;
    return host::kAccessDenied;
  }
  // Keeps the path of a handle just opened.
  int Note(std::string_view path, int err, const host::FileHandle& f) {
    if (err == host::kOk) paths_[f] = std::string(path);
    return err;
  }
  std::string PathOf(host::FileHandle f) const {
    auto p = paths_.find(f);
    return p == paths_.end() ? std::string() : p->second;
  }
  std::map<host::FileHandle, std::string> paths_;  // the path each open handle was opened by
};

}  // namespace fakes
