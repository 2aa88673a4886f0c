#include "dbase/code_page.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/text.h"

namespace talvern {

namespace {

struct LanguageByte {
  unsigned char byte;
  int codePage;
};

// The language bytes dBASE programs and later writers of the format use.
constexpr LanguageByte kLanguageBytes[] = {
    {0x00, 437},  {0x01, 437},  {0x02, 850},  {0x03, 1252}, {0x04, 10000}, {0x08, 865},
    {0x09, 437},  {0x0A, 850},  {0x0B, 437},  {0x0D, 437},  {0x0E, 850},   {0x0F, 437},
    {0x10, 850},  {0x11, 437},  {0x12, 850},  {0x13, 932},  {0x14, 850},   {0x15, 437},
    {0x16, 850},  {0x17, 865},  {0x18, 437},  {0x19, 437},  {0x1A, 850},   {0x1B, 437},
    {0x1C, 863},  {0x1D, 850},  {0x1F, 852},  {0x22, 852},  {0x23, 852},   {0x24, 860},
    {0x25, 850},  {0x26, 866},  {0x37, 850},  {0x40, 852},  {0x4D, 936},   {0x4E, 949},
    {0x4F, 950},  {0x50, 874},  {0x57, 1252}, {0x58, 1252}, {0x59, 1252},  {0x64, 852},
    {0x65, 866},  {0x66, 865},  {0x67, 861},  {0x6A, 737},  {0x6B, 857},   {0x6C, 863},
    {0x78, 950},  {0x79, 949},  {0x7A, 936},  {0x7B, 932},  {0x7C, 874},   {0x7D, 1255},
    {0x7E, 1256}, {0x86, 737},  {0x87, 852},  {0x88, 857},  {0x96, 10007}, {0x97, 10029},
    {0xC8, 1250}, {0xC9, 1251}, {0xCA, 1254}, {0xCB, 1253}, {0xCC, 1257},
};

// The name iconv knows a code page by.
std::string IconvName(int codePage) {
  switch (codePage) {
    case 10000:
      return "MACINTOSH";
    case 10007:
      return "MS-MAC-CYRILLIC";
    case 10029:
      return "MAC-CENTRALEUROPE";
    default:
      return "CP" + std::to_string(codePage);
  }
}

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Converts all of `bytes` to UTF-32 little-endian code points. False with
// *bad set to the first byte that is no character when the input does not
// convert.
bool ToCodePoints(iconv_t converter, std::string_view bytes, std::vector<char32_t>* points,
                  unsigned char* bad) {
  points->clear();
  std::vector<char> out(bytes.size() * 4 + 16);
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char* at = out.data();
  std::size_t outLeft = out.size();
  if (iconv(converter, &in, &inLeft, &at, &outLeft) == static_cast<std::size_t>(-1)) {
    *bad = inLeft > 0 ? static_cast<unsigned char>(*in) : 0;
    return false;
  }
  std::size_t produced = out.size() - outLeft;
  for (std::size_t i = 0; i + 4 <= produced; i += 4) {
    auto byte = [&](std::size_t k) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(out[i + k]));
    };
    points->push_back(
        static_cast<char32_t>(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24));
  }
  return true;
}

// The code page number a language byte names: 437 for 0 (none given) and
// 1; 0 for a byte this program does not know.
int CodePageOfLanguageByte(unsigned char languageByte) {
  for (const LanguageByte& entry : kLanguageBytes) {
    if (entry.byte == languageByte) {
      return entry.codePage;
    }
  }
  return 0;
}

}  // namespace

Cp437Converter::~Cp437Converter() {
  if (toUnicode_ != kNoConverter) {
    iconv_close(toUnicode_);
  }
}

Status Cp437Converter::Open(unsigned char languageByte) {
  int codePage = CodePageOfLanguageByte(languageByte);
  if (codePage == 0) {
    return InputError("language byte " + HexByte(languageByte) +
                      " names no code page this program knows");
  }
  codePage_ = codePage;
  if (toUnicode_ != kNoConverter) {
    iconv_close(toUnicode_);
    toUnicode_ = kNoConverter;
  }
  cp437Bytes_.clear();
  if (codePage == 437) {
    return Status();
  }
  std::string source = IconvName(codePage);
  toUnicode_ = iconv_open("UTF-32LE", source.c_str());
  iconv_t fromCp437 = iconv_open("UTF-32LE", "CP437");
  if (toUnicode_ == kNoConverter || fromCp437 == kNoConverter) {
    std::string reason = std::strerror(errno);
    if (fromCp437 != kNoConverter) {
      iconv_close(fromCp437);
    }
    return InputError("the system cannot convert code page " + std::to_string(codePage) +
                      " to code page 437 (" + reason + ")");
  }
  // Code page 437 gives every byte a character, so its table is complete.
  std::vector<char32_t> points;
  for (int byte = 0; byte < 256; ++byte) {
    char c = static_cast<char>(byte);
    unsigned char bad = 0;
    if (ToCodePoints(fromCp437, std::string_view(&c, 1), &points, &bad) && points.size() == 1) {
      cp437Bytes_.emplace(points[0], c);
    }
  }
  iconv_close(fromCp437);
  return Status();
}

Result<std::string> Cp437Converter::Convert(std::string_view text) {
  if (codePage_ == 437) {
    return std::string(text);
  }
  std::vector<char32_t> points;
  unsigned char bad = 0;
  if (!ToCodePoints(toUnicode_, text, &points, &bad)) {
    return InputError("byte " + HexByte(bad) + " is no character of code page " +
                      std::to_string(codePage_));
  }
  std::string out;
  for (char32_t point : points) {
    auto found = cp437Bytes_.find(point);
    if (found == cp437Bytes_.end()) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(point));
      std::string character;
      AppendUtf8(point, &character);
      return InputError("the character " + character + " (" + code + ") has no code page 437 form");
    }
    out += found->second;
  }
  return out;
}

}  // namespace talvern
