/* The least-work run's view of the search folders: each folder's short
 * names read once (readdir), then one fstatat per name relative to the open
 * folder, the stat calls shared out in ranges of 4096 names among the
 * threads, while the time zone is taken down for the dates; then every name
 * put in one hash table of the 12-byte upper-cased keys, the first folder
 * holding a name winning. */
#ifndef LEAST_DISK_H
#define LEAST_DISK_H

#include <dirent.h>
#include <stddef.h>
#include <stdint.h>

#include "least_common.h"

/* Files are held in blocks of this many, so a listing grows without
 * copying. */
#define FILE_BLOCK 4096

#define KNOWN_BIT 0x80000000u
#define FOLDER_BITS 4
#define MAX_FOLDERS (1 << FOLDER_BITS)

struct file {
  /* Upper-cased, zero bytes after the name; while the folder is read, the
   * name as the folder holds it. A first byte 0: no regular file. */
  char key[NAME_WIDTH];
  uint32_t date; /* YYYYMMDD, KNOWN_BIT once a record names it */
  uint64_t size;
};

struct listing {
  const char* path;
  DIR* folder;
  struct file** blocks;
  size_t block_count;
  size_t count;
};

struct disk {
  struct listing* listings;
  int folder_count;
  /* A file's listing in the top FOLDER_BITS bits, its index + 1 in the
   * others; 0 when empty. */
  uint32_t* slots;
  size_t mask;
};

/* Lists `folders` with `threads` threads besides the calling one (0: the
 * calling thread alone) and builds the table. A folder that cannot be
 * opened holds no files. */
void disk_load(struct disk* disk, char** folders, int folder_count, int threads);
/* The file whose key `key` is, or NULL. */
struct file* disk_find(const struct disk* disk, const char* key);
/* A look-up in two steps ahead of disk_find: the slot of `key` brought
 * near, then, from the place the first gives, the file it holds. */
size_t disk_prefetch_slot(const struct disk* disk, const char* key);
void disk_prefetch_file(const struct disk* disk, size_t at);
struct file* listing_file(const struct listing* listing, size_t index);

#endif
