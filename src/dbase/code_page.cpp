/*
 * Turns a language byte or the text of a .cpg file into a code page number, and field text in that
 * code page into code page 437 bytes. Conversion goes through UTF-32: iconv decodes the source,
 * and a reverse table, built by decoding each code page 437 byte the same way, gives the byte for
 * each character. Open must succeed before Convert, which uses the converter and table it leaves.
 * No substitute characters are put in: the first character that cannot be converted fails the
 * whole text.
 */
#include "dbase/code_page.h"

#include <algorithm>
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

// ISO-8859-1 to -16 (there is no -12) by their Windows numbers.
constexpr int kIso8859Base = 28590;
// Callers pass any code page less the base, so far-off and negative values must fail here: 437
// gives -28153.
bool IsIso8859Part(int part) {
  return part >= 1 && part <= 16 && part != 12;
}

// Whether this program knows `codePage`: one a language byte names, the
// Windows code pages 1250 to 1258, ISO-8859 and UTF-8.
bool IsKnownCodePage(int codePage) {
  for (const LanguageByte& entry : kLanguageBytes) {
    if (entry.codePage == codePage) {
      return true;
    }
  }
  return (codePage >= 1250 && codePage <= 1258) || IsIso8859Part(codePage - kIso8859Base) ||
         codePage == kUtf8CodePage;
}

// The name iconv knows a code page by.
std::string IconvName(int codePage) {
  if (IsIso8859Part(codePage - kIso8859Base)) {
    return "ISO-8859-" + std::to_string(codePage - kIso8859Base);
  }
  switch (codePage) {
    case kUtf8CodePage:
      return "UTF-8";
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

// The value iconv_open returns on failure; the class also uses it to mean that no converter is
// held.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Converts all of `bytes` to UTF-32 little-endian code points, then
// flushes what the converter holds back: a stateful one (1255, 1258) keeps
// a letter in case a combining mark follows. False with *bad set to the
// first byte that is no character (the last byte when the flush fails).
bool ToCodePoints(iconv_t converter, std::string_view bytes, std::vector<char32_t>* points,
                  unsigned char* bad) {
  points->clear();
  // Four output bytes for each input byte, plus 16 spare for what the flush releases.
  std::vector<char> out(bytes.size() * 4 + 16);
  // One converter serves many texts, so state left by an earlier one, perhaps stopped by an error,
  // is cleared first.
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char* at = out.data();
  std::size_t outLeft = out.size();
  // On failure iconv leaves `in` at the sequence it could not convert. A multibyte character cut
  // off at the end fails here too.
  if (iconv(converter, &in, &inLeft, &at, &outLeft) == static_cast<std::size_t>(-1)) {
    *bad = inLeft > 0 ? static_cast<unsigned char>(*in) : 0;
    return false;
  }
  // Unlike the reset above, this call passes an output buffer, so a held letter is written and not
  // dropped.
  if (iconv(converter, nullptr, nullptr, &at, &outLeft) == static_cast<std::size_t>(-1)) {
    *bad = bytes.empty() ? 0 : static_cast<unsigned char>(bytes.back());
    return false;
  }
  std::size_t produced = out.size() - outLeft;
  // Code points are put together byte by byte, whatever the host's byte order: E9 00 00 00 becomes
  // U+00E9. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended.
  for (std::size_t i = 0; i + 4 <= produced; i += 4) {
    auto byte = [&](std::size_t k) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(out[i + k]));
    };
    points->push_back(
        static_cast<char32_t>(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24));
  }
  return true;
}

bool IsDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// `text` without `prefix` and then one "-", "_" or blank; false, leaving it
// alone, when it does not start with `prefix`.
bool TakePrefix(std::string_view prefix, std::string_view* text) {
  // Only one separator is taken: "CP-1252" leaves "1252", while "CP--1252" leaves "-1252", which
  // the digit test later refuses.
  if (text->substr(0, prefix.size()) != prefix) {
    return false;
  }
  text->remove_prefix(prefix.size());
  if (!text->empty() && std::string_view("-_ ").find(text->front()) != std::string_view::npos) {
    text->remove_prefix(1);
  }
  return true;
}

