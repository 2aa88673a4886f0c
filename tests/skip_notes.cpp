// Leaves a note for each skipped test, saying why, where the summary that
// ctest prints after the tests finds it (TALVERN_SKIP_NOTES, a folder):
// ctest itself shows nothing of a skipped test's output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace talvern {
namespace {

class SkipNotes : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override { reason_.clear(); }

  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (result.skipped() && reason_.empty()) {
      reason_ = result.message();
    }
  }

  void OnTestEnd(const testing::TestInfo& test) override {
    if (!test.result()->Skipped()) {
      return;
    }
    const std::string name = std::string(test.test_suite_name()) + "." + test.name();
    std::string reason = reason_.empty() ? "no reason given" : reason_;
    for (char& c : reason) {
      if (c == '\n') {
        c = ' ';
      }
    }
    std::error_code error;
    std::filesystem::create_directories(TALVERN_SKIP_NOTES, error);
    std::ofstream(std::filesystem::path(TALVERN_SKIP_NOTES) / name)
        << name << ": " << reason << "\n";
  }

 private:
  std::string reason_;
};

// Before main: the listener is in place for every test the binary runs.
const bool kInstalled = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new SkipNotes);
  return true;
}();

}  // namespace
}  // namespace talvern
