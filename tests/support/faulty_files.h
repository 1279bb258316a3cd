// A file service that wraps the Linux one and fails on command: the Nth
// read from now, or every open for writing of paths containing a text. For
// the run-time error exit and the ignored-failure paths.
#pragma once

#include <string>
#include <string_view>

#include "platform/host.h"

namespace fakes {

class FaultyFiles final : public host::Files {
 public:
  int failReadAt = 0;               // the Nth Read from now fails (1 = the next); 0 never
  int readError = host::kDiskReadError;
  std::string failWriteOpensOf;     // opens with write access of paths containing this fail
  int reads = 0;                    // Read calls so far

  int Open(std::string_view path, std::uint8_t mode, host::FileHandle& out) override {
    if (!failWriteOpensOf.empty() && (mode & 0x07) != 0 &&
        path.find(failWriteOpensOf) != std::string_view::npos) {
      out = host::kNoFile;
      return host::kAccessDenied;
    }
    return real().Open(path, mode, out);
  }
  int Create(std::string_view path, host::FileHandle& out) override { return real().Create(path, out); }
  int OpenAppend(std::string_view path, host::FileHandle& out) override { return real().OpenAppend(path, out); }
  int Read(host::FileHandle f, void* buf, std::size_t n, std::size_t& got) override {
    if (++reads == failReadAt) {
      got = 0;
      return readError;
    }
    return real().Read(f, buf, n, got);
  }
  int Write(host::FileHandle f, const void* buf, std::size_t n) override { return real().Write(f, buf, n); }
  int Seek(host::FileHandle f, std::int64_t pos) override { return real().Seek(f, pos); }
  int Tell(host::FileHandle f, std::int64_t& pos) override { return real().Tell(f, pos); }
  int Size(host::FileHandle f, std::int64_t& size) override { return real().Size(f, size); }
  int Sync(host::FileHandle f) override { return real().Sync(f); }
  int Close(host::FileHandle f) override { return real().Close(f); }
  int Erase(std::string_view path) override { return real().Erase(path); }
  bool Exists(std::string_view path, std::uint8_t attrMask) override { return real().Exists(path, attrMask); }
  int GetCurrentDir(std::string& out) override { return real().GetCurrentDir(out); }
  int ChangeDir(std::string_view path) override { return real().ChangeDir(path); }
  std::string HostPath(std::string_view path, int& err) override { return real().HostPath(path, err); }

 private:
  static host::Files& real() { return host::LinuxFiles(); }
};

}  // namespace fakes
