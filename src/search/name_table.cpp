#include "search/name_table.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#include "base/text.h"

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

// A slot holds a file's number plus 1 in its low bits and, in the bits
// above, a few bits of its name's hash, so that a probe passes most slots
// of other names without reading their files.
constexpr int kTagShift = 28;
constexpr std::uint32_t kNumberMask = (std::uint32_t{1} << kTagShift) - 1;
static_assert(NameTable::kMostFiles < kNumberMask, "a file's number plus 1 fits under the tag");

std::uint32_t NumberIn(std::uint32_t slot) {
  return slot & kNumberMask;
}

// Bits the home slot is not taken from (it comes from the top 32).
std::uint32_t TagOf(std::uint64_t hash) {
  return static_cast<std::uint32_t>(hash) & ~kNumberMask;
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

bool MakeNameKey(std::string_view name, NameKey* key) {
  if constexpr (std::endian::native == std::endian::little) {
    if (name.size() == key->size()) {
      // The common case, a catalog's name field, word by word: the key
      // ends after the last byte that is no space.
      std::uint64_t low;
      std::uint32_t high4;
      std::memcpy(&low, name.data(), sizeof low);
      std::memcpy(&high4, name.data() + sizeof low, sizeof high4);
      std::uint64_t high = high4;
      constexpr std::uint64_t kHighBits = 0x8080808080808080;
      const std::uint64_t lowKept = ~BytesEqual(low, ' ') & kHighBits;
      const std::uint64_t highKept = ~BytesEqual(high, ' ') & kHighBits & 0xFFFFFFFF;
      auto bytesTo = [](std::uint64_t kept) {
        return static_cast<std::size_t>(64 - std::countl_zero(kept) + 7) / 8;
      };
      if (highKept != 0) {
        high &= ~std::uint64_t{0} >> (64 - 8 * bytesTo(highKept));
      } else {
        high = 0;
        low &= lowKept == 0 ? 0 : ~std::uint64_t{0} >> (64 - 8 * bytesTo(lowKept));
      }
      high4 = static_cast<std::uint32_t>(high);
      std::memcpy(key->data(), &low, sizeof low);
      std::memcpy(key->data() + sizeof low, &high4, sizeof high4);
      UpperTwelveBytes(key->data(), key->data());
      return true;
    }
  }
  std::size_t size = name.size();
  while (size > 0 && name[size - 1] == ' ') {
    --size;
  }
  if (size > key->size()) {
    return false;
  }
  key->fill('\0');
  for (std::size_t i = 0; i < size; ++i) {
    (*key)[i] = UpperAscii(name[i]);
  }
  return true;
}

ListedFile& NameTable::FileAt(std::uint32_t number, std::size_t* place) const {
  // A run lists few folders: the one holding the file is looked for from
  // the last.
  std::size_t at = parts_.size() - 1;
  while (parts_[at].first > number) {
    --at;
  }
  if (place != nullptr) {
    *place = at;
  }
  return (*parts_[at].listing)[number - parts_[at].first];
}

std::size_t NameTable::HomeOf(std::uint64_t hash) const {
  // The hash's top 32 bits scaled to the table: any size of table will do.
  return static_cast<std::size_t>((hash >> 32) * slots_.size() >> 32);
}

std::size_t NameTable::Home(const char* name) const {
  return HomeOf(HashOf(name));
}

NameTable::Probe NameTable::SlotOf(const NameKey& key) {
  if (lastSlot_ != kNoSlot && SameKey(key.data(), lastKey_.data())) {
    return Probe{&slots_[lastSlot_], lastTag_};
  }
  return SlotOf(key, HashOf(key.data()));
}

NameTable::Probe NameTable::SlotOf(const NameKey& key, std::uint64_t hash) {
  if (slots_.empty()) {
    Rehash(16);
  }
  const std::uint32_t tag = TagOf(hash);
  std::size_t at = HomeOf(hash);
  while (slots_[at] != 0 && ((slots_[at] & ~kNumberMask) != tag ||
                             !SameKey(FileAt(NumberIn(slots_[at]) - 1).name, key.data()))) {
    at = at + 1 == slots_.size() ? 0 : at + 1;
  }
  lastKey_ = key;
  lastSlot_ = at;
  lastTag_ = tag;
  return Probe{&slots_[at], tag};
}

void NameTable::Rehash(std::size_t capacity) {
  std::vector<std::uint32_t> old = std::move(slots_);
  slots_.assign(capacity, 0);
  for (std::uint32_t head : old) {
    if (head != 0) {
      // The tag comes from the hash alone: the slot moves as it is.
      std::size_t at = Home(FileAt(NumberIn(head) - 1).name);
      while (slots_[at] != 0) {
        at = at + 1 == slots_.size() ? 0 : at + 1;
      }
      slots_[at] = head;
    }
  }
  lastSlot_ = kNoSlot;
}

void NameTable::Reserve(std::size_t files) {
  // Room for no more than can be taken in.
  const std::size_t wanted = names_ + std::min<std::size_t>(files, mostFiles_ - files_);
  if (slots_.size() * 2 < wanted * 3) {
    Rehash(std::max<std::size_t>(16, wanted + wanted / 2 + 1));
  }
}

void NameTable::Add(FolderListing* listing) {
  if (listing->size() > mostFiles_ - files_) {
    listing->Refuse(EOVERFLOW, "more files than " + std::to_string(mostFiles_) +
                                   " in the search folders together");
  }
  Reserve(listing->size());
  const std::uint32_t first = files_;
  parts_.push_back(Part{first, listing});
  files_ += static_cast<std::uint32_t>(listing->size());
  lastSlot_ = kNoSlot;
  // Each file goes to a slot anywhere in the table: the slots of the files
  // some places on are asked for early, their hashes kept for when their
  // turn comes.
  constexpr std::size_t kAhead = 16;
  std::uint64_t hashes[kAhead];
  for (std::size_t i = 0; i < std::min(kAhead, listing->size()); ++i) {
    hashes[i] = HashOf((*listing)[i].name);
  }
  for (std::size_t i = 0; i < listing->size(); ++i) {
    const std::uint64_t hash = hashes[i % kAhead];
    if (i + kAhead < listing->size()) {
      const std::uint64_t ahead = HashOf((*listing)[i + kAhead].name);
      __builtin_prefetch(&slots_[HomeOf(ahead)]);
      hashes[i % kAhead] = ahead;
    }
    ListedFile& file = (*listing)[i];
    const auto number = static_cast<std::uint32_t>(first + i + 1);
    NameKey key;
    std::memcpy(key.data(), file.name, key.size());
    const Probe probe = SlotOf(key, hash);
    if (*probe.slot == 0) {
      *probe.slot = number | probe.tag;
      ++names_;
      continue;
    }
    // Files of this listing come last in the chain: one there upper-cases
    // alike, and only the first of the two is seen. A link is the slot,
    // whose tag stays, or a file's next, which has none.
    std::uint32_t* link = probe.slot;
    std::uint32_t tag = probe.tag;
    while (NumberIn(*link) != 0 && NumberIn(*link) - 1 < first) {
      link = &FileAt(NumberIn(*link) - 1).next;
      tag = 0;
    }
    if (const std::uint32_t twinNumber = NumberIn(*link); twinNumber == 0) {
      *link = number | tag;
    } else if (ListedFile& twin = FileAt(twinNumber - 1); listing->Precedes(file, twin)) {
      // Both end the chain, as no later listing is in yet: their `next`
      // stays the listing's until ForgetOriginals clears it.
      twin.hidden = true;
      *link = number | tag;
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
  for (std::uint32_t number = NumberIn(*SlotOf(key).slot); number != 0;) {
    std::size_t place = 0;
    ListedFile& file = FileAt(number - 1, &place);
    if (parts_[place].listing == &listing) {
      return &file;
    }
    number = file.next;
  }
  return nullptr;
}

std::size_t NameTable::PrefetchSlot(const NameKey& key) const {
  return PrefetchSlot(KeyHash(key));
}

std::size_t NameTable::PrefetchSlot(std::uint64_t hash) const {
  if (slots_.empty()) {
    return 0;
  }
  const std::size_t place = HomeOf(hash);
  __builtin_prefetch(&slots_[place]);
  return place;
}

std::uint64_t NameTable::KeyHash(const NameKey& key) {
  return HashOf(key.data());
}

void NameTable::PrefetchFileOf(std::size_t place) const {
  if (place >= slots_.size()) {
    return;
  }
  if (const std::uint32_t number = NumberIn(slots_[place]); number != 0 && number <= files_) {
    __builtin_prefetch(&FileAt(number - 1));
  }
}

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
  for (std::uint32_t number = NumberIn(*SlotOf(key).slot); number != 0;) {
    std::size_t place = 0;
    ListedFile& file = FileAt(number - 1, &place);
    if (place < ranks.size() && ranks[place] < *rank) {
      *rank = ranks[place];
      best = &file;
    }
    number = file.next;
  }
  return best;
}

ListedFile* NameTable::FindRankedAndMark(const NameKey& key, std::uint64_t hash,
                                         std::span<const std::uint32_t> ranks,
                                         std::uint32_t* rank) {
  *rank = kUnranked;
  if (parts_.empty()) {
    return nullptr;
  }
  const std::uint32_t head = NumberIn(*SlotOf(key, hash).slot);
  ListedFile* best = nullptr;
  // The first files of the chain kept as it is walked, to be marked
  // without finding them again.
  constexpr std::size_t kKept = 4;
  ListedFile* kept[kKept];
  std::size_t files = 0;
  for (std::uint32_t number = head; number != 0;) {
    std::size_t place = 0;
    ListedFile& file = FileAt(number - 1, &place);
    if (place < ranks.size() && ranks[place] < *rank) {
      *rank = ranks[place];
      best = &file;
    }
    if (files < kKept) {
      kept[files] = &file;
    }
    ++files;
    number = file.next;
  }
  if (best == nullptr) {
    return nullptr;
  }
  if (files <= kKept) {
    for (std::size_t i = 0; i < files; ++i) {
      kept[i]->marked = true;
    }
    return best;
  }
  for (std::uint32_t number = head; number != 0;) {
    ListedFile& file = FileAt(number - 1);
    file.marked = true;
    number = file.next;
  }
  return best;
}

void NameTable::Mark(const NameKey& key) {
  if (parts_.empty()) {
    return;
  }
  for (std::uint32_t number = NumberIn(*SlotOf(key).slot); number != 0;) {
    ListedFile& file = FileAt(number - 1);
    file.marked = true;
    number = file.next;
  }
}

}  // namespace talvern
