// The files of every folder listing a run reads, by upper-cased name: one
// hash table for the lookups and the marks of all folders.
#ifndef TALVERN_SEARCH_NAME_TABLE_H_
#define TALVERN_SEARCH_NAME_TABLE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "search/folder_listing.h"

namespace talvern {

// A name as the table keys it: upper-cased, zero bytes after it.
using NameKey = std::array<char, sizeof ListedFile{}.name>;

// The key of `name`: trailing spaces dropped, letters a to z upper-cased.
// False when no listed name can be that long.
bool MakeNameKey(std::string_view name, NameKey* key);

// Each name's slot holds the first file of that name; the files of the
// same name in other listings follow it through ListedFile::next. Of the
// names of one listing that upper-case alike only the one the listing's
// Precedes puts first is kept; the others are hidden.
class NameTable {
 public:
  // The most files the table numbers; a test may give a lower bound.
  static constexpr std::uint32_t kMostFiles = (std::uint32_t{1} << 28) - 2;
  explicit NameTable(std::uint32_t mostFiles = kMostFiles) : mostFiles_(mostFiles) {}
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;

  // Makes room for `files` more files, so that adding them grows the
  // table once at most.
  void Reserve(std::size_t files);
  // Takes in the files of `listing`, which must outlive the table and not
  // be read again. Its originals are forgotten once its names are compared.
  // A listing that would take the table past its most files is refused
  // (EOVERFLOW) and holds none.
  void Add(FolderListing* listing);

  // Whether no listing holding a file was added.
  bool empty() const { return files_ == 0; }

  // The file of `listing` named `key`, nullptr when it holds none.
  ListedFile* Find(const FolderListing& listing, const NameKey& key);
  // Marks the file named `key` in every listing that holds one.
  void Mark(const NameKey& key);

  // Brings what a look-up of `key` reads first nearer, without waiting
  // for it: the slot of the key's hash, whose place it gives. Then
  // PrefetchFileOf that place, best once the slot is near, does the same
  // for the file it names. A place left over from before a table grew
  // brings nothing wrong.
  std::size_t PrefetchSlot(const NameKey& key) const;
  // The same for a key whose KeyHash is `hash`.
  std::size_t PrefetchSlot(std::uint64_t hash) const;
  // The hash a key is placed by, the same in a table of any size.
  static std::uint64_t KeyHash(const NameKey& key);
  void PrefetchFileOf(std::size_t place) const;

  // A listing's place in the order listings were added (from 0).
  std::size_t PlaceOf(const FolderListing& listing) const;
  // Of the files named `key`, the one whose listing ranks lowest, where
  // `ranks` holds a rank by place (kUnranked, or a place past its end: a
  // listing not looked in); nullptr when none of them ranks. *rank is its
  // rank, kUnranked for none.
  static constexpr std::uint32_t kUnranked = UINT32_MAX;
  ListedFile* FindRanked(const NameKey& key, std::span<const std::uint32_t> ranks,
                         std::uint32_t* rank);
  // FindRanked, and when it finds a file, Mark(key), with one probe;
  // `hash` is the key's KeyHash.
  ListedFile* FindRankedAndMark(const NameKey& key, std::uint64_t hash,
                                std::span<const std::uint32_t> ranks, std::uint32_t* rank);

 private:
  struct Part {
    std::uint32_t first;  // the number of its first file
    FolderListing* listing;
  };

  // File `number` (from 0), and the place of the listing it belongs to.
  ListedFile& FileAt(std::uint32_t number, std::size_t* place = nullptr) const;
  // The slot of `key`: the one that holds its first file, or the empty one
  // where it would go; and the tag a slot of that key carries.
  struct Probe {
    std::uint32_t* slot;
    std::uint32_t tag;
  };
  Probe SlotOf(const NameKey& key);
  // The same for a key of hash `hash`, without looking at the last key
  // looked for.
  Probe SlotOf(const NameKey& key, std::uint64_t hash);
  // The first slot a key of this hash is looked for in.
  std::size_t HomeOf(std::uint64_t hash) const;
  std::size_t Home(const char* name) const;
  void Rehash(std::size_t capacity);

  std::uint32_t mostFiles_;
  std::vector<Part> parts_;
  // File number plus 1 under a tag of the name's hash; 0 is an empty slot.
  // At most two thirds are filled.
  std::vector<std::uint32_t> slots_;
  std::size_t names_ = 0;
  std::uint32_t files_ = 0;
  // The last key looked for and its slot: a record's name is looked up in
  // each folder and then marked, one probe for all.
  NameKey lastKey_{};
  std::size_t lastSlot_ = kNoSlot;
  std::uint32_t lastTag_ = 0;
  static constexpr std::size_t kNoSlot = ~std::size_t{0};
};

}  // namespace talvern

#endif  // TALVERN_SEARCH_NAME_TABLE_H_
