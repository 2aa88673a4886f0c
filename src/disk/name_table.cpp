/*
 * Looks up files by name across several folder listings with one hash table. Add numbers the files
 * of each listing in sequence; a slot holds the number plus one of the first file with a name, and
 * each file's next links to the same name in a later listing, 0 meaning none. The lookups find the
 * slot of a key and walk that chain. The table keeps pointers to the listings and writes into
 * their files, so a listing must outlive its use here and keep its files in place.
 */
#include "disk/name_table.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace talvern {

namespace {

// A hash mixing all twelve bytes of a key: catalog names often differ in
// their last characters only (E0000123.DAT).
std::uint64_t HashOf(const char* name) {
  std::uint64_t low = 0;
  std::uint32_t high = 0;
  std::memcpy(&low, name, sizeof low);
  std::memcpy(&high, name + sizeof low, sizeof high);
  std::uint64_t h = low * 0x9E3779B97F4A7C15ull ^ (high + 0x632BE59BD9B4E019ull);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  h *= 0x94D049BB133111EBull;
  return h ^ (h >> 32);
}

// Letters a to z upper-cased in the eight bytes of `word` at once: a byte
// below 0x80 from 'a' to 'z' loses its 0x20 bit.
std::uint64_t UpperWord(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  const std::uint64_t low = word & (0x7F * kOnes);
  // Adding 0x1F lifts bytes from 'a' up to 0x80 or more, and adding 5 below does so from '{' up.
  // With the top bits masked off first, no sum carries into the next byte. For 'a' (0x61) the sums
  // are 0x80 and 0x66, so only the first has its top bit set; shifted right by two, that bit is
  // the 0x20 which turns 0x61 into 0x41.
  const std::uint64_t fromA = low + (0x80 - 'a') * kOnes;
  const std::uint64_t pastZ = low + (0x80 - 'z' - 1) * kOnes;
  const std::uint64_t letters = fromA & ~pastZ & ~word & (0x80 * kOnes);
  return word ^ (letters >> 2);
}

// Whether two keys are the same twelve bytes.
bool SameKey(const char* a, const char* b) {
  std::uint64_t a8;
  std::uint64_t b8;
  std::uint32_t a4;
  std::uint32_t b4;
  std::memcpy(&a8, a, sizeof a8);
  std::memcpy(&b8, b, sizeof b8);
  std::memcpy(&a4, a + sizeof a8, sizeof a4);
  std::memcpy(&b4, b + sizeof b8, sizeof b4);
  return ((a8 ^ b8) | (a4 ^ b4)) == 0;
}

}  // namespace

// Trailing spaces are dropped before the length is checked. On false the key is left untouched.
bool MakeNameKey(std::string_view name, NameKey* key) {
  std::size_t size = name.size();
  while (size > 0 && name[size - 1] == ' ') {
    --size;
  }
  if (size > key->size()) {
    return false;
  }
  // Sixteen bytes let two whole words be loaded and upper-cased; the surplus zero bytes at the end
  // are not copied to the key.
  char bytes[16] = {};
  std::memcpy(bytes, name.data(), size);
  std::uint64_t low;
  std::uint64_t high;
  std::memcpy(&low, bytes, sizeof low);
  std::memcpy(&high, bytes + sizeof low, sizeof high);
  low = UpperWord(low);
  high = UpperWord(high);
  std::memcpy(key->data(), &low, sizeof low);
  std::memcpy(key->data() + sizeof low, &high, key->size() - sizeof low);
  return true;
}

// Needs a number below files_. The part sought is the last one whose first is not above the
// number. With firsts 0, 5 and 5 the middle listing is empty, and number 5 rightly falls to the
// third.
ListedFile& NameTable::FileAt(std::uint32_t number, std::size_t* place) const {
  auto part = std::upper_bound(parts_.begin(), parts_.end(), number,
                               [](std::uint32_t n, const Part& p) { return n < p.first; });
  --part;
  if (place != nullptr) {
    *place = static_cast<std::size_t>(part - parts_.begin());
  }
  return (*part->listing)[number - part->first];
}

// The result is below the table size: a top half of 0x80000000 with 16 slots gives slot 8.
std::size_t NameTable::Home(const char* name) const {
  // The hash's top 32 bits scaled to the table: any size of table will do.
  return static_cast<std::size_t>((HashOf(name) >> 32) * slots_.size() >> 32);
}

// Gives the slot that heads the key's chain, or the empty one where it would start. The pointer
// holds only until the next Rehash.
std::uint32_t* NameTable::SlotOf(const NameKey& key) {
  // Repeated calls for one key, such as a Find followed by a Mark, skip the hashing and probing.
  if (lastSlot_ != kNoSlot && SameKey(key.data(), lastKey_.data())) {
    return &slots_[lastSlot_];
  }
  // Adding only empty listings leaves the table without slots, and the probing below needs at
  // least one empty slot to end.
  if (slots_.empty()) {
    Rehash(16);
  }
  std::size_t at = Home(key.data());
  while (slots_[at] != 0 && !SameKey(FileAt(slots_[at] - 1).name, key.data())) {
    at = at + 1 == slots_.size() ? 0 : at + 1;
  }
  lastKey_ = key;
  lastSlot_ = at;
  return &slots_[at];
}

