#define _GNU_SOURCE
#include "least_disk.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#define INDEX_BITS (32 - FOLDER_BITS)
#define INDEX_MASK ((1u << INDEX_BITS) - 1)

/* An 8.3 name of bytes a listed name may hold. */
static int is_short_name(const char* name) {
  size_t base = 0;
  while (name[base] != '\0' && name[base] != '.') {
    ++base;
  }
  if (base == 0 || base > 8) {
    return 0;
  }
  size_t extension = 0;
  if (name[base] == '.') {
    while (name[base + 1 + extension] != '\0') {
      ++extension;
    }
    if (extension == 0 || extension > 3) {
      return 0;
    }
  }
  for (const char* c = name; *c != '\0'; ++c) {
    unsigned char b = (unsigned char)*c;
    if (b == '.' && c != name + base) {
      return 0;
    }
    if (b < 0x20 || b == 0x7F || (b != '.' && strchr(" \"*+,/:;<=>?[\\]|", b) != NULL)) {
      return 0;
    }
  }
  return 1;
}

/* The day of a modification time in local time, held to 1980-01-01 ..
 * 2107-12-31. */
static uint32_t date_of(time_t when) {
  struct tm local;
  if (localtime_r(&when, &local) == NULL || local.tm_year + 1900 < 1980) {
    return 19800101;
  }
  if (local.tm_year + 1900 > 2107) {
    return 21071231;
  }
  return (uint32_t)((local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday);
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

static void* list_folder(void* argument) {
  struct listing* listing = argument;
  int fd = open(listing->path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return NULL;
  }
  DIR* dir = fdopendir(fd);
  if (dir == NULL) {
    die(listing->path);
  }
  struct dirent* item;
  while ((item = readdir(dir)) != NULL) {
    if (item->d_type == DT_DIR || !is_short_name(item->d_name)) {
      continue;
    }
    struct stat facts;
    if (fstatat(fd, item->d_name, &facts, 0) != 0 || !S_ISREG(facts.st_mode)) {
      continue;
    }
    if (listing->count == INDEX_MASK - 1) {
      errno = EOVERFLOW;
      die(listing->path);
    }
    struct file* file = append(listing);
    memset(file->key, 0, NAME_WIDTH);
    for (size_t i = 0; item->d_name[i] != '\0'; ++i) {
      char c = item->d_name[i];
      file->key[i] = c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
    }
    file->date = date_of(facts.st_mtim.tv_sec);
    file->size = (uint64_t)facts.st_size;
  }
  closedir(dir);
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

void disk_load(struct disk* disk, char** folders, int folder_count, int threaded) {
  if (folder_count > MAX_FOLDERS) {
    errno = E2BIG;
    die("folders");
  }
  disk->folder_count = folder_count;
  disk->listings = calloc((size_t)folder_count + 1, sizeof *disk->listings);
  if (disk->listings == NULL) {
    die("memory");
  }
  pthread_t threads[MAX_FOLDERS];
  for (int f = 0; f < folder_count; ++f) {
    disk->listings[f].path = folders[f];
    if (!threaded) {
      list_folder(&disk->listings[f]);
    } else if ((errno = pthread_create(&threads[f], NULL, list_folder, &disk->listings[f])) != 0) {
      die("thread");
    }
  }
  size_t total = 0;
  for (int f = 0; f < folder_count; ++f) {
    if (threaded) {
      pthread_join(threads[f], NULL);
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
  for (int f = 0; f < folder_count; ++f) {
    struct listing* listing = &disk->listings[f];
    for (size_t i = 0; i < listing->count; ++i) {
      struct file* file = listing_file(listing, i);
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
