/* The machine's floor for a run: four phases, one after the other, each
 * timed alone, whose sum no run that does them one after another can beat.
 *
 *   names  the names of the search folders, read at once (a folder a
 *          thread, getdents64 into a large buffer);
 *   stats  one fstatat per name relative to its open folder, shared out in
 *          ranges of 4096 names among the threads;
 *   write  BYTES bytes written in 1 MiB pieces to a file beside OUTPUT,
 *          their writeback started every 8 MiB (sync_file_range), synced
 *          and renamed over OUTPUT (an earlier copy, once there is one),
 *          then its folder synced;
 *   read   the catalog read whole in 1 MiB pieces.
 *
 * Nothing is parsed, looked up or laid out: the phases are what the disk
 * and the kernel must spend. Prints one line a phase, "PHASE SECONDS".
 *
 * Usage: least_limit [-j THREADS] CATALOG OUTPUT BYTES [FOLDER...] */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "least_pool.h"

#define PIECE (1 << 20)
/* The writeback is started every this many bytes, as talvern starts it. */
#define WRITEBACK_PIECE (8 << 20)
#define RANGE 4096
#define MAX_FOLDERS 16

struct linux_dirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

struct folder {
  const char* path;
  int fd;
  /* The names, each ended by a zero byte, one after another. */
  char* names;
  size_t used, room;
  /* Where each name begins in `names`. */
  size_t* starts;
  size_t count, capacity;
};

struct work {
  struct folder* folders;
  int folder_count;
  atomic_size_t next;
  size_t range_count;
  int* range_folder;
  size_t* range_begin;
  atomic_size_t regular;
};

static void die(const char* what) {
  fprintf(stderr, "least_limit: %s: %s\n", what, errno != 0 ? strerror(errno) : "failed");
  exit(1);
}

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void keep_name(struct folder* folder, const char* name) {
  size_t length = strlen(name) + 1;
  if (folder->used + length > folder->room) {
    folder->room = folder->room * 2 + PIECE;
    folder->names = realloc(folder->names, folder->room);
  }
  if (folder->count == folder->capacity) {
    folder->capacity = folder->capacity * 2 + RANGE;
    folder->starts = realloc(folder->starts, folder->capacity * sizeof *folder->starts);
  }
  if (folder->names == NULL || folder->starts == NULL) {
    die("memory");
  }
  memcpy(folder->names + folder->used, name, length);
  folder->starts[folder->count++] = folder->used;
  folder->used += length;
}

static void read_names(struct folder* folder) {
  folder->fd = open(folder->path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder->fd < 0) {
    die(folder->path);
  }
  static _Thread_local char buffer[PIECE];
  for (;;) {
    long got = syscall(SYS_getdents64, folder->fd, buffer, sizeof buffer);
    if (got < 0) {
      die(folder->path);
    }
    if (got == 0) {
      return;
    }
    for (long at = 0; at < got;) {
      const struct linux_dirent64* item = (const void*)(buffer + at);
      at += item->d_reclen;
      if (item->d_type != DT_DIR) {
        keep_name(folder, item->d_name);
      }
    }
  }
}

static void* names_worker(void* argument) {
  struct work* work = argument;
  for (size_t f; (f = atomic_fetch_add(&work->next, 1)) < (size_t)work->folder_count;) {
    read_names(&work->folders[f]);
  }
  return NULL;
}

static void* stat_worker(void* argument) {
  struct work* work = argument;
  size_t regular = 0;
  for (size_t r; (r = atomic_fetch_add(&work->next, 1)) < work->range_count;) {
    struct folder* folder = &work->folders[work->range_folder[r]];
    size_t begin = work->range_begin[r];
    size_t end = begin + RANGE < folder->count ? begin + RANGE : folder->count;
    for (size_t i = begin; i < end; ++i) {
      struct stat facts;
      if (fstatat(folder->fd, folder->names + folder->starts[i], &facts, 0) == 0 &&
          S_ISREG(facts.st_mode)) {
        ++regular;
      }
    }
  }
  atomic_fetch_add(&work->regular, regular);
  return NULL;
}

