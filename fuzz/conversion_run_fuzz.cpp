// Runs the whole conversion in-process over arbitrary bytes as the catalog,
// with a fixed TALVERN.DEF, a search folder of a few files and an in-memory
// screen, and checks that a run that ends normally leaves a valid database.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/exit_code.h"
#include "commit/run_outputs.h"
#include "convert/conversion_run.h"
#include "dates/clock.h"
#include "display/screen_model.h"
#include "files/file_system.h"
#include "scratch_folder.h"

namespace {

// Time moves only when the run waits, so the title costs no real time.
class InstantClock : public talvern::Clock {
 public:
  double Now() override { return now_; }
  void SleepUntil(double when) override {
    if (when > now_) {
      now_ = when;
    }
  }
  talvern::CalendarDate Today() override { return {2026, 12, 22}; }

 private:
  double now_ = 0;
};

void Require(bool holds) {
  if (!holds) {
    __builtin_trap();
  }
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The folder a run works in, set up once.
const talvern::ScratchFolder& RunFolder() {
  static const talvern::ScratchFolder folder;
  static const bool prepared = [] {
    folder.Write(
        "TALVERN.DEF",
        "CAT.QEL catalog\r\nNEW code\r\n43 width\r\nFound on disk>\r\n5 lines\r\n"
        "OUT.DBF output\r\n11 fields\r\nNAME,C,12\r\nSIZE,N,9\r\nDATE,D,8\r\n"
        "DESCRIPT,C,43\r\nCODE,C,3\r\nEXT1,C,74\r\nEXT2,C,74\r\nEXT3,C,74\r\n"
        "EXT4,C,74\r\nEXT5,C,74\r\nOFFLINE,L,1\r\n3 folders\r\nF\\\r\nMISSING\\\r\nF\\B\r\n");
    std::filesystem::create_directory(folder.path() / "F");
    folder.Write("F/A.TXT", "a");
    folder.Write("F/BOOZ.COM", std::string(300, 'b'));
    folder.Write("F/readme.txt", "");
    return true;
  }();
  (void)prepared;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const talvern::ScratchFolder& folder = RunFolder();
  folder.Write("CAT.QEL", data, size);

  InstantClock clock;
  talvern::ScreenModel screen(clock);
  talvern::FileSystem files(folder.path());
  talvern::DiskOutputs outputs;
  talvern::RunContext context{files, outputs, screen, clock};
  talvern::RunResult result = talvern::RunConversion(context);

  switch (talvern::ExitCodeFor(result.status)) {
    case talvern::ExitCode::kOk: {
      // A normal end leaves a whole database: header, records, end mark,
      // and a count in the header that agrees with them.
      std::string database = ReadWhole(folder.path() / "OUT.DBF");
      Require(database.size() >= 386 && (database.size() - 386) % 447 == 0);
      std::uint32_t count = 0;
      for (int i = 3; i >= 0; --i) {
        count = (count << 8) | static_cast<unsigned char>(database[4 + i]);
      }
      Require(count == (database.size() - 386) / 447);
      Require(database.back() == '\x1A');
      Require(result.status.ok());
      break;
    }
    case talvern::ExitCode::kOutputFailure:
    case talvern::ExitCode::kInputFault:
      Require(!result.status.error().text.empty());
      break;
    default:
      Require(false);  // no signal is ever raised here
  }
  // However the run ended, none of its temporary files is left.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    Require(entry.path().filename().string()[0] != '.');
  }
  return 0;
}
