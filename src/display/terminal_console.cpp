#include "display/terminal_console.h"

#include <algorithm>
#include <utility>

#include "base/cp437.h"
#include "dates/clock.h"

namespace talvern {

namespace {

constexpr int kWindowRows = kScreenRows - 1;
// During the pass the terminal is written at most this often.
constexpr double kFlushInterval = 1.0 / 30;

// The ANSI colour number of each of the PC's eight base colours: the PC
// orders them blue-green-red, ANSI red-green-blue.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// NUL, space and 255 show as blanks; for them only the background counts.
bool IsBlank(unsigned char character) {
  return character == ' ' || character == 0 || character == 255;
}

bool IsBlankPadding(char byte) {
  return byte == ' ' || byte == '\0';
}

}  // namespace

OutputConsole::OutputConsole(Clock& clock, std::unique_ptr<OutputSink> sink)
    : ScreenModel(clock), sink_(std::move(sink)) {}

TerminalConsole::TerminalConsole(Clock& clock, std::unique_ptr<OutputSink> sink, Colours colours,
                                 std::unique_ptr<TerminalModes> modes)
    : OutputConsole(clock, std::move(sink)),
      colours_(colours == Colours::kPc),
      modes_(std::move(modes)) {}

TerminalConsole::~TerminalConsole() {
  Finish();
}

std::string TerminalConsole::StoppedText(Colours colours) {
  return std::string("\x1b[") + std::to_string(kScreenRows) + ";1H" +
         (colours == Colours::kPc ? "\x1b[0m" : "") + "\x1b[?25h";
}

void TerminalConsole::Clear() {
  clearing_ = true;
  ScreenModel::Clear();
  clearing_ = false;
  // One erase of the whole terminal instead of 1920 blanks. ED 2 fills with
  // the current background, so the colours are set first.
  const Cell& blank = cell(1, 1);
  Start();
  AppendColours(blank.foreground, blank.background);
  buffer_ += "\x1b[H\x1b[2J";
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& now = cell(row, column);
      shown_[row - 1][column - 1] = now;
    }
  }
  dirty_.fill(DirtySpan{});
  anyDirty_ = false;
}

void TerminalConsole::Pause(int ticks) {
  // Everything drawn since the last Pause is one frame: show it now, at the
  // start of its interval.
  Flush();
  ScreenModel::Pause(ticks);
}

void TerminalConsole::Finish() {
  if (finished_) {
    return;
  }
  finished_ = true;
  DrawChanges();
  if (started_) {
    // Put the cursor on row 25 below the panel so the shell's prompt leaves
    // the panel standing. A message stands on that row: it is drawn whole
    // there, however long, and the cursor goes on to the line after it so
    // the prompt does not cover it. Then the colours are reset and the
    // cursor shown again.
    const bool message = !messageLine().empty();
    if (message) {
      const Cell& first = cell(kScreenRows, 1);
      AppendCursorTo(kScreenRows, 1);
      AppendColours(first.foreground, first.background);
      AppendCp437AsUtf8(messageLine(), &buffer_);
      buffer_ += "\x1b[K";
    }
    if (colours_) {
      buffer_ += "\x1b[0m";
    }
    if (message) {
      buffer_ += "\r\n";
    } else {
      AppendCursorTo(kScreenRows, 1);
    }
    buffer_ += "\x1b[?25h";
  }
  if (!buffer_.empty()) {
    sink().Write(buffer_);
    buffer_.clear();
  }
  // Last, whether or not the output took the bytes above.
  if (modes_ != nullptr) {
    modes_->Release();
  }
}

void TerminalConsole::Changed(int row, int first, int last) {
  if (row == 0) {
    // A scroll moves every row of the window.
    for (int r = 1; r <= kWindowRows; ++r) {
      dirty_[r - 1] = {1, kScreenColumns};
    }
  } else if (row <= kWindowRows) {
    DirtySpan& span = dirty_[row - 1];
    if (span.first == 0) {
      span = {first, last};
    } else {
      span.first = std::min(span.first, first);
      span.last = std::max(span.last, last);
    }
  }
  anyDirty_ = true;
  if (clearing_ || finished_) {
    return;
  }
  // While a Pause interval runs, an animation frame is being drawn: it is
  // shown whole at the next Pause. Otherwise the changes go out at most
  // about 30 times a second.
  double now = clock().Now();
  if (now >= intervalEnd() && now - lastFlush_ >= kFlushInterval) {
    Flush();
  }
}

