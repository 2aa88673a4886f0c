/* The least-work run's view of the search folders: each listed once
 * (readdir and one fstatat per file, relative to the open folder), in turn
 * or by a thread per folder, then every name put in one hash table of the
 * 12-byte upper-cased keys, the first folder holding a name winning. */
#ifndef LEAST_DISK_H
#define LEAST_DISK_H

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
  char key[NAME_WIDTH]; /* upper-cased, zero bytes after the name */
  uint32_t date;        /* YYYYMMDD, KNOWN_BIT once a record names it */
  uint64_t size;
};

struct listing {
  const char* path;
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

/* Lists `folders` (a thread each when `threaded`) and builds the table. A
 * folder that cannot be opened holds no files. */
void disk_load(struct disk* disk, char** folders, int folder_count, int threaded);
/* The file whose key `key` is, or NULL. */
struct file* disk_find(const struct disk* disk, const char* key);
struct file* listing_file(const struct listing* listing, size_t index);

#endif
