/*
 * Every thread gets the same `work` pointer, so the worker must share out the tasks itself, as
 * through an atomic counter.
 */
#include "least_pool.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

void run_on_pool(void* (*worker)(void*), void* work, size_t helpers) {
  pthread_t threads[POOL_MAX_THREADS];
  for (size_t t = 0; t < helpers; ++t) {
    /* pthread_create returns its error without setting errno, which perror reads. */
    if ((errno = pthread_create(&threads[t], NULL, worker, work)) != 0) {
      perror("least work: thread");
      exit(1);
    }
  }
  worker(work);
  for (size_t t = 0; t < helpers; ++t) {
    pthread_join(threads[t], NULL);
  }
}

size_t helpers_for(size_t tasks, int threads) {
  if (threads <= 0 || tasks < 2) {
    return 0;
  }
  /* The calling thread takes a share too: 3 tasks on 8 threads give 2 helpers. */
  return (tasks < (size_t)threads ? tasks : (size_t)threads) - 1;
}
