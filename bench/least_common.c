/*
 * Reads a catalog of equal-length text lines from its end to its start and hands each to a
 * callback, which can build one fixed-width record with the lay_ functions. Finished records pass
 * through a block buffer into a temporary file. The calls go durable_open, writes, durable_sync,
 * then durable_keep_earlier if a backup is wanted, durable_rename and sync_folder_of; the
 * database_ functions wrap the steps up to the sync and leave the renames to the caller. Failures
 * end the process through die, so no function here returns an error.
 */
#define _GNU_SOURCE
#include "least_common.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define BLOCK_SIZE (64 * 1024)
#define HEADER_LENGTH (32 + 32 * 11 + 1)

/* Never returns. Checks that fail without a system call set errno to 0 first, or the message would
   carry a stale system error. */
void die(const char* what) {
  fprintf(stderr, "least work: %s: %s\n", what, errno != 0 ? strerror(errno) : "failed");
  exit(1);
}

static void read_all(int fd, char* into, size_t size, off_t at) {
  size_t got = 0;
  while (got < size) {
    ssize_t done = pread(fd, into + got, size - got, at + (off_t)got);
    if (done < 0 && errno == EINTR) {
      continue;
    }
    /* Zero means the file ended before `size` bytes came, as when it shrank after its size was
       taken; going on would loop forever. */
    if (done <= 0) {
      die("reading the catalog");
    }
    got += (size_t)done;
  }
}

static void write_all(int fd, const char* bytes, size_t size, off_t at) {
  size_t put = 0;
  while (put < size) {
    ssize_t done = pwrite(fd, bytes + put, size - put, at + (off_t)put);
    if (done < 0 && errno == EINTR) {
      continue;
    }
    if (done <= 0) {
      die("writing the database");
    }
    put += (size_t)done;
  }
}

void read_catalog_backward(const char* path, line_fn each, line_fn ahead, void* context) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    die(path);
  }
  struct stat facts;
  if (fstat(fd, &facts) != 0) {
    die(path);
  }
  /* Static and refilled for each block, so a line handed to a callback lasts only for that call
     and must be copied to be kept. */
  static char block[BLOCK_SIZE];
  size_t first = (size_t)(facts.st_size < BLOCK_SIZE ? facts.st_size : BLOCK_SIZE);
  read_all(fd, block, first, 0);
  /* An empty catalog stops here too, as zero bytes hold no newline. */
  char* newline = memchr(block, '\n', first);
  if (newline == NULL) {
    errno = 0;
    die("the catalog's first line is longer than a block");
  }
  size_t record = (size_t)(newline - block) + 1;
  size_t end = newline > block && newline[-1] == '\r' ? 2 : 1;
  if (facts.st_size % (off_t)record != 0) {
    errno = 0;
    die("the catalog is not a whole number of lines");
  }
  off_t records = facts.st_size / (off_t)record;
  /* With 100-byte lines a block holds 655, so 1500 lines are read as 845 to 1499, then 190 to 844,
     then 0 to 189. */
  off_t per_block = BLOCK_SIZE / (off_t)record;
  for (off_t top = records; top > 0;) {
    off_t start = top > per_block ? top - per_block : 0;
    size_t count = (size_t)(top - start);
    /* A catalog of one block is read once. */
    if (!(top == records && start == 0)) {
      read_all(fd, block, count * record, start * (off_t)record);
    }
    for (size_t i = count; i > 0; --i) {
      const char* line = block + (i - 1) * record;
      if (line[record - 1] != '\n' || (end == 2 && line[record - 2] != '\r')) {
        errno = 0;
        die("a catalog line is not as long as the first");
      }
      /* At i = 3 the line two back is the block's first; a smaller i would point before the block.
         The line given to `ahead` has not had its end checked yet. */
      if (ahead != NULL && i > AHEAD_LINES) {
        ahead(context, line - AHEAD_LINES * record, record - end);
      }
      each(context, line, record - end);
    }
    top = start;
  }
  close(fd);
}

int is_continuation(const char* line, size_t length) {
  return length >= 2 && line[0] == ' ' && line[1] == ' ';
}

int has_offline_mark(const char* line, size_t length) {
  const char* star = memchr(line, '*', length);
  /* Only the first asterisk counts: one before offset 32 makes this false even if another stands
     there. */
  return star == line + 32;
}

static void put_text(char* record, size_t position, size_t width, const char* line, size_t length,
                     size_t column) {
  /* Positions and columns count from 1. Bytes the line does not reach are left as they were, so
     blanking a field is up to the caller. */
  if (column - 1 < length) {
    size_t n = length - (column - 1);
    memcpy(record + position - 1, line + column - 1, n < width ? n : width);
  }
}

