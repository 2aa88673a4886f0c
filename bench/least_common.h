/* What the least-work run shares with any run: reading the catalog backward
 * in blocks of whole lines, laying out the 447-byte record, and writing a
 * file the durable way (a temporary file beside it, fsync, rename, one fsync
 * of the folder). Only the standard 11-field layout is handled. */
#ifndef LEAST_COMMON_H
#define LEAST_COMMON_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#define RECORD_LENGTH 447
#define EXTENDED_SLOTS 5
#define EXTENDED_WIDTH 74
#define NAME_WIDTH 12

void die(const char* what);

/* Called for every catalog line, last line first; `line` is the line text
 * without its line end. Every line must have the first one's length.
 * `ahead`, unless NULL, is given the line AHEAD_LINES on from the one
 * `each` is given next, where the same block holds it. */
typedef void (*line_fn)(void* context, const char* line, size_t length);
#define AHEAD_LINES 2
void read_catalog_backward(const char* path, line_fn each, line_fn ahead, void* context);

int is_continuation(const char* line, size_t length);
int has_offline_mark(const char* line, size_t length);

/* Lays a main line's name (upper-cased), size, description and code into
 * `record`, blanks the extended slots and puts a space in the deletion
 * flag; gives the catalog's size. */
uint64_t lay_main_line(char* record, const char* line, size_t length);
/* Puts continuation line text into extended slot `slot` (1 to 5). */
void lay_extended(char* record, int slot, const char* line, size_t length);
void lay_size(char* record, uint64_t size);
/* The date field from a date number YYYYMMDD. */
void lay_date_number(char* record, uint32_t number);
/* The date field from the catalog's MM-DD-YY text, two-digit years being
 * 1980 to 2079; gives its date number, 0 for a line too short. */
uint32_t lay_date_text(char* record, const char* line, size_t length);

/* `value` right-aligned in `width` columns, or "%" and all its digits when
 * they do not fit; gives the length written (at most 21). */
size_t format_count(char* into, uint64_t value, int width);

/* A file written under a temporary name (the name with a "." before it)
 * and renamed over its place once synced. */
struct durable {
  int fd;
  char* buffer;
  size_t used;
  off_t written;
  char path[4096];
  char temp[4096];
};

void durable_open(struct durable* file, const char* path);
void durable_write(struct durable* file, const char* bytes, size_t size);
/* Writes `size` bytes at `at`, after what is held has been written. */
void durable_write_at(struct durable* file, const char* bytes, size_t size, off_t at);
/* Writes out what is held, syncs and closes the temporary file. */
void durable_sync(struct durable* file);
/* Keeps the earlier file at the place, if any, as PATH.bak: linked under
 * a name of its own, then renamed to that, as a run keeps its database. */
void durable_keep_earlier(struct durable* file);
/* Renames the synced temporary file over its place. */
void durable_rename(struct durable* file);
/* Syncs the folder holding `path`, so the renames in it last. */
void sync_folder_of(const char* path);

struct database {
  struct durable file;
  uint32_t count;
};

/* `date` is YYYYMMDD, the header's date of last update. */
void database_open(struct database* out, const char* path, const char* date);
void database_record(struct database* out, const char* record);
/* Writes the end mark and the record count, and syncs the file. */
void database_sync(struct database* out);

#endif
