// Feeds arbitrary bytes to the definition reader as TALVERN.DEF and checks
// what it gives back holds together.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "definition/definition_reader.h"
#include "files/file_system.h"
#include "model/definition.h"
#include "scratch_folder.h"

namespace {

// A broken promise is a crash the fuzzer reports.
void Require(bool holds) {
  if (!holds) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const talvern::ScratchFolder folder;
  folder.Write(talvern::kDefinitionFileName, data, size);

  talvern::FileSystem files(folder.path());
  talvern::DefinitionReader reader(files);
  talvern::Definition definition;
  talvern::Status status = reader.ReadHeader(&definition);
  if (status.ok()) {
    status = reader.ReadTables(&definition);
  }
  if (!status.ok()) {
    // Every refusal is a fault of the input that names the file.
    const talvern::Error& error = status.error();
    Require(error.kind == talvern::ErrorKind::kInput);
    Require(error.text.find(talvern::kDefinitionFileName) != std::string::npos);
    return 0;
  }
  Require(definition.fields.size() >= 11);
  Require(definition.fieldLines.size() == definition.fields.size());
  Require(definition.searchListLines.size() == definition.searchList.size());
  Require(definition.extendedLineCount >= 0 && definition.extendedLineCount <= 5);
  Require(definition.defaultDescription.size() ==
          static_cast<std::size_t>(definition.descriptionWidth));
  int previous = 7;
  for (int line : definition.fieldLines) {
    Require(line >= previous);
    previous = line;
  }
  return 0;
}
