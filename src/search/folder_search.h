// The folders a run searches: each listed once, then looked up by name in
// one table and walked for the files no record names.
#ifndef TALVERN_SEARCH_FOLDER_SEARCH_H_
#define TALVERN_SEARCH_FOLDER_SEARCH_H_

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/name_look_ahead.h"
#include "base/phase_times.h"
#include "base/stop_flag.h"
#include "search/folder_listing.h"
#include "search/name_table.h"

namespace talvern {

class FileSystem;

// A search-list entry is a prefix: the text up to its last "\" or "/" names
// a folder (empty: the working folder), the rest is the start of every
// name looked for there. Only ordinary files count: regular files
// (symbolic links followed, ones that lead nowhere left out) with a short
// name; a file whose facts cannot be read makes its folder one that cannot
// be listed.
// Each folder's listing is read once, on first use, and kept: later
// changes to the folder are not seen. Two spellings of one folder share
// one listing.
class FolderSearch : public NameLookAhead {
 public:
  // `files` resolves folder names and must outlive this object. `stop` is
  // looked at between the entries of a folder being listed: once it is
  // raised the listing is abandoned, not kept, and the folder reads as
  // one that cannot be listed (EINTR).
  explicit FolderSearch(const FileSystem& files, StopFlag stop = {});
  ~FolderSearch();
  FolderSearch(const FolderSearch&) = delete;
  FolderSearch& operator=(const FolderSearch&) = delete;

  // Files every listing read after this call marks `watched` when it meets
  // them, under whatever name (FolderListing::WatchFor).
  void WatchFor(std::vector<FileIdentity> files) { watched_ = std::move(files); }

  // Lists the folders of `prefixes` not listed yet, side by side (with
  // `threads` threads besides the calling one, as ReadListings takes them;
  // by default as many as ListingThreads gives), so that List then finds
  // each read. A folder a stop cut short is not kept, as with List.
  // `times`, unless null, is marked as ReadListings marks it, and once the
  // name table holds the files ("table").
  void ListAll(std::span<const std::string> prefixes, PhaseTimes* times = nullptr);
  void ListAll(std::span<const std::string> prefixes, unsigned threads,
               PhaseTimes* times = nullptr);

  // Lists the folder of `prefix` now, if it was not listed yet. True when
  // it was listed, false when it does not exist; an input error with the
  // system's reason ("Permission denied") when it exists but cannot be
  // listed (no permission, a loop of symbolic links, a file named as a
  // folder), led by the name it concerns when that is one file whose
  // facts cannot be read ("BOOZ.COM: Input/output error") or a folder on
  // the way that cannot be listed to find the next ("SUB: Permission
  // denied").
  Result<bool> List(std::string_view prefix);

  // Whether the folder of `prefix`, listed, holds a file whose name begins
  // with the text after the prefix's last separator: one that Find or
  // UnknownFilesOf could give. False for a folder that cannot be listed.
  bool HoldsFiles(std::string_view prefix);

  // The file named `name` (a catalog name field, trailing spaces not part
  // of it, letters matched without regard to case) in the folder of the
  // first of `prefixes` that has it, a prefix's text after its last
  // separator being the start of the name; nullptr when none does or a
  // folder cannot be listed. `name` is taken literally, "*" and "?"
  // included, and one holding "\" or "/" matches nothing, so it never
  // leads outside the folder. Prefix and name end at a NUL byte, as DOS
  // name services read them. The list is made
  // ready once for the calls that follow with the same prefixes (its
  // folders read then, if they were not), so each call looks in all the
  // folders at once, with one look-up in the name table. *index, when
  // given, is set to the place in `prefixes` of the prefix that found it.
  const ListedFile* FindInList(std::span<const std::string> prefixes, std::string_view name,
                               std::size_t* index = nullptr);
  // Makes `prefixes` (copied) the list FindAndMark looks in, its folders
  // read now if they were not.
  void UseList(std::span<const std::string> prefixes);
  // FindInList(the list UseList was given, name, index), and when it finds
  // a file, MarkKnown(name): for the common list (every prefix a folder
  // alone) with one key made of the name and one probe of the name table
  // for both. Nothing is found before UseList.
  const ListedFile* FindAndMark(std::string_view name, std::size_t* index = nullptr);
  // Starts the look-up of `name`, to be made a few entries later with the
  // list UseList or FindInList was given last, as a look-up waits mostly for
  // memory: its key is made and kept for the look-up, the name table's
  // slot is brought nearer, and the file named by the slot of the name
  // given at the call before. No result depends on it.
  void Upcoming(std::string_view name) override;

