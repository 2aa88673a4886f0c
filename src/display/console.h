// The text screen the run draws on: 80 columns by 25 rows of code page 437
// characters in the 16 PC colours.
#ifndef TALVERN_DISPLAY_CONSOLE_H_
#define TALVERN_DISPLAY_CONSOLE_H_

#include <optional>
#include <string_view>

namespace talvern {

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;
// One clock tick of the PC system clock, in seconds.
constexpr double kClockTick = 1.0 / 18.2;

class Console {
 public:
  virtual ~Console() = default;

  // Row 25 shows no function-key labels and is never written.
  virtual void HideKeyLine() = 0;
  // Colours for characters written from now on; no background keeps it.
  virtual void SetColour(int foreground, std::optional<int> background = std::nullopt) = 0;
  // Blanks the screen; cursor to row 1, column 1.
  virtual void Clear() = 0;
  // An omitted coordinate keeps its value. Rows 1-24, columns 1-80.
  virtual void MoveTo(std::optional<int> row, std::optional<int> column) = 0;
  virtual int CursorRow() const = 0;
  virtual int CursorColumn() const = 0;
  // The colours in force for what is written next.
  virtual int Foreground() const = 0;
  virtual int Background() const = 0;
  // Writes code page 437 bytes at the cursor; the cursor ends after them.
  virtual void Write(std::string_view text) = 0;
  // Write, then a line break; a break on row 24 scrolls rows 1-24 up.
  virtual void WriteLine(std::string_view text) = 0;
  // Writes `text` on row 25, below the window, from column 1 in the colours
  // in force, the rest of that row blank: a message that leaves the title
  // and the panel whole. The window does not scroll and the cursor stays.
  virtual void WriteMessageLine(std::string_view text) = 0;
  // Starts an interval of `ticks` clock ticks and returns; if the previous
  // interval is still running, first waits for it to end.
  virtual void Pause(int ticks) = 0;
  // Whether the screen can be seen while the run goes on. One that is put
  // out only at the end lets updates wait until something else is written.
  // The same for the console's whole life.
  virtual bool SeenWhileRunning() const { return true; }
};

}  // namespace talvern

#endif  // TALVERN_DISPLAY_CONSOLE_H_
