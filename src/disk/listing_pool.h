// Reading several folder listings at once, a thread for each while the
// machine has threads to spare: listing is mostly waiting on stat calls.
#ifndef TALVERN_DISK_LISTING_POOL_H_
#define TALVERN_DISK_LISTING_POOL_H_

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/stop_flag.h"
#include "disk/folder_listing.h"

namespace talvern {

// The threads a run lists folders with: the machine's hardware threads, at
// most 8; 0 (the calling thread alone) on a machine of one.
unsigned ListingThreads();

// The listings of the folders `paths`, in their order, each read as
// FolderListing::Read reads it (`stop` looked at between entries). Up to
// `threads` threads read them, none when `threads` is 0 or there is one
// folder. Stop signals are held back in the threads, so they reach the
// thread that called.
std::vector<std::unique_ptr<FolderListing>> ReadListings(std::span<const std::string> paths,
                                                         StopFlag stop, unsigned threads);

}  // namespace talvern

#endif  // TALVERN_DISK_LISTING_POOL_H_
