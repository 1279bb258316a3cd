// Files as the door asks about them, over the host's file service.
#include "kit/core/kit_files.h"

#include "kit/core/runtime.h"
#include "platform/host.h"

// Opens, reads and closes files through the host's file service. Failures to open or close come
// back as results, while a failed read is a run-time error.
bool FileExists(std::string_view path) {
  host::Files& files = host::CurrentFiles();
  host::FileHandle f = host::kNoFile;
  if (files.Open(path, host::open_mode::kRead, f) != host::kOk) return false;
  files.Close(f);
  return true;
}

int OpenForReading(std::string_view path, KitFile& f) {
  host::FileHandle h = host::kNoFile;
  const int err = host::CurrentFiles().Open(path, host::open_mode::kRead, h);
  f.handle = err == host::kOk ? h : -1;
  return err;
}

__attribute__((noinline)) std::size_t ReadBlock(KitFile& f, void* buf, std::size_t n) {
  std::size_t got = 0;
  const int err = host::CurrentFiles().Read(f.handle, buf, n, got);
  // The error is reported at the caller's address, which holds only while this function is not
  // inlined.
  if (err != host::kOk) RunErrorAt(err, __builtin_return_address(0));
  return got;
}

int CloseFile(KitFile& f) {
  // Closing a file that is not open counts as success.
  if (!f.IsOpen()) return host::kOk;
  const int err = host::CurrentFiles().Close(f.handle);
  f.handle = -1;
  return err;
}