  // The files the pattern prefix + "*.*" gives that are not marked known,
  // in the order of their upper-cased names: every ordinary file of the
  // folder of `prefix` whose name begins with the text after its last
  // separator. Empty when the folder cannot be listed. A NUL byte in
  // `prefix` ends the pattern there: what is left names one file
  // literally.
  std::vector<const ListedFile*> UnknownFilesOf(std::string_view prefix);
  // Marks `files[k]` known by its name, as MarkKnown marks it, for a walk
  // that takes the files UnknownFilesOf gave in their order: as a mark
  // waits mostly for memory, the one of the file some places on is
  // started too.
  void MarkKnownInTurn(std::span<const ListedFile* const> files, std::size_t k);

  // Marks the file named `name` (a 12-character name field, trailing
  // spaces not part of it) in every listing read.
  void MarkKnown(std::string_view name);

 private:
  // The file named `name` in the folder of one prefix, as FindInList
  // looks for it there.
  const ListedFile* Find(std::string_view prefix, std::string_view name);
  // The path a folder text resolves to, as listings are shared by it.
  Result<std::string> PathOf(std::string_view folder) const;
  // Keeps `listing` of `path`, read for the folder text `folder`, unless a
  // stop cut it short; gives the listing to use either way.
  FolderListing* Keep(std::string_view folder, const std::string& path,
                      std::unique_ptr<FolderListing> listing);
  // The listing of the folder that the text `folder` names, read on first
  // use; one that could not be read holds its error and no file. nullptr
  // when the text cannot be resolved (kept in unresolved_).
  FolderListing* ListingOf(std::string_view folder);
  // The listing of the folder part of `pattern`, nullptr when it cannot
  // be listed; *rest is the text after the folder part.
  FolderListing* FolderOf(std::string_view pattern, std::string_view* rest);
  // The files `pattern` gives: one ending in "*.*" every file whose name
  // begins with the text before it; any other names one file literally.
  // The pattern ends at a NUL byte. Files marked known are left out when
  // `unknownOnly` is set.
  std::vector<const ListedFile*> Matches(std::string_view pattern, bool unknownOnly);
  // The file of `listing` named `name`, nullptr when there is none.
  const ListedFile* Named(const FolderListing& listing, std::string_view name);
  // The files of `listing` whose names begin with `start`, sorted.
  static std::vector<const ListedFile*> Beginning(const FolderListing& listing,
                                                  std::string_view start, bool unknownOnly);

  // A search list made ready for FindInList.
  struct SearchList {
    // A start of the name (the text after a prefix's folder part) and, by
    // each listing's place in the name table, the rank of the first prefix
    // of that start and listing.
    struct Start {
      std::string text;
      std::vector<std::uint32_t> ranks;
    };
    std::vector<std::string> prefixes;
    bool ready = false;
    std::vector<Start> starts;
    // The first prefix that ends at a NUL within itself and gives a file,
    // whatever the name: its rank and that file. No later prefix counts.
    std::uint32_t fixedRank = NameTable::kUnranked;
    const ListedFile* fixed = nullptr;
    // One start, the empty text, and no fixed prefix: every name is
    // looked for as it is.
    bool common = false;
  };
  // Makes `list_` ready for `prefixes`, reading the folders not read yet.
  void Prepare(std::span<const std::string> prefixes);
  // Prepare unless `prefixes` is the list made ready last.
  void Ready(std::span<const std::string> prefixes);
  // MakeNameKey(name, key), the key taken from those Upcoming made when it
  // was given the same 12 bytes; *plain when the name holds no NUL and no
  // separator; *hash, when asked for, the key's NameTable::KeyHash.
  bool KeyOf(std::string_view name, NameKey* key, bool* plain, std::uint64_t* hash = nullptr);

  const FileSystem& files_;
  StopFlag stop_;
  std::vector<FileIdentity> watched_;
  // The last listing a stop cut short, kept only while it is looked at.
  std::unique_ptr<FolderListing> abandoned_;
  // Folder text as written → listing; listings by resolved path are shared.
  std::map<std::string, FolderListing*, std::less<>> byText_;
  std::map<std::string, std::unique_ptr<FolderListing>> byPath_;
  // Folder text as written → why it cannot be resolved.
  std::map<std::string, Error, std::less<>> unresolved_;
  NameTable names_;
  // The first file a "*.*" pattern ended by a NUL gives, by listing and
  // the start of the name: such a pattern is looked up for every record.
  std::map<std::pair<const FolderListing*, std::string>, const ListedFile*> firstOf_;
  SearchList list_;
  // The slot Upcoming brought nearer last, or none.
  std::optional<std::size_t> prefetched_;
  // The keys of the last names Upcoming was given: a look-up comes a few
  // names after its name was given.
  struct UpcomingKey {
    std::array<char, 12> name{};
    NameKey key{};
    std::uint64_t hash = 0;  // the key's NameTable::KeyHash
    bool plain = false;
  };
  std::array<UpcomingKey, 4> upcoming_{};
  std::size_t upcomingNext_ = 0;
};

}  // namespace talvern

#endif  // TALVERN_SEARCH_FOLDER_SEARCH_H_
