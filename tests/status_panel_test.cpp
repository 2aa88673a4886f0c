#include "display/status_panel.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "display/screen_model.h"
#include "test_util.h"

namespace talvern {
namespace {

constexpr std::string_view kVersion = "0.6\xE1";
constexpr std::string_view kTitle = "  QEL/dBASE III CONVERSION 0.6\xE1";
constexpr std::string_view kAuthor = "The TALVERN Group";
constexpr std::string_view kFailure = "db/LIB: Erroneous record string length";

const std::string kBlankRow(80, ' ');
const std::string kEdge(54, '\xCD');

// The frame and lines of the panel as they stand after ShowTitle, columns
// 12 to 67 of rows 17 to 24.
const std::vector<std::string> kPanel = {
    "\xC9" + kEdge + "\xBB",
    "\xBA     0 pre-existing file(s) verified, and/or adjusted \xBA",
    "\xBA     0 pre-verified file(s) assumed to be offline     \xBA",
    "\xBA     0 file(s) added to the data base                 \xBA",
    "\xBA     0 file(s) removed from the data base             \xBA",
    "\xBA -----                                                \xBA",
    "\xBA     0 Total files placed into output file.           \xBA",
    "\xC8" + kEdge + "\xBC",
};

// Text `text` placed in an 80-column row from `column`.
std::string Row(int column, std::string_view text) {
  std::string row = kBlankRow;
  row.replace(column - 1, text.size(), text);
  return row;
}

// Keeps what the screen showed at each Pause: one picture per frame.
class FrameRecorder : public ScreenModel {
 public:
  using ScreenModel::ScreenModel;
  void HideKeyLine() override { keyLineHidden = true; }
  void Pause(int ticks) override {
    std::vector<std::string> rows;
    for (int row = 1; row <= kScreenRows; ++row) {
      rows.push_back(RowText(row));
    }
    frames.push_back(rows);
    frameColours.push_back(cell(10, 26).foreground);
    ScreenModel::Pause(ticks);
  }
  std::vector<std::vector<std::string>> frames;
  std::vector<int> frameColours;  // colour of the title's "Q" cell
  bool keyLineHidden = false;
};

class StatusPanelTest : public ::testing::Test {
 protected:
  void SetUp() override { panel_.ShowTitle(kVersion); }

  // Expects the columns [first, last] of `row` in one colour.
  void ExpectColour(int row, int first, int last, int colour) {
    for (int column = first; column <= last; ++column) {
      EXPECT_EQ(colour, screen_.cell(row, column).foreground) << row << "," << column;
      EXPECT_EQ(0, screen_.cell(row, column).background) << row << "," << column;
    }
  }

  FakeClock clock_;
  FrameRecorder screen_{clock_};
  StatusPanel panel_{screen_};
};

TEST_F(StatusPanelTest, TitleLeavesTheLastFrameAndTheEmptyPanel) {
  EXPECT_TRUE(screen_.keyLineHidden);
  for (int row : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13, 15, 16, 25}) {
    EXPECT_EQ(kBlankRow, screen_.RowText(row)) << "row " << row;
  }
  // 40 - 31/2 = 24.5 and 41 - 17/2 = 32.5 both round to the even column.
  EXPECT_EQ(Row(24, kTitle), screen_.RowText(10));
  EXPECT_EQ(Row(40, "by"), screen_.RowText(12));
  EXPECT_EQ(Row(32, kAuthor), screen_.RowText(14));
  ExpectColour(10, 24, 54, 15);
  ExpectColour(12, 40, 41, 15);
  ExpectColour(14, 32, 48, 15);

