#include "base/cp437.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "base/text.h"

namespace talvern {

namespace {

// What the PC's character generator draws for each byte, 16 to a line.
// clang-format off
constexpr char16_t kCharacters[256] = {
    // 0 is NUL, blank on the screen; 1-31 are the symbols, not controls.
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 32-126 are ASCII.
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    // 127 is the house symbol.
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    // 128-175: accented letters, currency, punctuation.
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 176-223: shades, single and double box lines, blocks.
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 224-255: Greek letters and mathematical signs; 225 doubles as the
    // German sharp s; 255 is a blank.
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

// One entry of the way back: a character and the byte that shows it.
struct ByteOf {
  char16_t character;
  unsigned char byte;
};

// The bytes the PC does not show as ASCII characters (the symbols of 1-31
// and 127, and 128-255), ordered by their characters; byte 0 is left out,
// as its blank is byte 32's.
constexpr std::size_t kNonAsciiBytes = 31 + 1 + 128;
constexpr std::array<ByteOf, kNonAsciiBytes> MakeBytesByCharacter() {
  std::array<ByteOf, kNonAsciiBytes> table{};
  std::size_t count = 0;
  for (int byte = 1; byte < 256; ++byte) {
    if (byte < 0x20 || byte >= 0x7F) {
      table[count++] = ByteOf{kCharacters[byte], static_cast<unsigned char>(byte)};
    }
  }
  std::sort(table.begin(), table.end(),
            [](const ByteOf& a, const ByteOf& b) { return a.character < b.character; });
  return table;
}
constexpr std::array<ByteOf, kNonAsciiBytes> kBytesByCharacter = MakeBytesByCharacter();
static_assert(std::adjacent_find(kBytesByCharacter.begin(), kBytesByCharacter.end(),
                                 [](const ByteOf& a, const ByteOf& b) {
                                   return a.character == b.character;
                                 }) == kBytesByCharacter.end(),
              "each character stands for one byte");

// Reads the character that starts at `text`[*at] into *c and steps *at
// past it; false when no well-formed UTF-8 character starts there.
bool NextCharacter(std::string_view text, std::size_t* at, char32_t* c) {
  const auto lead = static_cast<unsigned char>(text[*at]);
  std::size_t length = 0;
  char32_t least = 0;  // below it, a longer form than needed
  if (lead < 0x80) {
    length = 1;
    *c = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    *c = lead & 0x1F;
    least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    *c = lead & 0x0F;
    least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    *c = lead & 0x07;
    least = 0x10000;
  } else {
    return false;
  }
  if (text.size() - *at < length) {
    return false;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[*at + i]);
    if ((next & 0xC0) != 0x80) {
      return false;
    }
    *c = (*c << 6) | (next & 0x3F);
  }
  if (*c < least || *c > 0x10FFFF || (*c >= 0xD800 && *c <= 0xDFFF)) {
    return false;
  }
  *at += length;
  return true;
}

}  // namespace

char32_t Cp437ToUnicode(unsigned char byte) {
  return kCharacters[byte];
}

void AppendCp437AsUtf8(unsigned char byte, std::string* out) {
  AppendUtf8(kCharacters[byte], out);
}

void AppendCp437AsUtf8(std::string_view text, std::string* out) {
  for (unsigned char byte : text) {
    AppendCp437AsUtf8(byte, out);
  }
}

bool Cp437LinesAsUtf8(std::string_view lines, std::size_t pieceBytes,
                      const std::function<bool(std::string_view)>& take) {
  std::string piece;
  piece.reserve(pieceBytes + 3);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == '\r' && i + 1 < lines.size() && lines[i + 1] == '\n') {
      piece += '\n';
      ++i;
    } else {
      AppendCp437AsUtf8(static_cast<unsigned char>(lines[i]), &piece);
    }
    if (piece.size() >= pieceBytes) {
      if (!take(piece)) {
        return false;
      }
      piece.clear();
    }
  }
  return piece.empty() || take(piece);
}

std::optional<unsigned char> UnicodeToCp437(char32_t c) {
  if (c < 0x80) {
    return static_cast<unsigned char>(c);
  }
  auto at = std::lower_bound(
      kBytesByCharacter.begin(), kBytesByCharacter.end(), c,
      [](const ByteOf& entry, char32_t wanted) { return char32_t{entry.character} < wanted; });
  if (at == kBytesByCharacter.end() || at->character != c) {
    return std::nullopt;
  }
  return at->byte;
}

Utf8ToCp437Result Utf8ToCp437(std::string_view utf8, std::string* out) {
  out->clear();
  // A character code page 437 lacks does not end the reading: bytes that
  // are not UTF-8 after it still make the text one that is not UTF-8.
  bool missing = false;
  for (std::size_t at = 0; at < utf8.size();) {
    char32_t c = 0;
    if (!NextCharacter(utf8, &at, &c)) {
      return Utf8ToCp437Result::kNotUtf8;
    }
    std::optional<unsigned char> byte = UnicodeToCp437(c);
    if (byte.has_value()) {
      out->push_back(static_cast<char>(*byte));
    } else {
      missing = true;
    }
  }
  return missing ? Utf8ToCp437Result::kMissingCharacter : Utf8ToCp437Result::kConverted;
}

}  // namespace talvern
