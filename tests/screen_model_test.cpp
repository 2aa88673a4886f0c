/*
 * Drives a ScreenModel through its cursor, colours, scrolling and pauses, then reads back the
 * cells and the cursor. Writing starts at the cursor and moves it, so each test positions the
 * cursor first. Time comes from a FakeClock, which lets the pauses be measured without real
 * waiting.
 */
#include "display/screen_model.h"

#include <gtest/gtest.h>

#include <string>

#include "test_util.h"

namespace talvern {
namespace {

class ScreenModelTest : public ::testing::Test {
 protected:
  // Declared before screen_, which is built with it.
  FakeClock clock_;
  ScreenModel screen_{clock_};
};

TEST_F(ScreenModelTest, WriteTakesTheColoursInForceAndMovesTheCursor) {
  screen_.SetColour(14, 1);
  screen_.MoveTo(3, 10);
  screen_.Write("ab");
  screen_.SetColour(15);  // the background stays 1
  screen_.Write("c");

  // Rows and columns count from 1 but the row's text from 0, so column 10 is at index 9.
  EXPECT_EQ("abc", screen_.RowText(3).substr(9, 3));
  EXPECT_EQ(14, screen_.cell(3, 10).foreground);
  EXPECT_EQ(1, screen_.cell(3, 11).background);
  EXPECT_EQ(15, screen_.cell(3, 12).foreground);
  EXPECT_EQ(1, screen_.cell(3, 12).background);
  EXPECT_EQ(7, screen_.cell(3, 13).foreground);  // untouched
  EXPECT_EQ(0, screen_.cell(3, 13).background);
  EXPECT_EQ(3, screen_.CursorRow());
  EXPECT_EQ(13, screen_.CursorColumn());
}

TEST_F(ScreenModelTest, MoveToKeepsAnOmittedCoordinateAndStaysInTheWindow) {
  screen_.MoveTo(5, 20);
  screen_.MoveTo(std::nullopt, 7);
  EXPECT_EQ(5, screen_.CursorRow());
  EXPECT_EQ(7, screen_.CursorColumn());
  screen_.MoveTo(9, std::nullopt);
  EXPECT_EQ(9, screen_.CursorRow());
  EXPECT_EQ(7, screen_.CursorColumn());
  // Row 25 is the key line: the cursor never goes there.
  screen_.MoveTo(25, 81);
  EXPECT_EQ(24, screen_.CursorRow());
  EXPECT_EQ(80, screen_.CursorColumn());
  screen_.MoveTo(0, 0);
  EXPECT_EQ(1, screen_.CursorRow());
  EXPECT_EQ(1, screen_.CursorColumn());
}

TEST_F(ScreenModelTest, WritingPastColumn80ContinuesOnTheNextRow) {
  screen_.MoveTo(4, 78);
  screen_.Write("wxyz");
  EXPECT_EQ("wxy", screen_.RowText(4).substr(77));
  EXPECT_EQ('z', screen_.cell(5, 1).character);
  EXPECT_EQ(5, screen_.CursorRow());
  EXPECT_EQ(2, screen_.CursorColumn());

  // A character landing in column 80 sends the cursor on at once.
  screen_.MoveTo(6, 79);
  screen_.Write("ab");
  EXPECT_EQ(7, screen_.CursorRow());
  EXPECT_EQ(1, screen_.CursorColumn());
}

TEST_F(ScreenModelTest, LineBreakOnRow24ScrollsRows1To24Only) {
  screen_.MoveTo(1, 1);
  screen_.Write("top");
  screen_.MoveTo(2, 1);
  screen_.Write("second");
  screen_.MoveTo(24, 5);
  screen_.SetColour(15);
  screen_.WriteLine("last");

  // The scroll drops "top" and moves row 2 to row 1 and row 24 to row 23, colours included.
  EXPECT_EQ("second", screen_.RowText(1).substr(0, 6));
  EXPECT_EQ("last", screen_.RowText(23).substr(4, 4));
  EXPECT_EQ(15, screen_.cell(23, 5).foreground);
  EXPECT_EQ(std::string(80, ' '), screen_.RowText(24));
  EXPECT_EQ(std::string(80, ' '), screen_.RowText(25));
  EXPECT_EQ(24, screen_.CursorRow());
  EXPECT_EQ(1, screen_.CursorColumn());

  // Wrapping out of column 80 on row 24 scrolls too.
  screen_.MoveTo(24, 80);
  // '!' lands in column 80 of row 24 and scrolls at once, which carries it to row 23 and "last"
  // from 23 to 22. '?' then starts the emptied row 24.
  screen_.Write("!?");
  EXPECT_EQ('!', screen_.cell(23, 80).character);
  EXPECT_EQ('?', screen_.cell(24, 1).character);
  EXPECT_EQ("last", screen_.RowText(22).substr(4, 4));
}

TEST_F(ScreenModelTest, ClearBlanksInTheCurrentColoursAndHomesTheCursor) {
  screen_.MoveTo(8, 8);
  screen_.Write("text");
  screen_.SetColour(3, 2);
  screen_.Clear();
  EXPECT_EQ(std::string(80, ' '), screen_.RowText(8));
  // Cleared cells take the background in force, not the default 0.
  EXPECT_EQ(2, screen_.cell(8, 8).background);
  EXPECT_EQ(1, screen_.CursorRow());
  EXPECT_EQ(1, screen_.CursorColumn());
}

TEST_F(ScreenModelTest, PauseStartsAnIntervalAndTheNextCallWaitsForItsEnd) {
  const double twoTicks = 2 * kClockTick;
  const double start = clock_.Now();

  screen_.Pause(2);  // nothing runs yet: returns at once
  EXPECT_EQ(0, clock_.slept());

  clock_.Advance(0.5 * kClockTick);  // drawing during the interval
  // Half a tick has passed, so this sleeps 1.5 ticks and ends two ticks after the start. Drawing
  // time counts towards the interval and does not lengthen it.
  screen_.Pause(2);                  // waits for the rest of the first one
  EXPECT_DOUBLE_EQ(start + twoTicks, clock_.Now());

  screen_.Pause(2);  // the second interval began when the first ended
  EXPECT_DOUBLE_EQ(start + 2 * twoTicks, clock_.Now());

  clock_.Advance(10);  // long after the third interval: no wait
  double before = clock_.slept();
  // The interval has run out, so the new one begins now and not at the old end; otherwise the lost
  // time would be caught up with pauses that do not wait.
  screen_.Pause(2);
  EXPECT_DOUBLE_EQ(before, clock_.slept());
  double restart = clock_.Now();
  // The argument sets the length of the interval being started. Even 0 first waits out the two
  // ticks begun by the call before.
  screen_.Pause(0);
  EXPECT_DOUBLE_EQ(restart + twoTicks, clock_.Now());
}

}  // namespace
}  // namespace talvern
