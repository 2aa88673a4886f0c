// The one error type of the program: what kind of stop it is, which decides
// the exit status, and the text the user reads.
#ifndef TALVERN_BASE_ERROR_H_
#define TALVERN_BASE_ERROR_H_

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace talvern {

enum class ErrorKind {
  kInput,    // a fault of an input: the command line, TALVERN.DEF, the catalog,
             // a search folder, the database read back
  kOutput,   // an output could not be written, or does not hold a value; or
             // memory ran out
  kStopped,  // a stop signal came
};

struct Error {
  ErrorKind kind = ErrorKind::kOutput;
  // "Bad record length in CATALOG.QEL line 6 (...)", "db/LIB: Write fault",
  // "Interrupted".
  std::string text;
  // The stop signal's number, for kStopped.
  int signal = 0;
};

inline Error InputError(std::string text) {
  return Error{ErrorKind::kInput, std::move(text)};
}
inline Error OutputError(std::string text) {
  return Error{ErrorKind::kOutput, std::move(text)};
}
// Memory ran out (std::bad_alloc): "Out of memory".
inline constexpr char kOutOfMemoryText[] = "Out of memory";
inline Error OutOfMemoryError() {
  return OutputError(kOutOfMemoryText);
}
// What a stop by `signal` says: its text in kStopSignals (base/exit_code.h),
// "Interrupted" for a signal not listed there.
Error StoppedError(int signal);

// Success, or the error that ended the work.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}  // NOLINT: an error is a status

  bool ok() const { return !error_.has_value(); }
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

// A value, or the error that kept it from being made.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}      // NOLINT: a value is a result
  Result(Error error) : value_(std::move(error)) {}  // NOLINT: so is an error

  bool ok() const { return value_.index() == 0; }
  T& value() { return std::get<0>(value_); }
  const T& value() const { return std::get<0>(value_); }
  T& operator*() { return value(); }
  T* operator->() { return &value(); }
  const Error& error() const { return std::get<1>(value_); }
  Status status() const { return ok() ? Status() : Status(error()); }

 private:
  std::variant<T, Error> value_;
};

}  // namespace talvern

#endif  // TALVERN_BASE_ERROR_H_
