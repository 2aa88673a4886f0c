/* Least work of a whole run, in one process. The search folders are listed
 * once (by the calling thread, or with -j N by N threads, as talvern shares
 * the work out: the names a folder a thread, then the stat calls in ranges)
 * into one hash table; the
 * catalog is read once, backward, and each entry not marked offline takes
 * its size and date from the first folder holding its name or is dropped;
 * the files no written record names are added, per folder in name order,
 * with the given description and code. With no folder every entry is kept,
 * dated by its own date text. The database and the summary (one line per
 * change, then the closing counts) are written to temporary files, synced
 * and renamed over their places, the earlier database kept as NAME.bak, and
 * their folder synced. The look-ups of the catalog's names and the table's
 * fill bring their memory near some names ahead.
 *
 * Usage: least_run [-j THREADS] CATALOG DATABASE SUMMARY YYYYMMDD DESCRIPTION
 *                  CODE [FOLDER...] */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "least_common.h"
#include "least_disk.h"

struct counts {
  uint64_t verified, offline, added, removed, total;
};

struct pass {
  struct database out;
  struct durable summary;
  struct disk disk;
  struct counts counts;
  char record[RECORD_LENGTH];
  int pending;
  int slots;
  /* The table place a look-up ahead brought near, its file not yet. */
  size_t ahead_at;
  int ahead_pending;
};

static void summary_line(struct pass* pass, const char* text, size_t length) {
  durable_write(&pass->summary, text, length);
  durable_write(&pass->summary, "\r\n", 2);
}

/* "+ Error NAME" with the name as the record holds it, then `rest`. */
static void change_line(struct pass* pass, char sign, const char* rest, size_t length) {
  char line[128];
  line[0] = sign;
  memcpy(line + 1, " Error ", 7);
  memcpy(line + 8, pass->record + 1, NAME_WIDTH);
  memcpy(line + 8 + NAME_WIDTH, rest, length);
  summary_line(pass, line, 8 + NAME_WIDTH + length);
}

static void date_text(char* into, uint32_t number) {
  int year = (int)(number / 10000) - 1900;
  int month = (int)(number / 100 % 100);
  int day = (int)(number % 100);
  into[0] = (char)('0' + month / 10);
  into[1] = (char)('0' + month % 10);
  into[2] = '/';
  into[3] = (char)('0' + day / 10);
  into[4] = (char)('0' + day % 10);
  into[5] = '/';
  into[6] = (char)('0' + year % 100 / 10);
  into[7] = (char)('0' + year % 10);
}

/* A main line's name as a table key, as the record holds it: upper-cased,
 * trailing spaces dropped, zero bytes after it. */
static void key_of(const char* line, size_t length, char* key) {
  memset(key, ' ', NAME_WIDTH);
  memcpy(key, line, length < NAME_WIDTH ? length : NAME_WIDTH);
  for (int i = 0; i < NAME_WIDTH; ++i) {
    if (key[i] >= 'a' && key[i] <= 'z') {
      key[i] = (char)(key[i] - 'a' + 'A');
    }
  }
  for (int i = NAME_WIDTH - 1; i >= 0 && key[i] == ' '; --i) {
    key[i] = '\0';
  }
}

/* The look-up of a line a few on started early, as talvern starts it: the
 * slot of its name brought near now, and the file in the slot of the line
 * before it. */
static void look_ahead(void* context, const char* line, size_t length) {
  struct pass* pass = context;
  if (pass->disk.folder_count == 0) {
    return;
  }
  if (pass->ahead_pending) {
    disk_prefetch_file(&pass->disk, pass->ahead_at);
    pass->ahead_pending = 0;
  }
  if (is_continuation(line, length)) {
    return;
  }
  char key[NAME_WIDTH];
  key_of(line, length, key);
  pass->ahead_at = disk_prefetch_slot(&pass->disk, key);
  pass->ahead_pending = 1;
}

