#include "display/panel_counters.h"

#include <gtest/gtest.h>

#include "display/screen_model.h"
#include "display/status_panel.h"
#include "test_util.h"

namespace talvern {
namespace {

// A screen that, like the pipe's, is seen only when the run is over.
class UnseenScreen : public ScreenModel {
 public:
  using ScreenModel::ScreenModel;
  bool SeenWhileRunning() const override { return false; }
};

TEST(PanelCounters, AnUnseenScreenEndsUpAsIfEachRaiseHadBeenShown) {
  FakeClock clock;
  ScreenModel seen(clock);
  UnseenScreen unseen(clock);
  StatusPanel seenPanel(seen);
  StatusPanel unseenPanel(unseen);
  seenPanel.ShowTitle("0.6");
  unseenPanel.ShowTitle("0.6");
  seen.SetColour(15);
  unseen.SetColour(15);
  PanelCounters shown(seenPanel);
  PanelCounters waiting(unseenPanel);

  const RunCounter kRaises[] = {RunCounter::kOffline,  RunCounter::kTotalPlaced,
                                RunCounter::kVerified, RunCounter::kRemoved,
                                RunCounter::kVerified, RunCounter::kOffline};
  for (RunCounter counter : kRaises) {
    shown.Raise(counter);
    waiting.Raise(counter);
  }
  EXPECT_EQ("    0", unseen.RowText(19).substr(13, 5));  // nothing drawn yet
  waiting.Show();

  EXPECT_EQ(2, waiting.values().offline);
  EXPECT_EQ(2, waiting.values().verified);
  for (int row = 1; row <= kScreenRows; ++row) {
    EXPECT_EQ(seen.RowText(row), unseen.RowText(row)) << row;
    for (int column = 1; column <= kScreenColumns; ++column) {
      EXPECT_EQ(seen.cell(row, column).foreground, unseen.cell(row, column).foreground);
    }
  }
  // The cursor stands after the field raised last, as on the seen screen.
  EXPECT_EQ(seen.CursorRow(), unseen.CursorRow());
  EXPECT_EQ(seen.CursorColumn(), unseen.CursorColumn());
  EXPECT_EQ(19, unseen.CursorRow());
}

}  // namespace
}  // namespace talvern
