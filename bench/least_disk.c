#define _GNU_SOURCE
#include "least_disk.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "least_pool.h"
#include "least_zone.h"

#define INDEX_BITS (32 - FOLDER_BITS)
#define INDEX_MASK ((1u << INDEX_BITS) - 1)

/* Each byte's part in a short name: 1 one a name may hold, 2 the point,
 * 0 neither. */
static unsigned char byte_kinds[256];

static void make_byte_kinds(void) {
  for (int c = 0x20; c < 256; ++c) {
    byte_kinds[c] = 1;
  }
  byte_kinds[0x7F] = 0;
  for (const char* c = " \"*+,/:;<=>?[\\]|"; *c != '\0'; ++c) {
    byte_kinds[(unsigned char)*c] = 0;
  }
  byte_kinds['.'] = 2;
}

/* An 8.3 name of bytes a listed name may hold. */
static int is_short_name(const char* name) {
  size_t point = 0;
  int points = 0;
  size_t length = 0;
  for (; name[length] != '\0'; ++length) {
    if (length == NAME_WIDTH) {
      return 0;
    }
    unsigned char kind = byte_kinds[(unsigned char)name[length]];
    if (kind == 0 || (kind == 2 && points++ > 0)) {
      return 0;
    }
    if (kind == 2) {
      point = length;
    }
  }
  if (points == 0) {
    return length >= 1 && length <= 8;
  }
  return point >= 1 && point <= 8 && length - point - 1 >= 1 && length - point - 1 <= 3;
}

struct file* listing_file(const struct listing* listing, size_t index) {
  return &listing->blocks[index / FILE_BLOCK][index % FILE_BLOCK];
}

static struct file* append(struct listing* listing) {
  if (listing->count == listing->block_count * FILE_BLOCK) {
    listing->blocks = realloc(listing->blocks, (listing->block_count + 1) * sizeof(struct file*));
    if (listing->blocks == NULL || (listing->blocks[listing->block_count] =
                                        malloc(FILE_BLOCK * sizeof(struct file))) == NULL) {
      die("memory");
    }
    ++listing->block_count;
  }
  return listing_file(listing, listing->count++);
}

/* The short names of a folder, as it holds them. */
static void read_names(struct listing* listing) {
  int fd = open(listing->path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return;
  }
  listing->folder = fdopendir(fd);
  if (listing->folder == NULL) {
    die(listing->path);
  }
  struct dirent* item;
  while ((item = readdir(listing->folder)) != NULL) {
    if (item->d_type == DT_DIR || !is_short_name(item->d_name)) {
      continue;
    }
    if (listing->count == INDEX_MASK - 1) {
      errno = EOVERFLOW;
      die(listing->path);
    }
    struct file* file = append(listing);
    memset(file->key, 0, NAME_WIDTH);
    memcpy(file->key, item->d_name, strlen(item->d_name));
  }
}

/* The facts of names [begin, end) of a listing; their keys upper-cased. */
static void stat_names(struct listing* listing, size_t begin, size_t end, const struct zone* zone) {
  int fd = dirfd(listing->folder);
  for (size_t i = begin; i < end; ++i) {
    struct file* file = listing_file(listing, i);
    char name[NAME_WIDTH + 1];
    memcpy(name, file->key, NAME_WIDTH);
    name[NAME_WIDTH] = '\0';
    struct stat facts;
    if (fstatat(fd, name, &facts, 0) != 0 || !S_ISREG(facts.st_mode)) {
      file->key[0] = '\0';
      continue;
    }
    for (int c = 0; c < NAME_WIDTH; ++c) {
      char k = file->key[c];
      file->key[c] = k >= 'a' && k <= 'z' ? (char)(k - 'a' + 'A') : k;
    }
    file->date = zone_date(zone, facts.st_mtim.tv_sec);
    file->size = (uint64_t)facts.st_size;
  }
}

/* The stat calls are shared out in ranges of this many names. */
#define RANGE 4096

/* What the threads share while they list. */
struct work {
  struct disk* disk;
  struct zone zone;
  pthread_t caller;
  atomic_size_t next;
  /* The ranges of stat calls: a listing and its first name. */
  size_t range_count;
  int* range_listing;
  size_t* range_begin;
};

/* The names, a folder a thread, while the calling thread takes down the
 * time zone. */
static void* names_worker(void* argument) {
  struct work* work = argument;
  if (pthread_equal(pthread_self(), work->caller)) {
    zone_capture(&work->zone);
  }
  for (size_t f; (f = atomic_fetch_add(&work->next, 1)) < (size_t)work->disk->folder_count;) {
    read_names(&work->disk->listings[f]);
  }
  return NULL;
}

static void* stat_worker(void* argument) {
  struct work* work = argument;
  for (size_t r; (r = atomic_fetch_add(&work->next, 1)) < work->range_count;) {
    struct listing* listing = &work->disk->listings[work->range_listing[r]];
    size_t begin = work->range_begin[r];
    size_t end = begin + RANGE < listing->count ? begin + RANGE : listing->count;
    stat_names(listing, begin, end, &work->zone);
  }
  return NULL;
}

