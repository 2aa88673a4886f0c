// The 80x25 screen kept in memory: cells, colours and cursor.
#ifndef TALVERN_DISPLAY_SCREEN_MODEL_H_
#define TALVERN_DISPLAY_SCREEN_MODEL_H_

#include <array>
#include <string>

#include "display/console.h"

namespace talvern {

class Clock;

struct Cell {
  unsigned char character = ' ';  // code page 437
  int foreground = 7;
  int background = 0;
};

class ScreenModel : public Console {
 public:
  // `clock` paces Pause and must outlive this object.
  explicit ScreenModel(Clock& clock);

  // The model has no key line to hide: row 25 is the message line's.
  void HideKeyLine() override {}
  void SetColour(int foreground, std::optional<int> background = std::nullopt) override;
  void Clear() override;
  void MoveTo(std::optional<int> row, std::optional<int> column) override;
  int CursorRow() const override { return row_; }
  int CursorColumn() const override { return column_; }
  int Foreground() const override { return foreground_; }
  int Background() const override { return background_; }
  void Write(std::string_view text) override;
  void WriteLine(std::string_view text) override;
  // Row 25 holds the first 80 characters; messageLine() the whole text.
  void WriteMessageLine(std::string_view text) override;
  void Pause(int ticks) override;

  // Rows and columns from 1.
  const Cell& cell(int row, int column) const;
  // The 80 bytes of a row.
  std::string RowText(int row) const;
  // What WriteMessageLine wrote last, whole; empty when it was not called.
  const std::string& messageLine() const { return messageLine_; }

 protected:
  // Called after a change of the cells in [row] from column `first` to
  // `last`, and after a scroll (row 0); lets a terminal track what to draw.
  virtual void Changed(int row, int first, int last);

  Clock& clock() { return clock_; }
  // When the interval started by the last Pause ends.
  double intervalEnd() const { return intervalEnd_; }

 private:
  // Cursor to column 1 of the next row, scrolling rows 1-24 on row 24.
  void LineBreak();

  Clock& clock_;
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> cells_{};
  int row_ = 1;
  int column_ = 1;
  int foreground_ = 7;
  int background_ = 0;
  std::string messageLine_;
  double intervalEnd_ = 0;  // when the running Pause interval ends
};

}  // namespace talvern

#endif  // TALVERN_DISPLAY_SCREEN_MODEL_H_
