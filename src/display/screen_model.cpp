#include "display/screen_model.h"

#include <algorithm>

#include "dates/clock.h"

namespace talvern {

namespace {

// The last row the text window uses; row 25 is the key line.
constexpr int kWindowRows = kScreenRows - 1;

}  // namespace

ScreenModel::ScreenModel(Clock& clock) : clock_(clock) {}

void ScreenModel::SetColour(int foreground, std::optional<int> background) {
  // Like the PC's colour numbers: 16 and up are the blinking forms of 0-15,
  // shown here without the blink.
  foreground_ = foreground & 15;
  if (background) {
    background_ = *background & 15;
  }
}

void ScreenModel::Clear() {
  Cell blank;
  blank.foreground = foreground_;
  blank.background = background_;
  for (auto& row : cells_) {
    row.fill(blank);
  }
  row_ = 1;
  column_ = 1;
  for (int row = 1; row <= kWindowRows; ++row) {
    Changed(row, 1, kScreenColumns);
  }
}

void ScreenModel::MoveTo(std::optional<int> row, std::optional<int> column) {
  if (row) {
    row_ = std::clamp(*row, 1, kWindowRows);
  }
  if (column) {
    column_ = std::clamp(*column, 1, kScreenColumns);
  }
}

void ScreenModel::Write(std::string_view text) {
  int first = column_;
  for (unsigned char byte : text) {
    Cell& cell = cells_[row_ - 1][column_ - 1];
    cell.character = byte;
    cell.foreground = foreground_;
    cell.background = background_;
    if (column_ < kScreenColumns) {
      ++column_;
      continue;
    }
    // A character in column 80 moves the cursor on to the next row at once,
    // as the PC's teletype output does; on row 24 that scrolls.
    Changed(row_, first, kScreenColumns);
    LineBreak();
    first = 1;
  }
  if (column_ > first) {
    Changed(row_, first, column_ - 1);
  }
}

void ScreenModel::WriteLine(std::string_view text) {
  Write(text);
  LineBreak();
}

void ScreenModel::WriteMessageLine(std::string_view text) {
  messageLine_.assign(text);
  Cell blank;
  blank.foreground = foreground_;
  blank.background = background_;
  std::array<Cell, kScreenColumns>& row = cells_[kScreenRows - 1];
  row.fill(blank);
  for (std::size_t i = 0; i < text.size() && i < row.size(); ++i) {
    row[i].character = static_cast<unsigned char>(text[i]);
  }
  Changed(kScreenRows, 1, kScreenColumns);
}

void ScreenModel::Pause(int ticks) {
  double start = clock_.Now();
  if (start < intervalEnd_) {
    clock_.SleepUntil(intervalEnd_);
    // The new interval starts where the last one ended, so frames stay
    // evenly spaced however late the sleep returns.
    start = intervalEnd_;
  }
  intervalEnd_ = start + std::max(ticks, 0) * kClockTick;
}

const Cell& ScreenModel::cell(int row, int column) const {
  static const Cell kOutside;
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) {
    return kOutside;
  }
  return cells_[row - 1][column - 1];
}

std::string ScreenModel::RowText(int row) const {
  std::string text;
  text.reserve(kScreenColumns);
  for (int column = 1; column <= kScreenColumns; ++column) {
    text.push_back(static_cast<char>(cell(row, column).character));
  }
  return text;
}

void ScreenModel::Changed(int, int, int) {}

void ScreenModel::LineBreak() {
  column_ = 1;
  if (row_ < kWindowRows) {
    ++row_;
    return;
  }
  // Scroll rows 1-24 up; the new row 24 is blank in the current colours.
  std::move(cells_.begin() + 1, cells_.begin() + kWindowRows, cells_.begin());
  Cell blank;
  blank.foreground = foreground_;
  blank.background = background_;
  cells_[kWindowRows - 1].fill(blank);
  Changed(0, 1, kScreenColumns);
}

}  // namespace talvern
