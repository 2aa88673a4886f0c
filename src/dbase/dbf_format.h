// The dBASE III file layout, shared by the writer and the reader: a 32-byte
// header block, one 32-byte descriptor per field, 0x0D, the records (each a
// deletion flag and the fields' bytes), and the end mark 0x1A.
#ifndef TALVERN_DBASE_DBF_FORMAT_H_
#define TALVERN_DBASE_DBF_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace talvern::dbf {

// The header block.
inline constexpr std::size_t kHeaderBlockSize = 32;
inline constexpr std::size_t kVersionOffset = 0;        // 0x03, or 0x83 with a memo file
inline constexpr std::size_t kDateOffset = 1;           // year - 1900, month, day: one byte each
inline constexpr std::size_t kCountOffset = 4;          // 32-bit record count, little-endian
inline constexpr std::size_t kHeaderLengthOffset = 8;   // 16 bits
inline constexpr std::size_t kRecordLengthOffset = 10;  // 16 bits, the deletion flag included
inline constexpr std::size_t kLanguageOffset = 29;      // the code page's language byte

inline constexpr unsigned char kVersion = 0x03;
inline constexpr unsigned char kVersionWithMemo = 0x83;
inline constexpr unsigned char kLanguageCp437 = 0x01;

// A field descriptor.
inline constexpr std::size_t kDescriptorSize = 32;
inline constexpr std::size_t kNameSize = 11;  // up to 10 characters and a zero byte
inline constexpr std::size_t kTypeOffset = 11;
inline constexpr std::size_t kWidthOffset = 16;
inline constexpr std::size_t kDecimalsOffset = 17;

inline constexpr char kHeaderEnd = 0x0D;
inline constexpr char kEndMark = 0x1A;

// A record's first byte.
inline constexpr char kLiveRecord = ' ';
inline constexpr char kDeletedRecord = '*';

// The header's length for `fieldCount` fields, its 0x0D included.
constexpr std::size_t HeaderLength(std::size_t fieldCount) {
  return kHeaderBlockSize + kDescriptorSize * fieldCount + 1;
}

// Little-endian numbers in a byte string.
inline unsigned Byte(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}
inline unsigned GetLe16(std::string_view bytes, std::size_t at) {
  return Byte(bytes, at) | (Byte(bytes, at + 1) << 8);
}
inline std::uint32_t GetLe32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(GetLe16(bytes, at)) |
         (static_cast<std::uint32_t>(GetLe16(bytes, at + 2)) << 16);
}
inline void PutLe16(char* bytes, unsigned value) {
  bytes[0] = static_cast<char>(value & 0xFF);
  bytes[1] = static_cast<char>((value >> 8) & 0xFF);
}
inline void PutLe32(char* bytes, std::uint32_t value) {
  PutLe16(bytes, value & 0xFFFF);
  PutLe16(bytes + 2, value >> 16);
}

}  // namespace talvern::dbf

#endif  // TALVERN_DBASE_DBF_FORMAT_H_
