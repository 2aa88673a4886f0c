// The screen model put out for a person or a program to see: drawn live on an
// ANSI terminal, or printed as text at the end when the output is a pipe.
#ifndef TALVERN_DISPLAY_TERMINAL_CONSOLE_H_
#define TALVERN_DISPLAY_TERMINAL_CONSOLE_H_

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "display/screen_model.h"
#include "display/terminal_modes.h"

namespace talvern {

// Where a screen's bytes go.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Writes all of `bytes`; false when the output failed.
  virtual bool Write(std::string_view bytes) = 0;
};

// A screen model with an output. Finish ends the output; the destructor of
// each realisation calls it, so no way out of the run forgets it.
class OutputConsole : public ScreenModel {
 public:
  // `clock` must outlive this object.
  OutputConsole(Clock& clock, std::unique_ptr<OutputSink> sink);
  OutputConsole(const OutputConsole&) = delete;
  OutputConsole& operator=(const OutputConsole&) = delete;

  // The terminal's modes the screen holds while it draws, or null.
  virtual TerminalModes* terminalModes() { return nullptr; }
  // Puts out what is still to show and leaves the output ready for whatever
  // comes after the run. Later calls do nothing.
  virtual void Finish() = 0;

 protected:
  OutputSink& sink() { return *sink_; }

 private:
  std::unique_ptr<OutputSink> sink_;
};

// Draws the screen on an ANSI/VT terminal of at least 80x25 in UTF-8: rows 1
// to 24 at the top left, the cursor hidden while drawing. Output is gathered
// and written at each Pause (one animation frame each) and otherwise at most
// about 30 times a second, only the cells that changed. Finish resets the
// colours and leaves the visible cursor on row 25, below the panel; the
// screen stays as drawn. Without colours (`Colours::kNone`) it sends no SGR
// sequence at all: the text keeps the terminal's own colours.
//
// With `modes`, the terminal's modes are the run's from the first drawing
// to Finish, and after the run was stopped and continued in the foreground
// (Ctrl-Z, fg) the next drawing starts afresh: the terminal is erased and
// the whole screen drawn again.
class TerminalConsole final : public OutputConsole {
 public:
  enum class Colours { kPc, kNone };

  TerminalConsole(Clock& clock, std::unique_ptr<OutputSink> sink, Colours colours = Colours::kPc,
                  std::unique_ptr<TerminalModes> modes = nullptr);
  ~TerminalConsole() override;

  // What hands the terminal over while the run is stopped: the visible
  // cursor at the start of row 25, below the panel, the colours reset.
  static std::string StoppedText(Colours colours);

  void Clear() override;
  void Pause(int ticks) override;

  TerminalModes* terminalModes() override { return modes_.get(); }
  void Finish() override;

 protected:
  void Changed(int row, int first, int last) override;

 private:
  struct DirtySpan {
    int first = 0;  // 0: the row is clean
    int last = 0;
  };

  // Appends the escape sequences that bring the terminal up to the model.
  void DrawChanges();
  // After a stop: erases the terminal and marks every row to be drawn.
  void StartAfresh();
  // Draws the changes and writes the buffer out.
  void Flush();
  // Before the first drawing: hides the cursor and, with colours, resets them.
  void Start();
  void AppendColours(int foreground, int background);
  void AppendCursorTo(int row, int column);

  const bool colours_;
  const std::unique_ptr<TerminalModes> modes_;
  std::string buffer_;
  // What the terminal shows, as far as this program has drawn it.
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> shown_{};
  std::array<DirtySpan, kScreenRows> dirty_{};
  bool anyDirty_ = false;
  bool started_ = false;  // the cursor is hidden and the colours reset
  bool finished_ = false;
  bool clearing_ = false;        // inside Clear: no drawing yet
  int terminalForeground_ = -1;  // -1: not known
  int terminalBackground_ = -1;
  double lastFlush_ = 0;
};

// For output that is not a terminal: draws nothing during the run and does
// not pause. Finish prints rows 1 to 24 as UTF-8 text, one line per row that
// is not blank, without trailing spaces, each ended by a line feed.
class PipeConsole final : public OutputConsole {
 public:
  PipeConsole(Clock& clock, std::unique_ptr<OutputSink> sink);
  ~PipeConsole() override;

  void Pause(int ticks) override;
  bool SeenWhileRunning() const override { return false; }

  void Finish() override;

 private:
  bool finished_ = false;
};

}  // namespace talvern

#endif  // TALVERN_DISPLAY_TERMINAL_CONSOLE_H_
