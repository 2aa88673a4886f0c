/* Least work of a full run: the folders are listed once (readdir, one
 * fstatat per file relative to the open folder), each catalog entry not
 * marked offline takes its size and date from the first folder holding its
 * name or is dropped, and the files no written record names are added, per
 * folder in name order, with the given description and code.
 *
 * Usage: least_full CATALOG OUTPUT.DBF YYYYMMDD DESCRIPTION CODE FOLDER... */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "least_common.h"

struct file {
  /* Upper-cased and padded with spaces, with no ending zero: the same form lay_main_line gives a
     record's name, so the two compare byte for byte. */
  char name[12];
  uint32_t date_number;
  uint64_t size;
  /* Set once a catalog record names the file, which keeps it from being added at the end. */
  int known;
};

/* `files` keeps the order of listing, so each folder's files lie together. `slots` is an
   open-addressed table over it whose size is a power of two, which lets `mask` stand in for a
   remainder. */
struct disk {
  struct file* files;
  size_t count;
  size_t capacity;
  uint32_t* slots; /* file index + 1, 0 when empty */
  size_t mask;
};

static size_t hash_name(const char* name) {
  uint64_t a;
  uint32_t b;
  memcpy(&a, name, 8);
  memcpy(&b, name + 8, 4);
  uint64_t h = (a ^ ((uint64_t)b << 29)) * 0x9E3779B97F4A7C15ull;
  /* A product's low bits depend only on the low bits of its factors, so the high half is folded
     down before the caller masks. */
  return (size_t)(h ^ (h >> 31));
}

static struct file* find(const struct disk* disk, const char* name) {
  /* Ends because the table is kept at most half full, so a probe always meets an empty slot. */
  for (size_t at = hash_name(name) & disk->mask;; at = (at + 1) & disk->mask) {
    uint32_t slot = disk->slots[at];
    if (slot == 0) {
      return NULL;
    }
    if (memcmp(disk->files[slot - 1].name, name, 12) == 0) {
      return &disk->files[slot - 1];
    }
  }
}

/* Does not look for duplicates: the caller has made sure the name is absent and a slot is free. */
static void place(struct disk* disk, uint32_t index) {
  size_t at = hash_name(disk->files[index].name) & disk->mask;
  while (disk->slots[at] != 0) {
    at = (at + 1) & disk->mask;
  }
  disk->slots[at] = index + 1;
}

static void grow_table(struct disk* disk) {
  size_t size = (disk->mask + 1) * 2;
  /* The old slots can go before the new ones exist, as they are rebuilt from `files`; every place
     changes with the mask. */
  free(disk->slots);
  disk->slots = calloc(size, sizeof *disk->slots);
  if (disk->slots == NULL) {
    die("memory");
  }
  disk->mask = size - 1;
  for (size_t i = 0; i < disk->count; ++i) {
    place(disk, (uint32_t)i);
  }
}

/* Adds a folder's ordinary files whose names no earlier folder holds. */
static void list_folder(struct disk* disk, const char* folder) {
  int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return;
  }
  DIR* dir = fdopendir(fd);
  if (dir == NULL) {
    die(folder);
  }
  struct dirent* item;
  while ((item = readdir(dir)) != NULL) {
    size_t length = strlen(item->d_name);
    if (length > 12) {
      continue;
    }
    struct stat facts;
    /* Following links, so a link to a regular file counts. This also drops folders, "." and "..". */
    if (fstatat(fd, item->d_name, &facts, 0) != 0 || !S_ISREG(facts.st_mode)) {
      continue;
    }
    char name[12];
    memset(name, ' ', 12);
    for (size_t i = 0; i < length; ++i) {
      char c = item->d_name[i];
      name[i] = c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
    }
    /* Tested before adding: with 1024 slots the 513th name doubles the table. */
    if ((disk->count + 1) * 2 > disk->mask + 1) {
      grow_table(disk);
    }
    /* The first holder of a name wins, also between two names in one folder that differ only in
       case. */
    if (find(disk, name) != NULL) {
      continue;
    }
    if (disk->count == disk->capacity) {
      disk->capacity = disk->capacity * 2 + 1024;
      /* May move the array, so pointers from find do not outlast a listing; the table stores
         indexes for that reason. */
      disk->files = realloc(disk->files, disk->capacity * sizeof *disk->files);
      if (disk->files == NULL) {
        die("memory");
      }
    }
    struct file* file = &disk->files[disk->count];
    memcpy(file->name, name, 12);
    struct tm local;
    localtime_r(&facts.st_mtime, &local);
    file->date_number =
        (uint32_t)((local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday);
    file->size = (uint64_t)facts.st_size;
    file->known = 0;
    place(disk, (uint32_t)disk->count);
    ++disk->count;
  }
  /* Closes `fd` as well, which fdopendir took over. */
  closedir(dir);
}

