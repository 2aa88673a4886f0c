#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "dates/clock.h"

namespace talvern {
namespace {

volatile std::sig_atomic_t noted = 0;

void Note(int signal) {
  noted = signal;
}

TEST(SystemClock, AHandledSignalCutsASleepShort) {
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = Note;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(0, sigaction(SIGUSR1, &action, &previous));
  SystemClock clock;
  // Signalled until the sleep is over, so a signal that comes before the
  // sleep begins cannot leave it running its full time.
  std::atomic<bool> awake{false};
  const pthread_t sleeper = pthread_self();
  std::thread sender([&] {
    while (!awake) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      pthread_kill(sleeper, SIGUSR1);
    }
  });
  const double start = clock.Now();
  clock.SleepUntil(start + 60);
  const double woke = clock.Now();
  awake = true;
  sender.join();
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(SIGUSR1, noted);
  EXPECT_LT(woke - start, 30);

  // Without a signal the sleep lasts until the time asked for.
  const double again = clock.Now();
  clock.SleepUntil(again + 0.05);
  EXPECT_GE(clock.Now(), again + 0.05);
}

}  // namespace
}  // namespace talvern
