/*
 * Answers name look-ups and folder walks from listings held in memory. A prefix is split into a
 * folder text and a start of the name; the text leads through byText_, or else through the
 * resolved path and byPath_, to its listing. byPath_ owns the kept listings, and byText_, names_,
 * firstOf_ and list_ refer to them, so a kept listing has to stay where it is. Prepare turns a
 * search list into ranks by listing, which lets FindInList and FindAndMark compare ranks from
 * names_ instead of trying prefix after prefix. The marks set on files decide what UnknownFilesOf
 * leaves out.
 */
#include "search/folder_search.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <utility>

#include "base/text.h"
#include "files/file_error.h"
#include "files/file_system.h"
#include "search/listing_pool.h"

namespace talvern {

namespace {

// The text up to its first NUL, as a DOS name service reads a name.
std::string_view UpToNul(std::string_view text) {
  // Without a NUL, find gives npos and substr keeps the whole text.
  return text.substr(0, text.find('\0'));
}

// Whether `name` is a catalog's name field of twelve bytes with no NUL and
// no separator, as nearly every one is: looked at a word at a time.
bool PlainName(std::string_view name) {
  // False means only "not shown to be plain": a name of another length, or any name on a
  // big-endian machine, gets it too. Callers must then take the slower path, not reject the name.
  if constexpr (std::endian::native == std::endian::little) {
    if (name.size() == 12) {
      std::uint64_t low;
      std::uint32_t high;
      std::memcpy(&low, name.data(), sizeof low);
      std::memcpy(&high, name.data() + sizeof low, sizeof high);
      // The four bytes beyond the name read as spaces.
      const std::uint64_t rest = high | 0x2020202000000000;
      // Any byte equal to one of the three characters leaves a bit set here, so a single test at
      // the end covers all twelve bytes.
      std::uint64_t found = 0;
      for (unsigned char c : {'\0', '\\', '/'}) {
        found |= BytesEqual(low, c) | BytesEqual(rest, c);
      }
      return found == 0;
    }
  }
  return false;
}

}  // namespace

FolderSearch::FolderSearch(const FileSystem& files, StopFlag stop) : files_(files), stop_(stop) {}

FolderSearch::~FolderSearch() = default;

Result<std::string> FolderSearch::PathOf(std::string_view folder) const {
  Result<std::filesystem::path> resolved = files_.Resolve(folder);
  if (!resolved.ok()) {
    return resolved.error();
  }
  std::string path = resolved->lexically_normal().string();
  // Normalizing keeps a trailing slash, so "/a/b/" and "/a/b" would be two keys for one folder.
  // The size test leaves the root "/" as it is.
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

FolderListing* FolderSearch::Keep(std::string_view folder, const std::string& path,
                                  std::unique_ptr<FolderListing> listing) {
  // Both conditions count: a listing that was read without error is kept even if the stop has been
  // raised since.
  if (listing->error() != 0 && stop_.raised()) {
    // A listing cut short by a stop is not remembered: the folder was not
    // found unreadable. It reads as one that could not be listed (EINTR).
    abandoned_ = std::move(listing);
    // This pointer holds only until the next abandoned listing takes its place, so it must not be
    // stored.
    return abandoned_.get();
  }
  // A folder that cannot be read is remembered as such, so it is not tried
  // again for every entry.
  FolderListing* result = listing.get();
  // `path` must not be in byPath_ yet: emplace would then not store this listing, and names_ and
  // byText_ would be left with a pointer nobody owns. ListingOf and ListAll both check for that
  // first.
  names_.Add(result);
  byPath_.emplace(path, std::move(listing));
  byText_.emplace(folder, result);
  return result;
}

// Tries the cheapest answer first: the text as written, then the texts known not to resolve, then
// the resolved path, and only then reads the folder. Each outcome is remembered under the text,
// except a listing cut short by a stop.
FolderListing* FolderSearch::ListingOf(std::string_view folder) {
  auto known = byText_.find(folder);
  if (known != byText_.end()) {
    return known->second;
  }
  if (unresolved_.find(folder) != unresolved_.end()) {
    return nullptr;
  }
  Result<std::string> resolved = PathOf(folder);
  if (!resolved.ok()) {
    unresolved_.emplace(folder, resolved.error());
    return nullptr;
  }
  const std::string& path = *resolved;
  auto shared = byPath_.find(path);
  if (shared != byPath_.end()) {
    // Records this further spelling, so that the next look-up of it needs no resolving.
    byText_.emplace(folder, shared->second.get());
    return shared->second.get();
  }
  auto listing = std::make_unique<FolderListing>();
  // The watched files have to be set before Read, as they are marked while the entries are met.
  listing->WatchFor(watched_);
  listing->Read(path, stop_);
  return Keep(folder, path, std::move(listing));
}

void FolderSearch::ListAll(std::span<const std::string> prefixes, PhaseTimes* times) {
  ListAll(prefixes, prefixes.empty() ? 0 : ListingThreads(), times);
}

void FolderSearch::ListAll(std::span<const std::string> prefixes, unsigned threads,
                           PhaseTimes* times) {
  std::vector<std::string> folders;
  std::vector<std::string> paths;
  for (std::string_view prefix : prefixes) {
    prefix = UpToNul(prefix);
    std::string_view folder = prefix.substr(0, FolderPartLength(prefix));
    if (byText_.count(folder) != 0 || unresolved_.count(folder) != 0) {
      continue;
    }
    Result<std::string> resolved = PathOf(folder);
    if (!resolved.ok()) {
      unresolved_.emplace(folder, resolved.error());
      continue;
    }
    std::string& path = *resolved;
    // Leaves out a path listed earlier or already in this batch, so no folder is read twice. A
    // second spelling within the batch is not entered in byText_ here; ListingOf links it through
    // byPath_ when it is first used.
    if (byPath_.count(path) == 0 && std::find(paths.begin(), paths.end(), path) == paths.end()) {
      folders.emplace_back(folder);
      paths.push_back(std::move(path));
    }
  }
  // listings[i] belongs to paths[i] and folders[i]; the loop with Keep relies on the three staying
  // in step.
  std::vector<std::unique_ptr<FolderListing>> listings =
      ReadListings(paths, stop_, threads, watched_, times);
  std::size_t files = 0;
  for (const auto& listing : listings) {
    files += listing->size();
  }
  // The listings join the table in the order of the search list.
  names_.Reserve(files);
  for (std::size_t i = 0; i < listings.size(); ++i) {
    Keep(folders[i], paths[i], std::move(listings[i]));
  }
  if (times != nullptr) {
    times->Mark("table");
  }
}

FolderListing* FolderSearch::FolderOf(std::string_view pattern, std::string_view* rest) {
  // The folder part includes its separator: "SUB\AB" splits into "SUB\" and "AB". *rest is a view
  // into `pattern`, so it lasts no longer than that text, and it is set even when nullptr is
  // returned.
  size_t folderLength = FolderPartLength(pattern);
  *rest = pattern.substr(folderLength);
  FolderListing* listing = ListingOf(pattern.substr(0, folderLength));
  return listing != nullptr && listing->error() == 0 ? listing : nullptr;
}

Result<bool> FolderSearch::List(std::string_view prefix) {
  prefix = UpToNul(prefix);
  std::string_view folder = prefix.substr(0, FolderPartLength(prefix));
  const FolderListing* listing = ListingOf(folder);
  if (listing == nullptr) {
    // ListingOf gives nullptr only with an entry for the text in unresolved_, so the find cannot
    // miss.
    return unresolved_.find(folder)->second;
  }
  if (listing->error() == 0) {
    return true;
  }
  if (listing->missing()) {
    return false;
  }
  std::string reason = DescribeFileError(listing->error(), FileOperation::kOpen).text;
  if (!listing->failureSubject().empty()) {
    reason = listing->failureSubject() + ": " + reason;
  }
  return InputError(std::move(reason));
}

bool FolderSearch::HoldsFiles(std::string_view prefix) {
  std::string_view start;
  const FolderListing* listing = FolderOf(UpToNul(prefix), &start);
  // A start longer than the name field begins no name, and this test also keeps the memcmp below
  // within the field. With an empty start zero bytes are compared, so any file at all will do.
  if (listing == nullptr || start.size() > sizeof(ListedFile::name)) {
    return false;
  }
  const std::string key = UpperCase(start);
  for (std::size_t i = 0; i < listing->size(); ++i) {
    if (std::memcmp((*listing)[i].name, key.data(), key.size()) == 0) {
      return true;
    }
  }
  return false;
}

const ListedFile* FolderSearch::Named(const FolderListing& listing, std::string_view name) {
  NameKey key;
  return MakeNameKey(name, &key) ? names_.Find(listing, key) : nullptr;
}

const ListedFile* FolderSearch::Find(std::string_view prefix, std::string_view name) {
  if (prefix.empty() && name.empty()) {
    return nullptr;
  }
  if (prefix.find('\0') != std::string_view::npos) {
    // The pattern ends inside the prefix; the name is not part of it. Its
    // answer never changes, and a "*.*" one takes a walk of the folder.
    std::string_view start;
    const FolderListing* listing = FolderOf(UpToNul(prefix), &start);
    if (listing == nullptr) {
      return nullptr;
    }
    // The nullptr put in first means that a pattern without a file is remembered as well. FolderOf
    // gives no listing with an error, so an abandoned one never becomes a key here.
    auto [known, added] = firstOf_.try_emplace({listing, std::string(start)}, nullptr);
    if (added) {
      // Marked files are included, so marks set later cannot make the remembered answer wrong. Of
      // several files the first in name order is taken.
      std::vector<const ListedFile*> found = Matches(prefix, false);
      known->second = found.empty() ? nullptr : found.front();
    }
    return known->second;
  }
  std::string_view start;
  const FolderListing* listing = FolderOf(prefix, &start);
  name = UpToNul(name);
  if (listing == nullptr || std::any_of(name.begin(), name.end(), IsPathSeparator)) {
    return nullptr;
  }
  return start.empty() ? Named(*listing, name) : Named(*listing, std::string(start) += name);
}

void FolderSearch::Prepare(std::span<const std::string> prefixes) {
  // `ready` is false from here to the last line, so an exception on the way leaves a list that the
  // next call prepares again.
  list_ = SearchList{};
  list_.prefixes.assign(prefixes.begin(), prefixes.end());
  for (std::size_t i = 0; i < prefixes.size(); ++i) {
    const auto rank = static_cast<std::uint32_t>(i);
    std::string_view prefix = prefixes[i];
    if (prefix.find('\0') != std::string_view::npos) {
      if (const ListedFile* file = Find(prefix, {}); file != nullptr) {
        list_.fixedRank = rank;
        list_.fixed = file;
        // With "A\", a second prefix ended by a NUL that gives a file, and "C\", the walk ends at
        // rank 1 and "C\" is never looked at. A name found in "A\" still wins with rank 0; any
        // other name gets the fixed file.
        break;
      }
      continue;
    }
    std::string_view start;
    const FolderListing* listing = FolderOf(prefix, &start);
    if (listing == nullptr) {
      continue;
    }
    // Prefixes with the same start share one entry, so a look-up costs one key and one probe for
    // each different start, not for each prefix.
    auto same = std::find_if(list_.starts.begin(), list_.starts.end(),
                             [&](const SearchList::Start& s) { return s.text == start; });
    if (same == list_.starts.end()) {
      same = list_.starts.insert(list_.starts.end(), SearchList::Start{std::string(start), {}});
    }
    const std::size_t place = names_.PlaceOf(*listing);
    if (same->ranks.size() <= place) {
      // Places skipped over are filled with kUnranked, meaning that no prefix of this start leads
      // to that listing.
      same->ranks.resize(place + 1, NameTable::kUnranked);
    }
    // A folder named twice keeps its first rank: for "A\", "B\", "A\" the listing of "A\" stays at
    // 0 when rank 2 comes along. This needs kUnranked to be larger than every real rank.
    same->ranks[place] = std::min(same->ranks[place], rank);
  }
  list_.common =
      list_.fixed == nullptr && list_.starts.size() == 1 && list_.starts.front().text.empty();
  // A folder a stop cut short is read again on the next call, as Find
  // reads it again.
  list_.ready = !stop_.raised();
}

void FolderSearch::Ready(std::span<const std::string> prefixes) {
  // The same list as the last call's, nearly always: its few short texts
  // compared byte by byte.
  bool same = list_.ready && prefixes.size() == list_.prefixes.size();
  // The order counts as well as the texts, since ranks are positions in the list.
  for (std::size_t i = 0; same && i < prefixes.size(); ++i) {
    const std::string& text = prefixes[i];
    const std::string& ready = list_.prefixes[i];
    same = text.size() == ready.size();
    for (std::size_t k = 0; same && k < text.size(); ++k) {
      same = text[k] == ready[k];
    }
  }
  if (!same) {
    Prepare(prefixes);
  }
}

const ListedFile* FolderSearch::FindInList(std::span<const std::string> prefixes,
                                           std::string_view name, std::size_t* index) {
  Ready(prefixes);
  // The fixed file is the answer to beat: a file found by name replaces it only with a lower rank.
  const ListedFile* found = list_.fixed;
  std::uint32_t foundRank = list_.fixedRank;
  // The name ends at a NUL; one holding a separator names no file of a
  // folder.
  if (!PlainName(name)) {
    name = UpToNul(name);
    if (std::any_of(name.begin(), name.end(), IsPathSeparator)) {
      if (index != nullptr) {
        *index = foundRank;
      }
      // The fixed file does not depend on the name, so it is still the answer for a name that
      // holds a separator.
      return found;
    }
  }
  for (const SearchList::Start& start : list_.starts) {
    NameKey key;
    if (!(start.text.empty() ? MakeNameKey(name, &key)
                             : MakeNameKey(std::string(start.text) += name, &key))) {
      // Only this start is passed over; the name may still make a key with another one.
      continue;
    }
    std::uint32_t rank = NameTable::kUnranked;
    const ListedFile* file = names_.FindRanked(key, start.ranks, &rank);
    if (file != nullptr && rank < foundRank) {
      found = file;
      foundRank = rank;
    }
  }
  // When nothing was found this is NameTable::kUnranked, which is no place in `prefixes`.
  if (index != nullptr) {
    *index = foundRank;
  }
  return found;
}

void FolderSearch::UseList(std::span<const std::string> prefixes) {
  Ready(prefixes);
}

const ListedFile* FolderSearch::FindAndMark(std::string_view name, std::size_t* index) {
  if (!list_.ready) {
    // A folder a stop cut short is read again, as FindInList reads it.
    Prepare(std::vector<std::string>(list_.prefixes));
  }
  NameKey key;
  bool plain = false;
  std::uint64_t hash = 0;
  // `common` holds only with exactly one start, so front() below exists. A name that is not plain
  // goes to FindInList, which cuts it at its NUL and checks for separators.
  if (list_.common && KeyOf(name, &key, &plain, &hash) && plain) {
    std::uint32_t rank = NameTable::kUnranked;
    const ListedFile* file = names_.FindRankedAndMark(key, hash, list_.starts.front().ranks, &rank);
    if (index != nullptr) {
      *index = rank;
    }
    return file;
  }
  const ListedFile* file = FindInList(list_.prefixes, name, index);
  if (file != nullptr) {
    MarkKnown(name);
  }
  return file;
}

bool FolderSearch::KeyOf(std::string_view name, NameKey* key, bool* plain, std::uint64_t* hash) {
  if (name.size() == sizeof UpcomingKey{}.name) {
    for (const UpcomingKey& upcoming : upcoming_) {
      // The bytes must agree exactly; a name that differs only in case just has its key made anew.
      if (std::memcmp(upcoming.name.data(), name.data(), upcoming.name.size()) == 0) {
        *key = upcoming.key;
        *plain = upcoming.plain;
        if (hash != nullptr) {
          *hash = upcoming.hash;
        }
        return true;
      }
    }
  }
  *plain = PlainName(name);
  if (!MakeNameKey(name, key)) {
    return false;
  }
  if (hash != nullptr) {
    *hash = NameTable::KeyHash(*key);
  }
  return true;
}

void FolderSearch::Upcoming(std::string_view name) {
  // The slot asked for at the last call should have arrived by now, so the file it names can be
  // fetched. This comes before the early return, so that the pending slot is dealt with whatever
  // the new name is.
  if (prefetched_) {
    names_.PrefetchFileOf(*prefetched_);
    prefetched_.reset();
  }
  // The common list alone: every name looked for as it is.
  if (!list_.ready || !list_.common || name.size() != sizeof UpcomingKey{}.name) {
    return;
  }
  // The entries are used in a ring: the fifth name overwrites the first. A look-up that comes
  // later than that only loses the head start, as KeyOf then makes the key itself.
  UpcomingKey& upcoming = upcoming_[upcomingNext_++ % upcoming_.size()];
  std::memcpy(upcoming.name.data(), name.data(), upcoming.name.size());
  upcoming.plain = PlainName(name);
  MakeNameKey(name, &upcoming.key);
  upcoming.hash = NameTable::KeyHash(upcoming.key);
  if (upcoming.plain) {
    prefetched_ = names_.PrefetchSlot(upcoming.hash);
  }
}

std::vector<const ListedFile*> FolderSearch::UnknownFilesOf(std::string_view prefix) {
  std::string pattern(prefix);
  pattern += "*.*";
  return Matches(pattern, true);
}

void FolderSearch::MarkKnownInTurn(std::span<const ListedFile* const> files, std::size_t k) {
  if (names_.empty()) {
    return;
  }
  // A file's name is its key. The table's slot of the file some places on
  // is brought nearer, and the file named by the slot brought nearer the
  // step before.
  constexpr std::size_t kAhead = 4;
  if (prefetched_) {
    names_.PrefetchFileOf(*prefetched_);
    prefetched_.reset();
  }
  NameKey key;
  // With ten files, step 0 fetches the slot of file 4, step 1 the file that slot names, and step 4
  // marks it. From step 6 on nothing lies far enough ahead, and the steps only mark.
  if (k + kAhead < files.size()) {
    std::memcpy(key.data(), files[k + kAhead]->name, key.size());
    prefetched_ = names_.PrefetchSlot(key);
  }
  std::memcpy(key.data(), files[k]->name, key.size());
  names_.Mark(key);
}

std::vector<const ListedFile*> FolderSearch::Beginning(const FolderListing& listing,
                                                       std::string_view start, bool unknownOnly) {
  std::vector<const ListedFile*> files;
  NameKey key{};
  // Also keeps the copy below from running past the end of the key.
  if (start.size() > key.size()) {
    return files;
  }
  for (std::size_t i = 0; i < start.size(); ++i) {
    key[i] = UpperAscii(start[i]);
  }
  for (std::size_t i = 0; i < listing.size(); ++i) {
    const ListedFile& file = listing[i];
    // Hidden files are left out in either case, marked ones only when `unknownOnly` is set.
    if (!file.hidden && !(unknownOnly && file.marked) &&
        std::memcmp(file.name, key.data(), start.size()) == 0) {
      files.push_back(&file);
    }
  }
  // Only one name of a listing upper-cases alike: the names order the
  // files fully.
  std::sort(files.begin(), files.end(), [](const ListedFile* a, const ListedFile* b) {
    return std::memcmp(a->name, b->name, sizeof a->name) < 0;
  });
  return files;
}

std::vector<const ListedFile*> FolderSearch::Matches(std::string_view pattern, bool unknownOnly) {
  std::string_view namePart;
  const FolderListing* listing = FolderOf(UpToNul(pattern), &namePart);
  if (listing == nullptr) {
    return {};
  }
  constexpr std::string_view kAllFiles = "*.*";
  // "AB*.*" gives the files that begin with "AB", and "*.*" alone has an empty start and gives
  // them all. "*.COM" does not end this way, so it is looked up as a literal name.
  if (namePart.size() >= kAllFiles.size() &&
      namePart.substr(namePart.size() - kAllFiles.size()) == kAllFiles) {
    return Beginning(*listing, namePart.substr(0, namePart.size() - kAllFiles.size()), unknownOnly);
  }
  const ListedFile* file = Named(*listing, namePart);
  if (file == nullptr || (unknownOnly && file->marked)) {
    return {};
  }
  return {file};
}

void FolderSearch::MarkKnown(std::string_view name) {
  NameKey key;
  bool plain = false;
  // With an empty table there is nothing to mark, so no key is made.
  if (!names_.empty() && KeyOf(name, &key, &plain)) {
    names_.Mark(key);
  }
}

}  // namespace talvern
