#include "files/file_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace talvern {
namespace {

constexpr FileOperation kOperations[] = {FileOperation::kOpen, FileOperation::kCreate,
                                         FileOperation::kWrite};

const char* Name(FileOperation operation) {
  switch (operation) {
    case FileOperation::kOpen:
      return "open";
    case FileOperation::kCreate:
      return "create";
    case FileOperation::kWrite:
      return "write";
  }
  return "?";
}

// Error numbers of each kind, and some the run gives no meaning of its own.
constexpr int kMissing[] = {ENOENT, ENOTDIR};
constexpr int kDiskFull[] = {ENOSPC, EDQUOT, EFBIG};
constexpr int kOthers[] = {EMFILE, ENFILE, EACCES, EPERM, EISDIR, EROFS, EIO, EINVAL, E2BIG, 0};

TEST(FileError, TheTextIsTheSystemsOwn) {
  for (FileOperation operation : kOperations) {
    for (int errorNumber : {ENOENT, ENOSPC, EACCES, EIO, EINVAL, 0}) {
      EXPECT_EQ(std::strerror(errorNumber), DescribeFileError(errorNumber, operation).text)
          << errorNumber << " " << Name(operation);
    }
  }
}

// A full disk stops data going out: a write fault while creating or
// writing, a general failure when only opening. Nothing else is full.
TEST(FileError, AFullDiskIsAWriteFaultWhereDataGoesOut) {
  for (FileOperation operation : kOperations) {
    SCOPED_TRACE(Name(operation));
    for (int errorNumber : kDiskFull) {
      FileError error = DescribeFileError(errorNumber, operation);
      EXPECT_TRUE(error.diskFull) << errorNumber;
      EXPECT_FALSE(error.missing) << errorNumber;
      EXPECT_EQ(operation == FileOperation::kOpen ? FileErrorCode::kGeneralFailure
                                                  : FileErrorCode::kWriteFault,
                error.code)
          << errorNumber;
    }
    for (int errorNumber : kMissing) {
      EXPECT_FALSE(DescribeFileError(errorNumber, operation).diskFull) << errorNumber;
    }
    for (int errorNumber : kOthers) {
      EXPECT_FALSE(DescribeFileError(errorNumber, operation).diskFull) << errorNumber;
    }
  }
}

// A missing name is a missing file, except while creating: then the file
// cannot exist yet, so a folder on its path is what is missing. A name on
// the path that is no folder always means the path.
TEST(FileError, AMissingNameIsTheFileOrItsPath) {
  for (FileOperation operation : kOperations) {
    SCOPED_TRACE(Name(operation));
    FileError noEntry = DescribeFileError(ENOENT, operation);
    EXPECT_TRUE(noEntry.missing);
    EXPECT_EQ(operation == FileOperation::kCreate ? FileErrorCode::kPathNotFound
                                                  : FileErrorCode::kFileNotFound,
              noEntry.code);
    FileError notAFolder = DescribeFileError(ENOTDIR, operation);
    EXPECT_TRUE(notAFolder.missing);
    EXPECT_EQ(FileErrorCode::kPathNotFound, notAFolder.code);
    for (int errorNumber : kOthers) {
      EXPECT_FALSE(DescribeFileError(errorNumber, operation).missing) << errorNumber;
    }
  }
}

// A device fault is a read fault while opening or reading, a write fault
// while creating or writing.
TEST(FileError, ADeviceFaultFollowsTheDirectionOfTheData) {
  for (FileOperation operation : kOperations) {
    EXPECT_EQ(
        operation == FileOperation::kOpen ? FileErrorCode::kReadFault : FileErrorCode::kWriteFault,
        DescribeFileError(EIO, operation).code)
        << Name(operation);
  }
}

// Refusals and limits mean the same whatever is being done, and an error
// the run gives no meaning is a general failure.
TEST(FileError, OtherErrorsMeanTheSameForEveryOperation) {
  struct Case {
    int errorNumber;
    FileErrorCode code;
  };
  const Case kCases[] = {
      {EMFILE, FileErrorCode::kTooManyOpenFiles}, {ENFILE, FileErrorCode::kTooManyOpenFiles},
      {EACCES, FileErrorCode::kAccessDenied},     {EPERM, FileErrorCode::kAccessDenied},
      {EISDIR, FileErrorCode::kAccessDenied},     {EROFS, FileErrorCode::kWriteProtected},
      {EINVAL, FileErrorCode::kGeneralFailure},   {E2BIG, FileErrorCode::kGeneralFailure},
      {0, FileErrorCode::kGeneralFailure},
  };
  for (FileOperation operation : kOperations) {
    for (const Case& c : kCases) {
      FileError error = DescribeFileError(c.errorNumber, operation);
      EXPECT_EQ(c.code, error.code) << c.errorNumber << " " << Name(operation);
      EXPECT_FALSE(error.notAFile) << c.errorNumber << " " << Name(operation);
    }
  }
}

}  // namespace
}  // namespace talvern