void NameTable::Rehash(std::size_t capacity) {
  std::vector<std::uint32_t> old = std::move(slots_);
  slots_.assign(capacity, 0);
  // Only chain heads move, as the rest of a chain hangs on the files' next fields. Heads have
  // distinct names, so the first empty slot will do without comparing.
  for (std::uint32_t head : old) {
    if (head != 0) {
      std::size_t at = Home(FileAt(head - 1).name);
      while (slots_[at] != 0) {
        at = at + 1 == slots_.size() ? 0 : at + 1;
      }
      slots_[at] = head;
    }
  }
  lastSlot_ = kNoSlot;
}

void NameTable::Reserve(std::size_t files) {
  const std::size_t wanted = names_ + files;
  // Keeps at least three slots for every two names, counting each new file as a new name. For 100
  // names the table grows to 151 slots.
  if (slots_.size() * 2 < wanted * 3) {
    Rehash(std::max<std::size_t>(16, wanted + wanted / 2 + 1));
  }
}

void NameTable::Add(FolderListing* listing) {
  // Links store the number plus one in 32 bits. Checked before anything changes, so a throw leaves
  // the table as it was.
  if (listing->size() > UINT32_MAX - 1 - files_) {
    throw std::length_error("too many files to list");
  }
  // Making room up front means no Rehash happens in the loop, where link may point into slots_.
  Reserve(listing->size());
  const std::uint32_t first = files_;
  parts_.push_back(Part{first, listing});
  files_ += static_cast<std::uint32_t>(listing->size());
  lastSlot_ = kNoSlot;
  for (std::size_t i = 0; i < listing->size(); ++i) {
    ListedFile& file = (*listing)[i];
    const auto number = static_cast<std::uint32_t>(first + i + 1);
    NameKey key;
    std::memcpy(key.data(), file.name, key.size());
    std::uint32_t* link = SlotOf(key);
    if (*link == 0) {
      *link = number;
      ++names_;
      continue;
    }
    // Files of this listing come last in the chain: one there upper-cases
    // alike, and only the first of the two is seen.
    while (*link != 0 && *link - 1 < first) {
      link = &FileAt(*link - 1).next;
    }
    if (*link == 0) {
      *link = number;
    } else if (ListedFile& twin = FileAt(*link - 1); listing->Precedes(file, twin)) {
      file.next = twin.next;
      twin.next = 0;
      twin.hidden = true;
      *link = number;
    } else {
      file.hidden = true;
    }
  }
  lastSlot_ = kNoSlot;
  listing->ForgetOriginals();
}

ListedFile* NameTable::Find(const FolderListing& listing, const NameKey& key) {
  if (parts_.empty()) {
    return nullptr;
  }
  for (std::uint32_t number = *SlotOf(key); number != 0;) {
    std::size_t place = 0;
    ListedFile& file = FileAt(number - 1, &place);
    // Listings are told apart by address, not by content.
    if (parts_[place].listing == &listing) {
      return &file;
    }
    number = file.next;
  }
  return nullptr;
}

// Only a hint to the processor, without effect on results. Calling it first for the slot and later
// for the file keeps the second call from waiting on the slot. It looks at the home slot alone, so
// a key that probing moved elsewhere gains less.
void NameTable::Prefetch(const NameKey& key, bool file) const {
  if (slots_.empty()) {
    return;
  }
  const std::uint32_t* slot = &slots_[Home(key.data())];
  if (!file) {
    __builtin_prefetch(slot);
  } else if (*slot != 0) {
    __builtin_prefetch(&FileAt(*slot - 1));
  }
}

// The position in order of adding, which is also the index FindRanked uses into ranks. An unknown
// listing gives the number of parts.
std::size_t NameTable::PlaceOf(const FolderListing& listing) const {
  auto part = std::find_if(parts_.begin(), parts_.end(),
                           [&](const Part& p) { return p.listing == &listing; });
  return static_cast<std::size_t>(part - parts_.begin());
}

ListedFile* NameTable::FindRanked(const NameKey& key, std::span<const std::uint32_t> ranks,
                                  std::uint32_t* rank) {
  ListedFile* best = nullptr;
  *rank = kUnranked;
  if (parts_.empty()) {
    return nullptr;
  }
  // One file a listing at most: the whole chain is short.
  for (std::uint32_t number = *SlotOf(key); number != 0;) {
    std::size_t place = 0;
    ListedFile& file = FileAt(number - 1, &place);
    // The lowest rank wins, and on a tie the listing added first. With ranks 2, 0 and kUnranked, a
    // name in all three listings gives the second one's file and rank 0. Listings past the end of
    // ranks are passed over.
    if (place < ranks.size() && ranks[place] < *rank) {
      *rank = ranks[place];
      best = &file;
    }
    number = file.next;
  }
  return best;
}

// Marks the name in every listing that has it, except for hidden twins, which no chain reaches.
void NameTable::Mark(const NameKey& key) {
  if (parts_.empty()) {
    return;
  }
  for (std::uint32_t number = *SlotOf(key); number != 0;) {
    ListedFile& file = FileAt(number - 1);
    file.marked = true;
    number = file.next;
  }
}

}  // namespace talvern