/* A 64-bit finalizer: every input bit reaches every output bit. */
static uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

/* Names like E0000123.DAT differ only in a few bytes of the first word, so
 * both words go through the finalizer before the low bits are taken. */
static size_t hash_key(const char* key, size_t mask) {
  uint64_t a;
  uint32_t b;
  memcpy(&a, key, 8);
  memcpy(&b, key + 8, 4);
  return (size_t)mix(a ^ mix(b)) & mask;
}

static struct file* file_of(const struct disk* disk, uint32_t slot) {
  return listing_file(&disk->listings[slot >> INDEX_BITS], (slot & INDEX_MASK) - 1);
}

struct file* disk_find(const struct disk* disk, const char* key) {
  for (size_t at = hash_key(key, disk->mask);; at = (at + 1) & disk->mask) {
    uint32_t slot = disk->slots[at];
    if (slot == 0) {
      return NULL;
    }
    struct file* file = file_of(disk, slot);
    if (memcmp(file->key, key, NAME_WIDTH) == 0) {
      return file;
    }
  }
}

size_t disk_prefetch_slot(const struct disk* disk, const char* key) {
  size_t at = hash_key(key, disk->mask);
  __builtin_prefetch(&disk->slots[at]);
  return at;
}

void disk_prefetch_file(const struct disk* disk, size_t at) {
  uint32_t slot = disk->slots[at];
  if (slot != 0) {
    __builtin_prefetch(file_of(disk, slot));
  }
}

void disk_load(struct disk* disk, char** folders, int folder_count, int threads) {
  if (folder_count > MAX_FOLDERS) {
    errno = E2BIG;
    die("folders");
  }
  if (threads > POOL_MAX_THREADS) {
    threads = POOL_MAX_THREADS;
  }
  disk->folder_count = folder_count;
  disk->listings = calloc((size_t)folder_count + 1, sizeof *disk->listings);
  if (disk->listings == NULL) {
    die("memory");
  }
  for (int f = 0; f < folder_count; ++f) {
    disk->listings[f].path = folders[f];
  }
  make_byte_kinds();
  static struct work work;
  work.disk = disk;
  work.caller = pthread_self();
  atomic_store(&work.next, 0);
  run_on_pool(names_worker, &work, helpers_for((size_t)folder_count + 1, threads));

  size_t ranges = 0;
  for (int f = 0; f < folder_count; ++f) {
    ranges += (disk->listings[f].count + RANGE - 1) / RANGE;
  }
  work.range_listing = malloc((ranges + 1) * sizeof *work.range_listing);
  work.range_begin = malloc((ranges + 1) * sizeof *work.range_begin);
  if (work.range_listing == NULL || work.range_begin == NULL) {
    die("memory");
  }
  for (int f = 0; f < folder_count; ++f) {
    for (size_t begin = 0; begin < disk->listings[f].count; begin += RANGE) {
      work.range_listing[work.range_count] = f;
      work.range_begin[work.range_count++] = begin;
    }
  }
  atomic_store(&work.next, 0);
  run_on_pool(stat_worker, &work, helpers_for(ranges, threads));
  free(work.range_listing);
  free(work.range_begin);

  size_t total = 0;
  for (int f = 0; f < folder_count; ++f) {
    if (disk->listings[f].folder != NULL) {
      closedir(disk->listings[f].folder);
    }
    total += disk->listings[f].count;
  }

  /* At most half full, so a lookup rarely probes past its slot. */
  size_t size = 1024;
  while (size < total * 2) {
    size *= 2;
  }
  disk->slots = calloc(size, sizeof *disk->slots);
  if (disk->slots == NULL) {
    die("memory");
  }
  disk->mask = size - 1;
  /* Each file goes to a slot anywhere in the table: the slots of the files
   * some places on are asked for early. */
  enum { AHEAD = 16 };
  for (int f = 0; f < folder_count; ++f) {
    struct listing* listing = &disk->listings[f];
    for (size_t i = 0; i < listing->count; ++i) {
      if (i + AHEAD < listing->count) {
        __builtin_prefetch(
            &disk->slots[hash_key(listing_file(listing, i + AHEAD)->key, disk->mask)]);
      }
      struct file* file = listing_file(listing, i);
      if (file->key[0] == '\0') {
        continue; /* no regular file */
      }
      size_t at = hash_key(file->key, disk->mask);
      for (; disk->slots[at] != 0; at = (at + 1) & disk->mask) {
        if (memcmp(file_of(disk, disk->slots[at])->key, file->key, NAME_WIDTH) == 0) {
          break;
        }
      }
      if (disk->slots[at] != 0) {
        /* A name an earlier file holds: a record naming it, or that file
         * added, makes it known, so this one is never added. */
        file->date |= KNOWN_BIT;
        continue;
      }
      disk->slots[at] = ((uint32_t)f << INDEX_BITS) | (uint32_t)(i + 1);
    }
  }
}
