/* The parts both least-work programs share: reading the catalog backward in
 * blocks of whole lines, laying out the 447-byte record, and writing the
 * database the durable way (a temporary file, fsync, rename, fsync of the
 * folder). Only the standard 11-field layout is handled. */
#ifndef LEAST_COMMON_H
#define LEAST_COMMON_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#define RECORD_LENGTH 447
#define EXTENDED_SLOTS 5
#define EXTENDED_WIDTH 74

void die(const char* what);

/* Called for every catalog line, last line first; `line` is the line text
 * without its line end. */
typedef void (*line_fn)(void* context, const char* line, size_t length);
void read_catalog_backward(const char* path, line_fn each, void* context);

int is_continuation(const char* line, size_t length);
int has_offline_mark(const char* line, size_t length);

/* Lays a main line's name, size, description and code into `record`, blanks
 * the extended slots and puts a space in the deletion flag. */
void lay_main_line(char* record, const char* line, size_t length);
/* Puts continuation line text into extended slot `slot` (1 to 5). */
void lay_extended(char* record, int slot, const char* line, size_t length);
void lay_size(char* record, uint64_t size);
/* The date field from a date number YYYYMMDD. */
void lay_date_number(char* record, uint32_t number);
/* The date field from the catalog's MM-DD-YY text, two-digit years being
 * 1900 to 1999. */
void lay_date_text(char* record, const char* line, size_t length);

struct output {
  int fd;
  char* buffer;
  size_t used;
  off_t written;
  uint32_t count;
  char path[4096];
  char temp[4096];
};

/* `date` is YYYYMMDD, the header's date of last update. */
void output_open(struct output* out, const char* path, const char* date);
void output_record(struct output* out, const char* record);
void output_close(struct output* out);

#endif
