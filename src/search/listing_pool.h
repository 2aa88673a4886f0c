// Reading several folder listings at once, their stat calls shared among
// the machine's spare threads: listing is mostly waiting on stat calls.
#ifndef TALVERN_SEARCH_LISTING_POOL_H_
#define TALVERN_SEARCH_LISTING_POOL_H_

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/phase_times.h"
#include "base/stop_flag.h"
#include "search/folder_listing.h"

namespace talvern {

// The threads a run lists folders with: the CPUs the process may use
// (UsableCpus), at most 8; 0 (the calling thread alone) where that is one.
unsigned ListingThreads();

// The listings of the folders `paths`, in their order, each read as
// FolderListing::Read reads it (`stop` looked at between entries). Up to
// `threads` threads read them, none when `threads` is 0: each folder's
// names by one thread, and as soon as they are in, its stat calls in
// ranges, a large folder's over many threads, while other folders' names
// are still read. Every signal is held back in the threads, so each
// reaches the thread that called. Each thread's stack (1 MiB) is let go as
// soon as it ends. Memory that runs out in any of them has the listings
// read once more by the calling thread alone, as the threads' stacks may be
// what left too little; memory that runs out then throws std::bad_alloc.
// Each listing watches for `watched` (FolderListing::WatchFor). `times`,
// unless null, is marked once every listing is read ("listing").
std::vector<std::unique_ptr<FolderListing>> ReadListings(std::span<const std::string> paths,
                                                         StopFlag stop, unsigned threads,
                                                         std::span<const FileIdentity> watched = {},
                                                         PhaseTimes* times = nullptr);

}  // namespace talvern

#endif  // TALVERN_SEARCH_LISTING_POOL_H_
