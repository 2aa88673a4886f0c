// What reconciliation and discovery tests share: a temporary folder
// searched through a FileSystem, and the definition that lists its folders.
#ifndef TALVERN_TESTS_RECONCILE_FIXTURE_H_
#define TALVERN_TESTS_RECONCILE_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "dates/dates.h"
#include "files/file_system.h"
#include "model/definition.h"
#include "search/folder_search.h"
#include "test_util.h"

namespace talvern {

class ReconcileFixture : public testing::Test {
 protected:
  // The date of a file made without one.
  static constexpr CalendarDate kDefaultFileDate{1991, 2, 3};

  ReconcileFixture() : files_(temp_.path()), search_(files_) {}

  // A file of `size` bytes at `name` under the temporary folder, dated
  // `date` at noon local time.
  void MakeFile(const std::string& name, std::uintmax_t size,
                CalendarDate date = kDefaultFileDate) {
    talvern::MakeFile(temp_.path() / name, size, date);
  }

  ScopedTempDir temp_;
  FileSystem files_;
  FolderSearch search_;
  Definition definition_;
};

}  // namespace talvern

#endif  // TALVERN_TESTS_RECONCILE_FIXTURE_H_