  for (int line = 0; line < 8; ++line) {
    EXPECT_EQ(Row(12, kPanel[line]), screen_.RowText(17 + line)) << "row " << 17 + line;
    ExpectColour(17 + line, 12, 67, 7);
  }
  EXPECT_EQ(24, screen_.CursorRow());
  EXPECT_EQ(1, screen_.CursorColumn());
}

TEST_F(StatusPanelTest, CounterPositionsAreTheFieldsOfTheirLines) {
  struct Case {
    RunCounter counter;
    int row;
  };
  const Case kCases[] = {{RunCounter::kVerified, 18},
                         {RunCounter::kOffline, 19},
                         {RunCounter::kAdded, 20},
                         {RunCounter::kRemoved, 21},
                         {RunCounter::kTotalPlaced, 23}};
  for (const Case& c : kCases) {
    EXPECT_EQ(c.row, panel_.position(c.counter).row);
    EXPECT_EQ(14, panel_.position(c.counter).column);
    EXPECT_EQ("    0", screen_.RowText(c.row).substr(13, 5)) << c.row;
  }
}

TEST_F(StatusPanelTest, AnimationFramesAreTwoTicksApartAndMoveTheTexts) {
  // 19 frames, the first drawn at once: 18 waits of two ticks.
  ASSERT_EQ(19u, screen_.frames.size());
  EXPECT_NEAR(36 * kClockTick, clock_.slept(), 1e-9);

  // The first frame's pause comes before anything is drawn.
  EXPECT_EQ(kBlankRow, screen_.frames[0][0]);
  // At the first pause of the erase pass all ten frames of the first pass
  // stand on the screen.
  const std::vector<std::string>& full = screen_.frames[10];
  for (int a = 1; a <= 10; ++a) {
    EXPECT_EQ(Row(24, kTitle), full[a - 1]) << "frame " << a;
    EXPECT_EQ(Row(32, kAuthor), full[24 - a - 1]) << "frame " << a;
  }
  std::string meeting = kBlankRow;
  for (int a = 1; a <= 10; ++a) {
    meeting[4 * a - 1] = 'b';
    meeting[81 - 4 * a - 1] = 'y';
  }
  EXPECT_EQ(meeting, full[11]);
  // Colour a + 5 for frame a: the first pass ends in 15, the erase pass in
  // 14, which blanked row 9 last.
  EXPECT_EQ(15, screen_.frameColours[10]);
  EXPECT_EQ(14, screen_.cell(9, 26).foreground);
}

TEST_F(StatusPanelTest, CountersShowInFiveColumnsInTheColourInForce) {
  struct Case {
    std::int64_t value;
    std::string_view field;  // from column 14
  };
  const Case kCases[] = {
      {7, "    7 "}, {10, "   10 "}, {32767, "32767 "}, {0, "    0 "}, {99999, "99999 "},
  };
  screen_.SetColour(15);
  for (const Case& c : kCases) {
    panel_.ShowCounter(RunCounter::kRemoved, c.value);
    EXPECT_EQ(c.field, screen_.RowText(21).substr(13, c.field.size())) << c.value;
    ExpectColour(21, 14, 18, 15);
  }
  // The frame and the words keep their colour.
  ExpectColour(21, 12, 13, 7);
  ExpectColour(21, 21, 67, 7);
  EXPECT_EQ(186, screen_.cell(21, 12).character);
}

TEST_F(StatusPanelTest, CountsAboveFiveDigitsWidenTheFieldAndKeepTheLabelWhole) {
  struct Case {
    RunCounter counter;
    int row;
    std::int64_t value;
    std::string_view line;  // columns 12 to 67
  };
  const Case kCases[] = {
      {RunCounter::kVerified, 18, 100000,
       "\xBA 100000 pre-existing file(s) verified, and/or adjusted\xBA"},
      {RunCounter::kVerified, 18, 9999999,
       "\xBA"
       "9999999 pre-existing file(s) verified, and/or adjusted\xBA"},
      {RunCounter::kRemoved, 21, 1234567,
       "\xBA"
       "1234567 file(s) removed from the data base            \xBA"},
      {RunCounter::kTotalPlaced, 23, 320000,
       "\xBA 320000 Total files placed into output file.          \xBA"},
  };
  screen_.SetColour(15);
  for (const Case& c : kCases) {
    panel_.ShowCounter(c.counter, c.value);
    EXPECT_EQ(Row(12, c.line), screen_.RowText(c.row)) << c.value;
    EXPECT_EQ(c.row, screen_.CursorRow());
    EXPECT_EQ(20, screen_.CursorColumn());
    ExpectColour(c.row, 13, 19, 15);
    ExpectColour(c.row, 20, 67, 7);
  }
  // What is written next keeps the colour in force.
  screen_.Write("x");
  EXPECT_EQ(15, screen_.cell(23, 20).foreground);
}

TEST_F(StatusPanelTest, CursorEndsJustAfterTheField) {
  panel_.ShowCounter(RunCounter::kAdded, 3);
  EXPECT_EQ(20, screen_.CursorRow());
  EXPECT_EQ(19, screen_.CursorColumn());
  EXPECT_EQ(Row(12, "\xBA     3 file(s) added to the data base                 \xBA"),
            screen_.RowText(20));
}

TEST_F(StatusPanelTest, TotalPlacedShowsAsAWholeNumber) {
  panel_.ShowCounter(RunCounter::kTotalPlaced, 3);
  EXPECT_EQ(Row(12, "\xBA     3 Total files placed into output file.           \xBA"),
            screen_.RowText(23));
}

TEST_F(StatusPanelTest, FailureBeforeAnyCounterCoversTheBottomEdgeAndScrolls) {
  screen_.SetColour(15);
  screen_.WriteLine(kFailure);

  // Everything moved up one row; the message stands on the old bottom edge.
  EXPECT_EQ(Row(24, kTitle), screen_.RowText(9));
  for (int line = 0; line < 7; ++line) {
    EXPECT_EQ(Row(12, kPanel[line]), screen_.RowText(16 + line));
  }
  std::string bottom = Row(12, kPanel[7]);
  bottom.replace(0, kFailure.size(), kFailure);
  EXPECT_EQ(bottom, screen_.RowText(23));
  ExpectColour(23, 1, static_cast<int>(kFailure.size()), 15);
  EXPECT_EQ(kBlankRow, screen_.RowText(24));
  EXPECT_EQ(kBlankRow, screen_.RowText(25));
  EXPECT_EQ(24, screen_.CursorRow());
  EXPECT_EQ(1, screen_.CursorColumn());
}

TEST_F(StatusPanelTest, FailureAfterACounterFollowsItsField) {
  screen_.SetColour(15);
  panel_.ShowCounter(RunCounter::kVerified, 1);
  screen_.WriteLine(kFailure);

  std::string row = Row(12, "\xBA     1 pre-existing file(s) verified, and/or adjusted \xBA");
  row.replace(18, kFailure.size(), kFailure);
  EXPECT_EQ(row, screen_.RowText(18));
  ExpectColour(18, 19, 18 + static_cast<int>(kFailure.size()), 15);
  // No scroll: the rest of the panel stays in place.
  EXPECT_EQ(Row(12, kPanel[0]), screen_.RowText(17));
  EXPECT_EQ(Row(12, kPanel[7]), screen_.RowText(24));
  EXPECT_EQ(19, screen_.CursorRow());
  EXPECT_EQ(1, screen_.CursorColumn());
}

// Raises the stop flag during the pause of frame `frame` (1 to 19, the
// erase pass's from 11), as a signal arriving then would.
class StoppingScreen : public ScreenModel {
 public:
  StoppingScreen(Clock& clock, StopSignal* flag, int frame)
      : ScreenModel(clock), flag_(flag), frame_(frame) {}
  void Pause(int ticks) override {
    ScreenModel::Pause(ticks);
    if (++pauses_ == frame_) {
      *flag_ = SIGINT;
    }
  }

 private:
  StopSignal* flag_;
  int frame_;
  int pauses_ = 0;
};

TEST(StatusPanelStop, ATitleStoppedPartWayLeavesABlankScreen) {
  // Before anything is drawn, with frames of the first pass standing, and
  // with the erase pass under way or at its last frame.
  for (int frame : {1, 4, 10, 11, 15, 19}) {
    SCOPED_TRACE("stopped in frame " + std::to_string(frame));
    FakeClock clock;
    StopSignal stop{0};
    StoppingScreen screen(clock, &stop, frame);
    StatusPanel panel(screen);
    EXPECT_FALSE(panel.ShowTitle(kVersion, StopFlag(&stop)));
    for (int row = 1; row <= kScreenRows; ++row) {
      EXPECT_EQ(kBlankRow, screen.RowText(row)) << "row " << row;
    }
    // The message that follows starts from a known place and colour.
    EXPECT_EQ(1, screen.CursorRow());
    EXPECT_EQ(1, screen.CursorColumn());
    EXPECT_EQ(7, screen.Foreground());
  }
}

}  // namespace
}  // namespace talvern