void TerminalConsole::DrawChanges() {
  if (started_ && modes_ != nullptr && modes_->RedrawWanted()) {
    StartAfresh();
  }
  if (!anyDirty_) {
    return;
  }
  anyDirty_ = false;
  for (int row = 1; row <= kWindowRows; ++row) {
    DirtySpan span = dirty_[row - 1];
    dirty_[row - 1] = DirtySpan{};
    if (span.first == 0) {
      continue;
    }
    auto looksSame = [&](int column) {
      const Cell& now = cell(row, column);
      const Cell& was = shown_[row - 1][column - 1];
      if (!colours_) {
        return now.character == was.character;
      }
      return now.character == was.character && now.background == was.background &&
             (now.foreground == was.foreground || IsBlank(now.character));
    };
    int first = span.first;
    int last = span.last;
    while (first <= last && looksSame(first)) {
      ++first;
    }
    while (last >= first && looksSame(last)) {
      --last;
    }
    if (first > last) {
      continue;
    }
    Start();
    AppendCursorTo(row, first);
    for (int column = first; column <= last; ++column) {
      const Cell& now = cell(row, column);
      if (!IsBlank(now.character) || now.background != terminalBackground_) {
        AppendColours(now.foreground, now.background);
      }
      AppendCp437AsUtf8(now.character, &buffer_);
      shown_[row - 1][column - 1] = now;
    }
  }
}

void TerminalConsole::Flush() {
  DrawChanges();
  if (!buffer_.empty()) {
    sink().Write(buffer_);
    buffer_.clear();
  }
  lastFlush_ = clock().Now();
}

void TerminalConsole::StartAfresh() {
  // The shell wrote over the screen while the run was stopped, and showed
  // the cursor: hide it again, erase with the blank's colours and take
  // every cell of the window as one to draw.
  started_ = false;
  Start();
  const Cell blank;
  AppendColours(blank.foreground, blank.background);
  buffer_ += "\x1b[H\x1b[2J";
  for (auto& row : shown_) {
    row.fill(blank);
  }
  dirty_.fill(DirtySpan{1, kScreenColumns});
  anyDirty_ = true;
}

void TerminalConsole::Start() {
  if (started_) {
    return;
  }
  started_ = true;
  if (modes_ != nullptr) {
    modes_->Take();
  }
  // Hide the cursor (DECTCEM off); with colours, also drop any attributes
  // left by whatever ran before.
  buffer_ += "\x1b[?25l";
  if (colours_) {
    buffer_ += "\x1b[0m";
  }
  terminalForeground_ = -1;
  terminalBackground_ = -1;
}

void TerminalConsole::AppendColours(int foreground, int background) {
  if (!colours_ || (foreground == terminalForeground_ && background == terminalBackground_)) {
    return;
  }
  // SGR 30-37 and 90-97 pick the normal and bright foregrounds, 40-47 and
  // 100-107 the backgrounds.
  int fore = foreground < 8 ? 30 + kAnsiColour[foreground] : 90 + kAnsiColour[foreground - 8];
  int back = background < 8 ? 40 + kAnsiColour[background] : 100 + kAnsiColour[background - 8];
  buffer_ += "\x1b[" + std::to_string(fore) + ";" + std::to_string(back) + "m";
  terminalForeground_ = foreground;
  terminalBackground_ = background;
}

void TerminalConsole::AppendCursorTo(int row, int column) {
  // CUP: rows and columns from 1, like the screen's own.
  buffer_ += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

PipeConsole::PipeConsole(Clock& clock, std::unique_ptr<OutputSink> sink)
    : OutputConsole(clock, std::move(sink)) {}

PipeConsole::~PipeConsole() {
  Finish();
}

// Nobody watches a pipe: the animation runs without delay.
void PipeConsole::Pause(int) {}

void PipeConsole::Finish() {
  if (finished_) {
    return;
  }
  finished_ = true;
  std::string text;
  for (int row = 1; row <= kWindowRows; ++row) {
    std::string line = RowText(row);
    std::size_t end = line.size();
    while (end > 0 && IsBlankPadding(line[end - 1])) {
      --end;
    }
    if (end == 0) {
      continue;
    }
    AppendCp437AsUtf8(std::string_view(line).substr(0, end), &text);
    text += '\n';
  }
  if (!messageLine().empty()) {
    AppendCp437AsUtf8(messageLine(), &text);
    text += '\n';
  }
  if (!text.empty()) {
    sink().Write(text);
  }
}

}  // namespace talvern
