#include "search/listing_pool.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "dates/local_days.h"
#include "dates/zone_table.h"
#include "search/usable_cpus.h"

namespace talvern {

unsigned ListingThreads() {
  const unsigned cpus = UsableCpus();
  return cpus <= 1 ? 0 : std::min(cpus, 8u);
}

namespace {

// The stat calls of a folder are shared out in ranges of this many names;
// a smaller folder is one range.
constexpr std::size_t kStatRange = 4096;

// The stack of a helper thread. The work is shallow: its deepest frames
// are a stat call or the C library's conversion of a time (which may read
// the zone file), and the unwinding of an exception, some tens of KiB in
// all. The default, as large as the main thread's limit (8 MiB), would cost
// more address space than the listings themselves under a limit (ulimit
// -v).
constexpr std::size_t kHelperStackBytes = 1 << 20;

template <typename Guarded>
void* RunGuarded(void* guarded) {
  (*static_cast<const Guarded*>(guarded))();
  return nullptr;
}

// A helper thread on a stack of its own, its lowest page a guard, which is
// unmapped once the thread is joined: the C library keeps the stacks it
// makes for threads that have ended for the next ones, so that under a
// limit they would hold address space for the rest of the run.
class Helper {
 public:
  Helper() = default;
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;
  ~Helper() {
    if (started_) {
      pthread_join(thread_, nullptr);
    }
    if (stack_ != MAP_FAILED) {
      ::munmap(stack_, size_);
    }
  }

  // Runs `run(argument)` on the new thread; false when no stack or thread
  // could be had.
  bool Start(void* (*run)(void*), void* argument) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    size_ = std::max<std::size_t>(kHelperStackBytes, PTHREAD_STACK_MIN + page);
    stack_ = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                    -1, 0);
    if (stack_ == MAP_FAILED || ::mprotect(stack_, page, PROT_NONE) != 0) {
      return false;
    }
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
      return false;
    }
    started_ = pthread_attr_setstack(&attributes, stack_, size_) == 0 &&
               pthread_create(&thread_, &attributes, run, argument) == 0;
    pthread_attr_destroy(&attributes);
    return started_;
  }

 private:
  void* stack_ = MAP_FAILED;
  std::size_t size_ = 0;
  pthread_t thread_{};
  bool started_ = false;
};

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
  std::unique_ptr<Helper[]> pool;
  if (helpers > 0) {
    // A thread starts with the signal mask of the one that makes it.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    // Short of a stack or a thread, the ones there are and this one do it.
    try {
      pool = std::make_unique<Helper[]>(helpers);
      for (std::size_t i = 0; i < helpers; ++i) {
        if (!pool[i].Start(&RunGuarded<decltype(guarded)>,
                           const_cast<void*>(static_cast<const void*>(&guarded)))) {
          break;
        }
      }
    } catch (const std::bad_alloc&) {
      // Nor memory to keep them.
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  guarded();
  pool.reset();  // joined
  if (failure) {
    std::rethrow_exception(failure);
  }
}

std::vector<std::unique_ptr<FolderListing>> ReadListingsOn(std::span<const std::string> paths,
                                                           StopFlag stop, unsigned threads,
                                                           std::span<const FileIdentity> watched,
                                                           PhaseTimes* times) {
  std::vector<std::unique_ptr<FolderListing>> listings(paths.size());
  if (paths.empty()) {
    return listings;
  }
  for (auto& listing : listings) {
    listing = std::make_unique<FolderListing>();
    listing->WatchFor(watched);
  }
  // The names a folder a thread, while the calling thread first takes
  // down the time zone, so that no thread calls into the C library's
  // conversion (and its lock) for the days; a folder's stat calls are
  // shared out in ranges as soon as its names are in, so the threads that
  // read no folder, or read one already, take them while others still
  // read names.
  struct Range {
    FolderListing* listing;
    std::size_t begin;
  };
  struct Shared {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Range> ranges;
    std::size_t nextRange = 0;
    std::size_t foldersLeft = 0;
    bool zoneReady = false;
    // A thread ended by an exception: the others stop waiting for it.
    bool failed = false;
  } shared;
  shared.foldersLeft = paths.size();
  std::optional<ZoneTable> zone;
  std::atomic<std::size_t> nextFolder{0};
  // Whether the thread waiting on `shared` may go on: a range to take, or
  // nothing left to wait for.
  const auto ready = [&shared] {
    return shared.failed || (shared.zoneReady && shared.nextRange < shared.ranges.size()) ||
           (shared.foldersLeft == 0 && shared.nextRange == shared.ranges.size());
  };
  const auto work = [&](bool caller) {
    if (caller) {
      zone = ZoneTable::Capture();
      std::lock_guard<std::mutex> held(shared.lock);
      shared.zoneReady = true;
      shared.changed.notify_all();
    }
    for (std::size_t i; (i = nextFolder.fetch_add(1)) < paths.size();) {
      FolderListing& listing = *listings[i];
      listing.ReadNames(paths[i], stop);
      std::lock_guard<std::mutex> held(shared.lock);
      for (std::size_t begin = 0; begin < listing.size(); begin += kStatRange) {
        shared.ranges.push_back({&listing, begin});
      }
      --shared.foldersLeft;
      shared.changed.notify_all();
    }
    // Without a table, the days this thread met, across its ranges.
    std::optional<LocalDays> days;
    while (true) {
      Range range{};
      {
        std::unique_lock<std::mutex> held(shared.lock);
        shared.changed.wait(held, ready);
        if (shared.failed || shared.nextRange == shared.ranges.size()) {
          return;
        }
        range = shared.ranges[shared.nextRange++];
      }
      if (!days) {
        days.emplace(zone ? &*zone : nullptr);
      }
      range.listing->StatFiles(
          range.begin, std::min(range.begin + kStatRange, range.listing->size()), stop, &*days);
    }
  };
  RunOnPool(threads == 0 ? 0 : threads - 1, [&, caller = std::this_thread::get_id()] {
    try {
      work(std::this_thread::get_id() == caller);
    } catch (...) {
      std::lock_guard<std::mutex> held(shared.lock);
      shared.failed = true;
      shared.changed.notify_all();
      throw;
    }
  });
  for (const auto& listing : listings) {
    listing->Finish();
  }
  if (times != nullptr) {
    times->Mark("listing");
  }
  return listings;
}

}  // namespace

std::vector<std::unique_ptr<FolderListing>> ReadListings(std::span<const std::string> paths,
                                                         StopFlag stop, unsigned threads,
                                                         std::span<const FileIdentity> watched,
                                                         PhaseTimes* times) {
  if (threads > 0) {
    try {
      return ReadListingsOn(paths, stop, threads, watched, times);
    } catch (const std::bad_alloc&) {
      // The helpers' stacks may be what left too little room: once more
      // on the calling thread alone, with all the first try held let go.
    }
  }
  return ReadListingsOn(paths, stop, 0, watched, times);
}

}  // namespace talvern