/* Leaves the date (offsets 22 to 29) and the last byte (446) for the caller to fill. */
uint64_t lay_main_line(char* record, const char* line, size_t length) {
  record[0] = ' ';
  memset(record + 1, ' ', 12);
  put_text(record, 2, 12, line, length, 1);
  for (int i = 1; i <= 12; ++i) {
    if (record[i] >= 'a' && record[i] <= 'z') {
      record[i] = (char)(record[i] - 'a' + 'A');
    }
  }
  uint64_t size = 0;
  /* Spaces are passed over and any other non-digit ends the number. Eight columns give at most
     eight digits, which fit the nine-wide field. */
  for (size_t c = 14; c < 22 && c < length; ++c) {
    if (line[c] >= '0' && line[c] <= '9') {
      size = size * 10 + (uint64_t)(line[c] - '0');
    } else if (line[c] != ' ') {
      break;
    }
  }
  lay_size(record, size);
  /* Not blanked first: main lines of one length all write the same span, and the rest keeps what
     the caller put there. */
  put_text(record, 31, 43, line, length, 34);
  if (length >= 3) {
    memcpy(record + 73, line + length - 3, 3);
  }
  memset(record + 76, ' ', EXTENDED_SLOTS * EXTENDED_WIDTH);
  return size;
}

void lay_extended(char* record, int slot, const char* line, size_t length) {
  /* Slot 1 starts at offset 76 and slot 5 ends at 445, just before the last byte. Column 3 skips
     the two spaces that mark a continuation. */
  put_text(record, 3 + EXTENDED_WIDTH * (size_t)slot, EXTENDED_WIDTH, line, length, 3);
}

void lay_size(char* record, uint64_t size) {
  char* field = record + 13;
  memset(field, ' ', 9);
  int at = 8;
  /* Filled from the right; the body runs once even for 0, giving a single "0". The check on `at`
     keeps longer numbers from running into the name. */
  do {
    field[at--] = (char)('0' + size % 10);
    size /= 10;
  } while (size != 0 && at >= 0);
}

void lay_date_number(char* record, uint32_t number) {
  for (int at = 29; at >= 22; --at) {
    record[at] = (char)('0' + number % 10);
    number /= 10;
  }
}

uint32_t lay_date_text(char* record, const char* line, size_t length) {
  if (length < 31) {
    memset(record + 22, ' ', 8);
    return 0;
  }
  /* "03-15-94" becomes "19940315": the year's first digit alone picks the century, as the split
     falls on a whole decade. */
  const char* date = line + 23;
  char* field = record + 22;
  /* Two digits stand for 1980 to 2079. */
  int century = date[6] >= '8' ? 19 : 20;
  field[0] = (char)('0' + century / 10);
  field[1] = (char)('0' + century % 10);
  field[2] = date[6];
  field[3] = date[7];
  field[4] = date[0];
  field[5] = date[1];
  field[6] = date[3];
  field[7] = date[4];
  uint32_t number = 0;
  for (int i = 0; i < 8; ++i) {
    number = number * 10 + (uint32_t)(field[i] - '0');
  }
  return number;
}

/* No zero byte is appended. 1234 in width 6 gives two spaces and the digits, length 6; in width 3
   it gives "%1234", length 5, so `into` needs room beyond `width`. */
size_t format_count(char* into, uint64_t value, int width) {
  char digits[20];
  size_t length = 0;
  do {
    digits[sizeof digits - ++length] = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0);
  size_t at = 0;
  if (length > (size_t)width) {
    into[at++] = '%';
  } else {
    memset(into, ' ', (size_t)width - length);
    at = (size_t)width - length;
  }
  memcpy(into + at, digits + sizeof digits - length, length);
  return at + length;
}