// The code page `text`, trimmed, names; 0 for none this program knows.
int NamedCodePage(std::string_view text) {
  std::string upper;
  for (char c : text) {
    upper += UpperAscii(c);
  }
  std::string_view name = upper;
  if (name == "UTF-8" || name == "UTF8") {
    return kUtf8CodePage;
  }
  // Works on a copy, so `name` is whole if this is no ISO-8859 form. The ISO prefix is optional:
  // "ISO-8859-1" and "8859_1" both leave "1" and give 28591.
  std::string_view iso = name;
  TakePrefix("ISO", &iso);
  if (TakePrefix("8859", &iso)) {
    // The digit and length tests keep std::stoi from throwing; a missing or overlong part becomes
    // 0, which is no valid part.
    int part = IsDigits(iso) && iso.size() <= 2 ? std::stoi(std::string(iso)) : 0;
    return IsIso8859Part(part) ? kIso8859Base + part : 0;
  }
  for (std::string_view prefix : {"CP", "WINDOWS", "ANSI", "IBM"}) {
    if (TakePrefix(prefix, &name)) {
      break;
    }
  }
  // Five digits hold the largest known number, 65001, and cannot overflow an int.
  if (!IsDigits(name) || name.size() > 5) {
    return 0;
  }
  int codePage = std::stoi(std::string(name));
  return IsKnownCodePage(codePage) ? codePage : 0;
}

}  // namespace

int CodePageOfLanguageByte(unsigned char languageByte) {
  for (const LanguageByte& entry : kLanguageBytes) {
    if (entry.byte == languageByte) {
      return entry.codePage;
    }
  }
  return 0;
}

Result<int> CodePageOfCpgText(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  // The length is given because the set itself contains a NUL, at which a plain literal would end.
  constexpr std::string_view kBlanks(" \t\r\n\0", 5);
  std::size_t first = text.find_first_not_of(kBlanks);
  text = first == std::string_view::npos
             ? std::string_view()
             : text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
  int codePage = NamedCodePage(text);
  if (codePage == 0) {
    return InputError(QuotedText(text) + " names no code page this program knows");
  }
  return codePage;
}

std::string CodePageName(int codePage) {
  if (codePage == kUtf8CodePage || IsIso8859Part(codePage - kIso8859Base)) {
    return IconvName(codePage);
  }
  return "code page " + std::to_string(codePage);
}

Cp437Converter::~Cp437Converter() {
  if (toUnicode_ != kNoConverter) {
    iconv_close(toUnicode_);
  }
}

Status Cp437Converter::Open(int codePage) {
  codePage_ = codePage;
  // Open may be called again: the earlier converter is closed and the table emptied before the new
  // source is set up.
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
    // The reason is fetched before iconv_close, which may change errno.
    std::string reason = std::strerror(errno);
    // Only the local converter is closed here; toUnicode_, if it opened, stays with the object
    // until the next Open or the destructor.
    if (fromCp437 != kNoConverter) {
      iconv_close(fromCp437);
    }
    return InputError("the system cannot convert " + CodePageName(codePage) +
                      " to code page 437 (" + reason + ")");
  }
  // Code page 437 gives every byte a character, so its table is complete.
  std::vector<char32_t> points;
  for (int byte = 0; byte < 256; ++byte) {
    char c = static_cast<char>(byte);
    unsigned char bad = 0;
    // Byte 0x82 decodes to U+00E9, so the table maps U+00E9 back to 0x82.
    if (ToCodePoints(fromCp437, std::string_view(&c, 1), &points, &bad) && points.size() == 1) {
      cp437Bytes_.emplace(points[0], c);
    }
  }
  iconv_close(fromCp437);
  return Status();
}

Result<std::string> Cp437Converter::Convert(std::string_view text) {
  // Open makes no converter and no table for 437, so this case must return before either is used.
  if (codePage_ == 437) {
    return std::string(text);
  }
  std::vector<char32_t> points;
  unsigned char bad = 0;
  if (!ToCodePoints(toUnicode_, text, &points, &bad)) {
    return InputError("byte " + HexByte(bad) + " is no character of " + CodePageName(codePage_));
  }
  std::string out;
  for (char32_t point : points) {
    // From code page 1252, byte 0xE9 is U+00E9 and becomes 0x82; byte 0x80 is U+20AC, which the
    // table lacks, so the text is refused.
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
