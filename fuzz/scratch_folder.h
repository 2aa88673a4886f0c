// A folder of its own for a fuzz target's files, made once per process
// under the system's temporary folder and removed when the process ends.
#ifndef TALVERN_FUZZ_SCRATCH_FOLDER_H_
#define TALVERN_FUZZ_SCRATCH_FOLDER_H_

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace talvern {

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "talvern-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes the file `name` in the folder, replacing what it held.
  void Write(const std::string& name, const std::uint8_t* data, std::size_t size) const {
    int fd = ::open((path_ / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::abort();
    }
    std::size_t done = 0;
    while (done < size) {
      ssize_t wrote = ::write(fd, data + done, size - done);
      if (wrote <= 0) {
        std::abort();
      }
      done += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
  }
  void Write(const std::string& name, const std::string& text) const {
    Write(name, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  }

 private:
  std::filesystem::path path_;
};

}  // namespace talvern

#endif  // TALVERN_FUZZ_SCRATCH_FOLDER_H_
