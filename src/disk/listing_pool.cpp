#include "disk/listing_pool.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "disk/local_days.h"
#include "disk/usable_cpus.h"
#include "disk/zone_table.h"

namespace talvern {

unsigned ListingThreads() {
  const unsigned cpus = UsableCpus();
  return cpus <= 1 ? 0 : std::min(cpus, 8u);
}

namespace {

// The stat calls of a folder are shared out in ranges of this many names;
// a smaller folder is one range.
constexpr std::size_t kStatRange = 4096;

// Runs `work` on the calling thread and on up to `helpers` more, and waits
// for all of them. What one of them throws (memory that ran out) is thrown
// again on the calling thread once all have ended, the first one met.
template <typename Work>
void RunOnPool(std::size_t helpers, const Work& work) {
  std::mutex failing;
  std::exception_ptr failure;
  const auto guarded = [&] {
    try {
      work();
    } catch (...) {
      std::lock_guard<std::mutex> lock(failing);
      if (!failure) {
        failure = std::current_exception();
      }
    }
  };
  std::vector<std::thread> pool;
  if (helpers > 0) {
    // A thread starts with the signal mask of the one that makes it.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
      pool.reserve(helpers);
      while (pool.size() < helpers) {
        pool.emplace_back(guarded);
      }
    } catch (const std::system_error&) {
      // No more threads to be had: the ones there are and this one do it.
    } catch (const std::bad_alloc&) {
      // Nor memory for one.
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  guarded();
  for (std::thread& thread : pool) {
    thread.join();
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
}

// The helpers for `tasks` tasks on `threads` threads.
std::size_t HelpersFor(std::size_t tasks, unsigned threads) {
  return threads == 0 || tasks < 2 ? 0 : std::min<std::size_t>(threads, tasks) - 1;
}

}  // namespace

std::vector<std::unique_ptr<FolderListing>> ReadListings(std::span<const std::string> paths,
                                                         StopFlag stop, unsigned threads) {
  std::vector<std::unique_ptr<FolderListing>> listings(paths.size());
  if (paths.empty()) {
    return listings;
  }
  for (auto& listing : listings) {
    listing = std::make_unique<FolderListing>();
  }
  // The names first, a folder a thread, while the calling thread takes
  // down the time zone, so that no thread calls into the C library's
  // conversion (and its lock) for the days ...
  std::optional<ZoneTable> zone;
  std::atomic<std::size_t> next{0};
  RunOnPool(HelpersFor(paths.size() + 1, threads), [&, caller = std::this_thread::get_id()] {
    if (std::this_thread::get_id() == caller) {
      zone = ZoneTable::Capture();
    }
    for (std::size_t i; (i = next.fetch_add(1)) < paths.size();) {
      listings[i]->ReadNames(paths[i], stop);
    }
  });
  // ... then the stat calls, a range a thread, a large folder over many.
  struct Range {
    FolderListing* listing;
    std::size_t begin;
  };
  std::vector<Range> ranges;
  for (const auto& listing : listings) {
    for (std::size_t begin = 0; begin < listing->size(); begin += kStatRange) {
      ranges.push_back({listing.get(), begin});
    }
  }
  next = 0;
  RunOnPool(HelpersFor(ranges.size(), threads), [&] {
    // Without a table, the days this thread met, across its ranges.
    LocalDays days(zone ? &*zone : nullptr);
    for (std::size_t i; (i = next.fetch_add(1)) < ranges.size();) {
      const Range& range = ranges[i];
      range.listing->StatFiles(
          range.begin, std::min(range.begin + kStatRange, range.listing->size()), stop, &days);
    }
  });
  for (const auto& listing : listings) {
    listing->Finish();
  }
  return listings;
}

}  // namespace talvern
