#include "disk/listing_pool.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace talvern {

unsigned ListingThreads() {
  unsigned threads = std::thread::hardware_concurrency();
  return threads <= 1 ? 0 : std::min(threads, 8u);
}

std::vector<std::unique_ptr<FolderListing>> ReadListings(std::span<const std::string> paths,
                                                         StopFlag stop, unsigned threads) {
  std::vector<std::unique_ptr<FolderListing>> listings(paths.size());
  for (auto& listing : listings) {
    listing = std::make_unique<FolderListing>();
  }
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < paths.size();) {
      listings[i]->Read(paths[i], stop);
    }
  };
  const std::size_t helpers =
      threads == 0 || paths.size() < 2 ? 0 : std::min<std::size_t>(threads, paths.size()) - 1;
  std::vector<std::thread> pool;
  if (helpers > 0) {
    // A thread starts with the signal mask of the one that makes it.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
      while (pool.size() < helpers) {
        pool.emplace_back(work);
      }
    } catch (const std::system_error&) {
      // No more threads to be had: the ones there are and this one do it.
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  work();
  for (std::thread& thread : pool) {
    thread.join();
  }
  return listings;
}

}  // namespace talvern
