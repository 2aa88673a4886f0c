#include "files/folder_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>

#include "test_util.h"

namespace talvern {
namespace {

namespace fs = std::filesystem;

// Every entry of a folder of many blocks, its records of every length a
// name can give, comes once, with its kind where the file system tells it.
TEST(FolderReader, GivesEveryEntryOfAFolderOfManyBlocksOnce) {
  ScopedTempDir dir;
  std::map<std::string, unsigned char> expected = {{".", DT_DIR}, {"..", DT_DIR}};
  for (std::size_t length = 1; length <= 255; ++length) {
    std::string name(length, 'a');
    name[0] = static_cast<char>('A' + length % 26);
    name.back() = 'z';
    expected.emplace(name, DT_REG);
  }
  for (int i = 0; i < 3000; ++i) {
    expected.emplace("F" + std::to_string(i) + ".DAT", DT_REG);
  }
  for (const auto& [name, type] : expected) {
    if (name != "." && name != "..") {
      const int fd = ::open((dir.path() / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_LE(0, fd) << name;
      ::close(fd);
    }
  }
  fs::create_directory(dir.path() / "SUB");
  expected.emplace("SUB", DT_DIR);
  fs::create_symlink("F1.DAT", dir.path() / "LINK");
  expected.emplace("LINK", DT_LNK);

  FolderReader reader;
  ASSERT_EQ(0, reader.Open(dir.path().c_str()));
  std::map<std::string, unsigned char> read;
  FolderReader::Entry entry;
  while (reader.Next(&entry)) {
    EXPECT_TRUE(read.emplace(std::string(entry.name), entry.type).second) << entry.name;
  }
  EXPECT_EQ(0, reader.error());
  ASSERT_EQ(expected.size(), read.size());
  for (const auto& [name, type] : read) {
    ASSERT_EQ(1u, expected.count(name)) << name;
    if (type != DT_UNKNOWN) {
      EXPECT_EQ(expected[name], type) << name;
    }
  }
}

// A folder that is not there fails at its opening, with nothing to read;
// so does a file.
TEST(FolderReader, WhatCannotBeOpenedGivesItsReason) {
  ScopedTempDir dir;
  WriteFile(dir.path() / "FILE", "x");
  for (const auto& [name, errorNumber] :
       std::map<std::string, int>{{"GONE", ENOENT}, {"FILE", ENOTDIR}}) {
    SCOPED_TRACE(name);
    FolderReader reader;
    EXPECT_EQ(errorNumber, reader.Open((dir.path() / name).c_str()));
    EXPECT_EQ(-1, reader.fd());
    FolderReader::Entry entry;
    EXPECT_FALSE(reader.Next(&entry));
  }
}

}  // namespace
}  // namespace talvern