void durable_open(struct durable* file, const char* path) {
  const char* slash = strrchr(path, '/');
  size_t folder = slash == NULL ? 0 : (size_t)(slash - path) + 1;
  /* The two extra bytes are the added "." and the ending zero. */
  if (strlen(path) + 2 > sizeof file->temp) {
    errno = ENAMETOOLONG;
    die(path);
  }
  strcpy(file->path, path);
  /* "out/a.dbf" gives "out/.a.dbf": staying in the same folder keeps the later rename within one
     file system. */
  memcpy(file->temp, path, folder);
  file->temp[folder] = '.';
  strcpy(file->temp + folder + 1, path + folder);
  file->fd = open(file->temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (file->fd < 0) {
    die(file->temp);
  }
  file->buffer = malloc(BLOCK_SIZE);
  if (file->buffer == NULL) {
    die("memory");
  }
  file->used = 0;
  file->written = 0;
}

static void flush(struct durable* file) {
  write_all(file->fd, file->buffer, file->used, file->written);
  file->written += (off_t)file->used;
  file->used = 0;
}

void durable_write(struct durable* file, const char* bytes, size_t size) {
  while (size > 0) {
    /* A full buffer is written only when more bytes come, so the last bytes always wait for
       durable_sync. */
    if (file->used == BLOCK_SIZE) {
      flush(file);
    }
    size_t room = BLOCK_SIZE - file->used;
    size_t n = size < room ? size : room;
    memcpy(file->buffer + file->used, bytes, n);
    file->used += n;
    bytes += n;
    size -= n;
  }
}

void durable_write_at(struct durable* file, const char* bytes, size_t size, off_t at) {
  /* Held bytes go out first, or a later flush could overwrite the patch. `written` does not move,
     so appending goes on at the end. */
  flush(file);
  write_all(file->fd, bytes, size, at);
}

void durable_sync(struct durable* file) {
  flush(file);
  /* The contents must reach the disk before the rename, or the final name could point at a partly
     written file after a crash. */
  if (fsync(file->fd) != 0 || close(file->fd) != 0) {
    die(file->temp);
  }
  free(file->buffer);
  file->buffer = NULL;
}

void durable_rename(struct durable* file) {
  if (rename(file->temp, file->path) != 0) {
    die(file->path);
  }
}

void durable_keep_earlier(struct durable* file) {
  char link_name[sizeof file->temp + 8];
  char backup[sizeof file->path + 8];
  snprintf(link_name, sizeof link_name, "%s.link", file->temp);
  snprintf(backup, sizeof backup, "%s.bak", file->path);
  /* link cannot replace an existing name but rename can, so an older backup is replaced in one
     step while the file itself stays in place. Call this before durable_rename, which takes the
     earlier file's name away. */
  if (link(file->path, link_name) != 0) {
    if (errno == ENOENT) {
      return; /* no earlier file */
    }
    die(file->path);
  }
  if (rename(link_name, backup) != 0) {
    die(backup);
  }
}

void sync_folder_of(const char* path) {
  char folder[4096];
  snprintf(folder, sizeof folder, "%s", path);
  char* slash = strrchr(folder, '/');
  if (slash == NULL) {
    strcpy(folder, ".");
  } else {
    /* Keeping the slash makes "/a.dbf" give "/" and not an empty name. */
    slash[1] = '\0';
  }
  int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || fsync(fd) != 0) {
    die(folder);
  }
  close(fd);
}

static void put16(char* at, unsigned value) {
  /* Low byte first: 447 is 0x01BF, stored as BF 01. */
  at[0] = (char)(value & 0xFF);
  at[1] = (char)(value >> 8);
}

void database_open(struct database* out, const char* path, const char* date) {
  static const struct {
    const char* name;
    char type;
    int width;
  } fields[11] = {{"NAME", 'C', 12}, {"SIZE", 'N', 9},  {"DATE", 'D', 8},   {"DESCRIPT", 'C', 43},
                  {"CODE", 'C', 3},  {"EXT1", 'C', 74}, {"EXT2", 'C', 74},  {"EXT3", 'C', 74},
                  {"EXT4", 'C', 74}, {"EXT5", 'C', 74}, {"OFFLINE", 'L', 1}};
  /* The widths below add up to 446, which with the deletion flag makes RECORD_LENGTH; they must
     agree with the offsets the lay_ functions use. */
  durable_open(&out->file, path);
  char header[HEADER_LENGTH];
  memset(header, 0, HEADER_LENGTH);
  int year = (date[0] - '0') * 1000 + (date[1] - '0') * 100 + (date[2] - '0') * 10 + date[3] - '0';
  header[0] = 3;
  /* The year is one byte counted from 1900, so 2024 is stored as 124. Bytes 4 to 7, the record
     count, stay zero until database_sync. */
  header[1] = (char)(year - 1900);
  header[2] = (char)((date[4] - '0') * 10 + date[5] - '0');
  header[3] = (char)((date[6] - '0') * 10 + date[7] - '0');
  put16(header + 8, HEADER_LENGTH);
  put16(header + 10, RECORD_LENGTH);
  header[29] = 1; /* code page 437 */
  for (int i = 0; i < 11; ++i) {
    char* descriptor = header + 32 + 32 * i;
    memcpy(descriptor, fields[i].name, strlen(fields[i].name));
    descriptor[11] = fields[i].type;
    descriptor[16] = (char)fields[i].width;
  }
  header[HEADER_LENGTH - 1] = 0x0D;
  durable_write(&out->file, header, HEADER_LENGTH);
  out->count = 0;
}

void database_record(struct database* out, const char* record) {
  durable_write(&out->file, record, RECORD_LENGTH);
  ++out->count;
}

void database_sync(struct database* out) {
  durable_write(&out->file, "\x1A", 1);
  char count[4];
  /* The count is known only now, so it is patched in at offset 4, low byte first: 300 becomes 2C
     01 00 00. */
  for (int i = 0; i < 4; ++i) {
    count[i] = (char)((out->count >> (8 * i)) & 0xFF);
  }
  durable_write_at(&out->file, count, 4, 4);
  durable_sync(&out->file);
}