static void verify(struct pass* pass, const char* line, size_t length, uint64_t catalog_size,
                   struct file* file) {
  ++pass->counts.verified;
  uint32_t disk_date = file->date & ~KNOWN_BIT;
  uint32_t catalog_date = lay_date_text(pass->record, line, length);
  if (catalog_date != disk_date) {
    char dates[43];
    memcpy(dates, " date was ", 10);
    memcpy(dates + 10, catalog_date == 0 ? "        " : line + 23, 8);
    memcpy(dates + 18, " but adjusted to ", 17);
    date_text(dates + 35, disk_date);
    change_line(pass, '+', dates, 43);
  }
  if (catalog_size != file->size) {
    char sizes[80];
    memcpy(sizes, " size was ", 10);
    size_t at = 10 + format_count(sizes + 10, catalog_size, 8);
    memcpy(sizes + at, " but adjusted to ", 17);
    at += 17;
    at += format_count(sizes + at, file->size, 8);
    change_line(pass, '+', sizes, at);
  }
  lay_size(pass->record, file->size);
  lay_date_number(pass->record, disk_date);
  pass->record[RECORD_LENGTH - 1] = ' ';
}

static void each_line(void* context, const char* line, size_t length) {
  struct pass* pass = context;
  if (is_continuation(line, length)) {
    if (pass->pending && pass->slots < EXTENDED_SLOTS) {
      lay_extended(pass->record, ++pass->slots, line, length);
    }
    return;
  }
  if (pass->pending) {
    database_record(&pass->out, pass->record);
  }
  pass->slots = 0;
  pass->pending = 1;
  uint64_t catalog_size = lay_main_line(pass->record, line, length);
  char key[NAME_WIDTH];
  key_of(line, length, key);
  struct file* file = pass->disk.folder_count == 0 ? NULL : disk_find(&pass->disk, key);
  if (has_offline_mark(line, length)) {
    ++pass->counts.offline;
    lay_date_text(pass->record, line, length);
    pass->record[RECORD_LENGTH - 1] = 'T';
  } else if (pass->disk.folder_count == 0) {
    lay_date_text(pass->record, line, length);
    pass->record[RECORD_LENGTH - 1] = ' ';
  } else if (file != NULL) {
    verify(pass, line, length, catalog_size, file);
  } else {
    static const char removed[] = " not found, not Offline, removed.";
    change_line(pass, '-', removed, sizeof removed - 1);
    ++pass->counts.removed;
    pass->pending = 0;
    return;
  }
  ++pass->counts.total;
  if (file != NULL) {
    file->date |= KNOWN_BIT;
  }
}

static int by_key(const void* a, const void* b) {
  return memcmp(((const struct file*)a)->key, ((const struct file*)b)->key, NAME_WIDTH);
}

/* Adds each folder's files no record names, in name order. */
static void add_new_files(struct pass* pass, const char* description, const char* code) {
  size_t description_length = strlen(description);
  size_t code_length = strlen(code);
  for (int f = 0; f < pass->disk.folder_count; ++f) {
    const struct listing* listing = &pass->disk.listings[f];
    size_t count = 0;
    for (size_t i = 0; i < listing->count; ++i) {
      const struct file* file = listing_file(listing, i);
      count += file->key[0] != '\0' && (file->date & KNOWN_BIT) == 0;
    }
    struct file* added = malloc((count + 1) * sizeof *added);
    if (added == NULL) {
      die("memory");
    }
    count = 0;
    for (size_t i = 0; i < listing->count; ++i) {
      const struct file* file = listing_file(listing, i);
      if (file->key[0] != '\0' && (file->date & KNOWN_BIT) == 0) {
        added[count++] = *file;
      }
    }
    qsort(added, count, sizeof *added, by_key);
    char* record = pass->record;
    for (size_t i = 0; i < count; ++i) {
      const struct file* file = &added[i];
      record[0] = ' ';
      for (int c = 0; c < NAME_WIDTH; ++c) {
        record[1 + c] = file->key[c] == '\0' ? ' ' : file->key[c];
      }
      lay_size(record, file->size);
      lay_date_number(record, file->date);
      memset(record + 30, ' ', 43);
      memcpy(record + 30, description, description_length < 43 ? description_length : 43);
      memset(record + 73, ' ', 3);
      memcpy(record + 73, code, code_length < 3 ? code_length : 3);
      memset(record + 76, ' ', EXTENDED_SLOTS * EXTENDED_WIDTH);
      record[RECORD_LENGTH - 1] = ' ';
      database_record(&pass->out, record);
      static const char located[] = ", was located and added.";
      change_line(pass, '+', located, sizeof located - 1);
      ++pass->counts.added;
      ++pass->counts.total;
    }
    free(added);
  }
}