struct pass {
  struct output out;
  struct disk disk;
  char record[RECORD_LENGTH];
  int pending;
  int slots;
};

/* A main line's record is held as pending, since continuation lines read after it still fill its
   slots; the next main line sends it out. */
static void each_line(void* context, const char* line, size_t length) {
  struct pass* pass = context;
  if (is_continuation(line, length)) {
    if (pass->pending && pass->slots < EXTENDED_SLOTS) {
      lay_extended(pass->record, ++pass->slots, line, length);
    }
    return;
  }
  /* Must come before lay_main_line, which overwrites the one record buffer. */
  if (pass->pending) {
    output_record(&pass->out, pass->record);
  }
  pass->slots = 0;
  lay_main_line(pass->record, line, length);
  /* Looked up for offline entries too, so that a file they name is marked known and not added
     again. */
  struct file* file = find(&pass->disk, pass->record + 1);
  if (has_offline_mark(line, length)) {
    lay_date_text(pass->record, line, length);
    pass->record[RECORD_LENGTH - 1] = 'T';
  } else if (file != NULL) {
    /* Replaces the catalog's size, which an offline entry keeps. */
    lay_size(pass->record, file->size);
    lay_date_number(pass->record, file->date_number);
    pass->record[RECORD_LENGTH - 1] = ' ';
  } else {
    /* Dropped: with nothing pending, the continuation lines that follow are passed over too. */
    pass->pending = 0;
    return;
  }
  if (file != NULL) {
    file->known = 1;
  }
  pass->pending = 1;
}

static int by_name(const void* a, const void* b) {
  /* Names are unique across the table, so the order does not depend on how qsort treats equals. */
  return memcmp(((const struct file*)a)->name, ((const struct file*)b)->name, 12);
}

int main(int argc, char** argv) {
  if (argc < 6 || strlen(argv[3]) != 8) {
    fprintf(stderr, "usage: least_full CATALOG OUTPUT.DBF YYYYMMDD DESCRIPTION CODE FOLDER...\n");
    return 2;
  }
  static struct pass pass;
  memset(pass.record, ' ', RECORD_LENGTH);
  int folders = argc - 6;
  /* One entry more than folders, so folder f spans first[f] up to first[f + 1]; a folder that
     could not be opened gives an empty span. */
  size_t* first = calloc((size_t)folders + 1, sizeof *first);
  pass.disk.slots = calloc(1024, sizeof *pass.disk.slots);
  if (first == NULL || pass.disk.slots == NULL) {
    die("memory");
  }
  pass.disk.mask = 1023;
  for (int f = 0; f < folders; ++f) {
    first[f] = pass.disk.count;
    list_folder(&pass.disk, argv[6 + f]);
  }
  first[folders] = pass.disk.count;

  output_open(&pass.out, argv[2], argv[3]);
  read_catalog_backward(argv[1], each_line, &pass);
  /* No main line follows the last one read, so its record goes out here, before the buffer is
     reused for added files. */
  if (pass.pending) {
    output_record(&pass.out, pass.record);
  }

  /* Files are added folder by folder in name order; the table is done
   * with, so each folder's files not known are gathered in place. */
  size_t description = strlen(argv[4]);
  size_t code = strlen(argv[5]);
  size_t added = 0;
  for (int f = 0; f < folders; ++f) {
    size_t kept = first[f];
    for (size_t i = first[f]; i < first[f + 1]; ++i) {
      if (!pass.disk.files[i].known) {
        /* `kept` never passes `i`, so no unread entry is overwritten: from 10 to 12 with 11 known,
           12 moves to 11 and `kept` ends at 12. Slot indexes no longer match afterwards, so find
           must not be used. */
        pass.disk.files[kept++] = pass.disk.files[i];
      }
    }
    qsort(pass.disk.files + first[f], kept - first[f], sizeof *pass.disk.files, by_name);
    for (size_t i = first[f]; i < kept; ++i) {
      const struct file* file = &pass.disk.files[i];
      char* record = pass.record;
      record[0] = ' ';
      memcpy(record + 1, file->name, 12);
      lay_size(record, file->size);
      lay_date_number(record, file->date_number);
      /* Blanked first because the given description may be shorter than 43 bytes and the buffer
         still holds the previous record. */
      memset(record + 30, ' ', 43);
      memcpy(record + 30, argv[4], description < 43 ? description : 43);
      memcpy(record + 73, argv[5], code < 3 ? code : 3);
      memset(record + 76, ' ', EXTENDED_SLOTS * EXTENDED_WIDTH);
      record[RECORD_LENGTH - 1] = ' ';
      output_record(&pass.out, record);
      ++added;
    }
  }
  output_close(&pass.out);
  printf("%u records, %zu added\n", pass.out.count, added);
  return 0;
}