static void write_output(const char* path, uint64_t bytes) {
  char temporary[4096];
  const char* slash = strrchr(path, '/');
  size_t folder_length = slash == NULL ? 0 : (size_t)(slash - path) + 1;
  if (snprintf(temporary, sizeof temporary, "%.*s.limit-%s", (int)folder_length, path,
               path + folder_length) >= (int)sizeof temporary) {
    errno = ENAMETOOLONG;
    die(path);
  }
  int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    die(temporary);
  }
  static char piece[PIECE];
  memset(piece, ' ', sizeof piece);
  uint64_t started = 0;
  for (uint64_t put = 0; put < bytes;) {
    size_t size = bytes - put < PIECE ? (size_t)(bytes - put) : PIECE;
    ssize_t done = write(fd, piece, size);
    if (done < 0 && errno == EINTR) {
      continue;
    }
    if (done <= 0) {
      die(temporary);
    }
    put += (uint64_t)done;
    /* The disk set to work every few pieces, so the final sync waits for
     * little more than the last of them. */
    if (put - started >= WRITEBACK_PIECE) {
      (void)sync_file_range(fd, (off_t)started, (off_t)(put - started), SYNC_FILE_RANGE_WRITE);
      started = put;
    }
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    die(temporary);
  }
  if (rename(temporary, path) != 0) {
    die(path);
  }
  char folder[4096];
  snprintf(folder, sizeof folder, "%.*s", (int)folder_length, folder_length == 0 ? "." : path);
  int folder_fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0 || fsync(folder_fd) != 0) {
    die(folder);
  }
  close(folder_fd);
}

static uint64_t read_catalog(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    die(path);
  }
  static char piece[PIECE];
  uint64_t total = 0;
  for (;;) {
    ssize_t got = read(fd, piece, sizeof piece);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      die(path);
    }
    if (got == 0) {
      break;
    }
    total += (uint64_t)got;
  }
  close(fd);
  return total;
}

int main(int argc, char** argv) {
  int threads = 0;
  int skip = 0;
  if (argc > 2 && strcmp(argv[1], "-j") == 0) {
    threads = atoi(argv[2]);
    skip = 2;
  }
  char** arguments = argv + skip;
  int count = argc - skip;
  if (count < 4 || count - 4 > MAX_FOLDERS) {
    fprintf(stderr, "usage: least_limit [-j THREADS] CATALOG OUTPUT BYTES [FOLDER...]\n");
    return 2;
  }
  if (threads > POOL_MAX_THREADS) {
    threads = POOL_MAX_THREADS;
  }
  static struct folder folders[MAX_FOLDERS];
  static struct work work;
  work.folders = folders;
  work.folder_count = count - 4;
  for (int f = 0; f < work.folder_count; ++f) {
    folders[f].path = arguments[4 + f];
  }

  double start = now();
  run_on_pool(names_worker, &work, helpers_for((size_t)work.folder_count, threads));
  double named = now();

  size_t ranges = 0;
  for (int f = 0; f < work.folder_count; ++f) {
    ranges += (folders[f].count + RANGE - 1) / RANGE;
  }
  work.range_folder = malloc((ranges + 1) * sizeof *work.range_folder);
  work.range_begin = malloc((ranges + 1) * sizeof *work.range_begin);
  if (work.range_folder == NULL || work.range_begin == NULL) {
    die("memory");
  }
  for (int f = 0; f < work.folder_count; ++f) {
    for (size_t begin = 0; begin < folders[f].count; begin += RANGE) {
      work.range_folder[work.range_count] = f;
      work.range_begin[work.range_count++] = begin;
    }
  }
  atomic_store(&work.next, 0);
  double stat_start = now();
  run_on_pool(stat_worker, &work, helpers_for(ranges, threads));
  double stated = now();

  write_output(arguments[2], strtoull(arguments[3], NULL, 10));
  double written = now();
  uint64_t read_bytes = read_catalog(arguments[1]);
  double read_end = now();

  printf("names %.6f\nstats %.6f\nwrite %.6f\nread %.6f\n", named - start, stated - stat_start,
         written - stated, read_end - written);
  printf("files %zu, catalog %llu bytes\n", atomic_load(&work.regular),
         (unsigned long long)read_bytes);
  return 0;
}