/* A closing count and its line's text. */
static void count_line(struct pass* pass, uint64_t value, const char* text) {
  char count[24];
  size_t at = format_count(count, value, 5);
  count[at++] = ' ';
  durable_write(&pass->summary, count, at);
  summary_line(pass, text, strlen(text));
}

static void closing_block(struct pass* pass, const char* catalog, const char* database) {
  static const char first[] = "The following summary indicates the potential changes made to ";
  static const char after_catalog[] = " if a new one is created from your dBASE III";
  static const char third[] = "compatable program:";
  const struct counts* counts = &pass->counts;
  summary_line(pass, first, sizeof first - 1);
  durable_write(&pass->summary, catalog, strlen(catalog));
  summary_line(pass, after_catalog, sizeof after_catalog - 1);
  summary_line(pass, third, sizeof third - 1);
  count_line(pass, counts->verified, "pre-existing file(s) verified, and/or adjusted.");
  count_line(pass, counts->offline, "pre-verified file(s) assumed to be offline.");
  count_line(pass, counts->added, "file(s) added to the data base.");
  count_line(pass, counts->removed, "file(s) removed from the data base.");
  summary_line(pass, "-----", 5);
  char line[4200];
  snprintf(line, sizeof line, "Total files placed into %s", database);
  count_line(pass, counts->total, line);
}

static int same_folder(const char* a, const char* b) {
  const char* slash_a = strrchr(a, '/');
  const char* slash_b = strrchr(b, '/');
  size_t length_a = slash_a == NULL ? 0 : (size_t)(slash_a - a);
  size_t length_b = slash_b == NULL ? 0 : (size_t)(slash_b - b);
  return length_a == length_b && memcmp(a, b, length_a) == 0;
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
  if (count < 7 || strlen(arguments[4]) != 8) {
    fprintf(stderr,
            "usage: least_run [-j THREADS] CATALOG DATABASE SUMMARY YYYYMMDD DESCRIPTION CODE "
            "[FOLDER...]\n");
    return 2;
  }
  const char* catalog = arguments[1];
  const char* database = arguments[2];
  const char* database_name = strrchr(database, '/') ? strrchr(database, '/') + 1 : database;
  static struct pass pass;
  memset(pass.record, ' ', RECORD_LENGTH);
  disk_load(&pass.disk, arguments + 7, count - 7, threads);

  database_open(&pass.out, database, arguments[4]);
  durable_open(&pass.summary, arguments[3]);
  read_catalog_backward(catalog, each_line, look_ahead, &pass);
  if (pass.pending) {
    database_record(&pass.out, pass.record);
  }
  add_new_files(&pass, arguments[5], arguments[6]);
  closing_block(&pass, catalog, database_name);

  database_sync(&pass.out);
  durable_sync(&pass.summary);
  durable_keep_earlier(&pass.out.file);
  durable_rename(&pass.out.file);
  durable_rename(&pass.summary);
  sync_folder_of(database);
  if (!same_folder(database, arguments[3])) {
    sync_folder_of(arguments[3]);
  }
  printf("%llu records, %llu added\n", (unsigned long long)pass.out.count,
         (unsigned long long)pass.counts.added);
  return 0;
}
