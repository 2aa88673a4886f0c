// Makes one call that would change a file or a folder, for the test of the
// fault shim's forbid-changes: `change_probe CALL FOLDER` makes CALL on
// the file FOLDER/file and the folder FOLDER/folder, which the test has
// made (a new name in FOLDER where the call makes one). Exits with 0 when
// the call went through and 1 when it failed; under forbid-changes the
// shim ends it with its own status before either.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: change_probe CALL FOLDER\n");
    // Status 2 marks wrong use, apart from a call that went through (0) or failed (1).
    return 2;
  }
  const std::string folder = argv[2];
  const std::string file = folder + "/file";
  const std::string made = folder + "/made";
  const std::string inFolder = folder + "/folder";
  const char* f = file.c_str();
  const char* m = made.c_str();
  // Opened read-only, as is the file below, so that forbid-changes lets both pass and the process
  // ends at the chosen call, not here. O_TMPFILE contains the O_DIRECTORY bit, but the shim looks
  // for all its bits, so this flag alone does not count as a change.
  const int at = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // fchmod and futimens need no write access on their descriptor, so this one can serve them.
  const int readOnly = ::open(f, O_RDONLY | O_CLOEXEC);
  // Zeros set both access and modification time to the start of 1970; passing no times would mean
  // the current time.
  const timespec times[2] = {{0, 0}, {0, 0}};
  const timeval oldTimes[2] = {{0, 0}, {0, 0}};
  const utimbuf oldTime{0, 0};
  // mkstemp overwrites the six X's in place, so the pattern must be a writable string.
  std::string pattern = folder + "/madeXXXXXX";

  // Building the map runs none of the calls; the lambdas refer to the locals above, which live
  // until main returns.
  const std::map<std::string, std::function<bool()>> calls = {
      {"open", [&] { return ::open(f, O_WRONLY | O_CLOEXEC) >= 0; }},
      {"open-create", [&] { return ::open(m, O_WRONLY | O_CREAT | O_CLOEXEC, 0644) >= 0; }},
      {"openat", [&] { return ::openat(at, "file", O_RDWR | O_CLOEXEC) >= 0; }},
      {"openat-tmpfile",
       [&] { return ::openat(at, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) >= 0; }},
      {"creat", [&] { return ::creat(m, 0644) >= 0; }},
      {"fopen", [&] { return std::fopen(f, "a") != nullptr; }},
      {"ofstream",
       [&] {
         // Opening for output truncates the file, so this is a change though nothing is written.
         std::ofstream out(file);
         return out.is_open();
       }},
      {"mkstemp", [&] { return ::mkstemp(pattern.data()) >= 0; }},
      {"link", [&] { return ::link(f, m) == 0; }},
      {"linkat", [&] { return ::linkat(at, "file", at, "made", 0) == 0; }},
      {"symlink", [&] { return ::symlink("file", m) == 0; }},
      {"symlinkat", [&] { return ::symlinkat("file", at, "made") == 0; }},
      {"rename", [&] { return ::rename(f, m) == 0; }},
      {"renameat", [&] { return ::renameat(at, "file", at, "made") == 0; }},
      {"renameat2", [&] { return ::renameat2(at, "file", at, "made", RENAME_NOREPLACE) == 0; }},
      {"filesystem-rename",
       [&] {
         // With an error_code a failure is reported instead of thrown, and so ends in status 1.
         std::error_code error;
         std::filesystem::rename(file, made, error);
         return !error;
       }},
      {"unlink", [&] { return ::unlink(f) == 0; }},
      {"unlinkat", [&] { return ::unlinkat(at, "file", 0) == 0; }},
      {"remove", [&] { return std::remove(f) == 0; }},
      {"filesystem-remove",
       [&] {
         // remove gives false both on an error and when there is no such file.
         std::error_code error;
         return std::filesystem::remove(file, error);
       }},
      {"rmdir", [&] { return ::rmdir(inFolder.c_str()) == 0; }},
      {"mkdir", [&] { return ::mkdir(m, 0755) == 0; }},
      {"mkdirat", [&] { return ::mkdirat(at, "made", 0755) == 0; }},
      {"filesystem-create_directory",
       [&] {
         // Gives false also when the folder already exists, so the name must be new.
         std::error_code error;
         return std::filesystem::create_directory(made, error);
       }},
      {"mkfifo", [&] { return ::mkfifo(m, 0644) == 0; }},
      {"chmod", [&] { return ::chmod(f, 0600) == 0; }},
      {"fchmod", [&] { return ::fchmod(readOnly, 0600) == 0; }},
      {"fchmodat", [&] { return ::fchmodat(at, "file", 0600, 0) == 0; }},
      {"chown", [&] { return ::chown(f, ::getuid(), ::getgid()) == 0; }},
      {"truncate", [&] { return ::truncate(f, 0) == 0; }},
      {"ftruncate", [&] { return ::ftruncate(readOnly, 0) == 0; }},
      {"utimensat", [&] { return ::utimensat(at, "file", times, 0) == 0; }},
      {"futimens", [&] { return ::futimens(readOnly, times) == 0; }},
      {"utimes", [&] { return ::utimes(f, oldTimes) == 0; }},
      {"utime", [&] { return ::utime(f, &oldTime) == 0; }},
  };
  const auto call = calls.find(argv[1]);
  if (call == calls.end()) {
    std::fprintf(stderr, "change_probe: no call %s\n", argv[1]);
    return 2;
  }
  // The chosen change is tried only here; a descriptor it opens stays open until the process ends.
  return call->second() ? 0 : 1;
}
