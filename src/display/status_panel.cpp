#include "display/status_panel.h"

#include <cmath>
#include <string>

#include "base/number_form.h"
#include "base/stop_flag.h"
#include "display/console.h"
#include "model/version.h"

namespace talvern {

namespace {

constexpr std::string_view kTitleStart = "  QEL/dBASE III CONVERSION ";

constexpr char kTopLeft = '\xC9';      // 201
constexpr char kHorizontal = '\xCD';   // 205
constexpr char kTopRight = '\xBB';     // 187
constexpr char kVertical = '\xBA';     // 186
constexpr char kBottomLeft = '\xC8';   // 200
constexpr char kBottomRight = '\xBC';  // 188

constexpr int kPanelWidth = 54;
constexpr int kFrameLeft = 12;
constexpr int kFrameRight = kFrameLeft + kPanelWidth + 1;
constexpr int kLineColumn = kFrameLeft + 1;

// The panel's six lines, each 54 characters wide.
constexpr std::string_view kPanelLines[6] = {
    "     0 pre-existing file(s) verified, and/or adjusted ",
    "     0 pre-verified file(s) assumed to be offline     ",
    "     0 file(s) added to the data base                 ",
    "     0 file(s) removed from the data base             ",
    " -----                                                ",
    "     0 Total files placed into output file.           ",
};
// The counter each panel line shows; line 5 shows none.
constexpr int kNoCounter = -1;
constexpr int kLineCounters[6] = {
    static_cast<int>(RunCounter::kVerified),
    static_cast<int>(RunCounter::kOffline),
    static_cast<int>(RunCounter::kAdded),
    static_cast<int>(RunCounter::kRemoved),
    kNoCounter,
    static_cast<int>(RunCounter::kTotalPlaced),
};

// The count fields: five columns after the line's leading space, or seven
// from the line's first column for counts above 99,999.
constexpr int kFieldWidth = 5;
constexpr int kWideFieldWidth = 7;
constexpr std::int64_t kMostInField = 99999;
// Where a line's label starts: after the space, the field and a space.
constexpr std::size_t kLabelStart = 1 + kFieldWidth + 1;
constexpr int kPanelColour = 7;

// The panel line that shows `counter`.
int LineOf(RunCounter counter) {
  for (int line = 0; line < 6; ++line) {
    if (kLineCounters[line] == static_cast<int>(counter)) {
      return line;
    }
  }
  return 0;
}

// The centring columns are reals rounded half to even: 40 - 15.5 gives 24.
int CentredColumn(double centre, std::size_t length) {
  return static_cast<int>(std::nearbyint(centre - static_cast<double>(length) / 2));
}

}  // namespace

StatusPanel::StatusPanel(Console& console) : console_(console) {}

bool StatusPanel::ShowTitle(std::string_view versionText, StopFlag stop) {
  console_.HideKeyLine();
  console_.SetColour(7);
  console_.Clear();

  std::string title = std::string(kTitleStart) + std::string(versionText);
  std::string b = "b";
  std::string y = "y";
  std::string author(kAuthorLine);
  // The erase pass replays frames 1-9 in spaces, leaving frame 10 standing.
  if (!AnimateTitle(10, title, b, y, author, stop) ||
      !AnimateTitle(9, std::string(title.size(), ' '), std::string(b.size(), ' '),
                    std::string(y.size(), ' '), std::string(author.size(), ' '), stop)) {
    // A title cut short is no picture: the copies of its texts that the
    // erase pass did not reach are blanked, and whatever is written next
    // (the stop's message) stands alone.
    console_.SetColour(7);
    console_.Clear();
    return false;
  }
  DrawStatusPanel();
  return true;
}

void StatusPanel::ShowCounter(RunCounter counter, std::int64_t value) {
  ScreenPosition at = position(counter);
  if (value <= kMostInField) {
    console_.MoveTo(at.row, at.column);
    console_.Write(FormatNumber(static_cast<double>(value), kFieldWidth));
    return;
  }
  // A larger count takes the line's leading space and two columns more;
  // its label moves one column right, into the line's trailing space, and
  // keeps the panel's colours.
  console_.MoveTo(at.row, at.column - 1);
  console_.Write(FormatNumber(static_cast<double>(value), kWideFieldWidth));
  const int foreground = console_.Foreground();
  const int background = console_.Background();
  const int column = console_.CursorColumn();
  console_.SetColour(kPanelColour, 0);
  console_.Write(" ");
  console_.Write(kPanelLines[LineOf(counter)].substr(kLabelStart, kPanelWidth - kLabelStart - 1));
  console_.SetColour(foreground, background);
  console_.MoveTo(at.row, column);
}

bool StatusPanel::SeenWhileRunning() const {
  return console_.SeenWhileRunning();
}

ScreenPosition StatusPanel::position(RunCounter counter) const {
  return positions_[static_cast<int>(counter)];
}

bool StatusPanel::AnimateTitle(int frames, std::string_view title, std::string_view b,
                               std::string_view y, std::string_view author, StopFlag stop) {
  int titleColumn = CentredColumn(40, title.size());
  int authorColumn = CentredColumn(41, author.size());
  for (int a = 1; a <= frames; ++a) {
    console_.SetColour(a + 5);
    // The pause is where the title's time passes, and a signal cuts it
    // short: look at the flag on both sides of it.
    if (stop.raised()) {
      return false;
    }
    console_.Pause(2);
    if (stop.raised()) {
      return false;
    }
    console_.MoveTo(a, titleColumn);
    console_.Write(title);
    console_.MoveTo(12, 4 * a);
    console_.Write(b);
    console_.MoveTo(12, 81 - 4 * a);
    console_.Write(y);
    console_.MoveTo(24 - a, authorColumn);
    console_.Write(author);
  }
  return true;
}

void StatusPanel::DrawStatusPanel() {
  console_.WriteLine("");
  console_.WriteLine("");
  int top = console_.CursorRow();
  console_.SetColour(kPanelColour, 0);

  std::string edge(kPanelWidth, kHorizontal);
  console_.MoveTo(std::nullopt, kFrameLeft);
  console_.Write(std::string(1, kTopLeft) + edge);
  console_.WriteLine(std::string(1, kTopRight));
  for (int line = 0; line < 6; ++line) {
    console_.MoveTo(std::nullopt, kFrameLeft);
    console_.Write(std::string(1, kVertical));
    console_.MoveTo(std::nullopt, kFrameRight);
    console_.WriteLine(std::string(1, kVertical));
  }
  // No line break after the bottom edge: on row 24 it would scroll.
  console_.MoveTo(std::nullopt, kFrameLeft);
  console_.Write(std::string(1, kBottomLeft) + edge);
  console_.Write(std::string(1, kBottomRight));

  for (int line = 0; line < 6; ++line) {
    // The first line goes to the row below the top edge, the others follow
    // the line breaks.
    console_.MoveTo(line == 0 ? std::optional<int>(top + 1) : std::nullopt, kLineColumn);
    if (kLineCounters[line] != kNoCounter) {
      // The field starts one column in, after the line's leading space.
      positions_[kLineCounters[line]] = {console_.CursorRow(), console_.CursorColumn() + 1};
    }
    console_.WriteLine(kPanelLines[line]);
  }
}

}  // namespace talvern
