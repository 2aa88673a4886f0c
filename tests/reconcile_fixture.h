// What verification and discovery tests share: a temporary folder searched
// through a FileSystem, the panel the counters show on, the summary file,
// and the context built from them.
#ifndef TALVERN_TESTS_RECONCILE_FIXTURE_H_
#define TALVERN_TESTS_RECONCILE_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "disk/dates.h"
#include "disk/directory_search.h"
#include "disk/file_system.h"
#include "display/counters.h"
#include "display/screen_model.h"
#include "display/status_panel.h"
#include "model/definition.h"
#include "reconcile/reconcile_context.h"
#include "summary/summary_report.h"
#include "test_util.h"

namespace talvern {

class ReconcileFixture : public testing::Test {
 protected:
  // The date of a file made without one.
  static constexpr CalendarDate kDefaultFileDate{1991, 2, 3};

  ReconcileFixture()
      : files_(temp_.path()),
        search_(files_),
        screen_(clock_),
        panel_(screen_),
        counters_(panel_),
        context_{definition_, search_, summary_, counters_} {
    panel_.ShowTitle("0.6\xE1");
    EXPECT_TRUE(summary_.Open(temp_.path() / kSummaryFileName));
  }

  // A file of `size` bytes at `name` under the temporary folder, dated
  // `date` at noon local time.
  void MakeFile(const std::string& name, std::uintmax_t size,
                CalendarDate date = kDefaultFileDate) {
    talvern::MakeFile(temp_.path() / name, size, date);
  }

  // Puts the summary file in place and gives its bytes.
  std::string Summary() {
    EXPECT_TRUE(summary_.Commit());
    return ReadFile(temp_.path() / kSummaryFileName);
  }

  // The five columns of the counter shown on a panel row.
  std::string PanelField(int row) const { return screen_.RowText(row).substr(13, 5); }

  ScopedTempDir temp_;
  FileSystem files_;
  DirectorySearch search_;
  FakeClock clock_;
  ScreenModel screen_;
  StatusPanel panel_;
  SummaryReport summary_;
  Definition definition_;
  Counters counters_;
  ReconcileContext context_;
};

}  // namespace talvern

#endif  // TALVERN_TESTS_RECONCILE_FIXTURE_H_
