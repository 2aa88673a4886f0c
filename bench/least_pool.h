/* The least-work programs' threads: a worker run on the calling thread and
 * on helpers beside it, and how many helpers a number of tasks takes. */
#ifndef LEAST_POOL_H
#define LEAST_POOL_H

#include <stddef.h>

#define POOL_MAX_THREADS 8

/* Runs `worker(work)` on the calling thread and on `helpers` more (fewer
 * than POOL_MAX_THREADS), and returns once all have ended. */
void run_on_pool(void* (*worker)(void*), void* work, size_t helpers);

/* The helpers for `tasks` tasks on `threads` threads: none for one task or
 * no threads, else one fewer than the smaller of the two. */
size_t helpers_for(size_t tasks, int threads);

#endif
