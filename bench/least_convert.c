/* Least work of a conversion-only run: every catalog entry becomes a record,
 * dated by its own date text, with no folder searched.
 *
 * Usage: least_convert CATALOG OUTPUT.DBF YYYYMMDD */
#include <stdio.h>
#include <string.h>

#include "least_common.h"

struct pass {
  struct output out;
  char record[RECORD_LENGTH];
  int pending;
  int slots;
};

static void each_line(void* context, const char* line, size_t length) {
  struct pass* pass = context;
  if (is_continuation(line, length)) {
    if (pass->pending && pass->slots < EXTENDED_SLOTS) {
      lay_extended(pass->record, ++pass->slots, line, length);
    }
    return;
  }
  if (pass->pending) {
    output_record(&pass->out, pass->record);
  }
  lay_main_line(pass->record, line, length);
  lay_date_text(pass->record, line, length);
  pass->record[RECORD_LENGTH - 1] = has_offline_mark(line, length) ? 'T' : ' ';
  pass->pending = 1;
  pass->slots = 0;
}

int main(int argc, char** argv) {
  if (argc != 4 || strlen(argv[3]) != 8) {
    fprintf(stderr, "usage: least_convert CATALOG OUTPUT.DBF YYYYMMDD\n");
    return 2;
  }
  static struct pass pass;
  memset(pass.record, ' ', RECORD_LENGTH);
  output_open(&pass.out, argv[2], argv[3]);
  read_catalog_backward(argv[1], each_line, &pass);
  if (pass.pending) {
    output_record(&pass.out, pass.record);
  }
  output_close(&pass.out);
  printf("%u records\n", pass.out.count);
  return 0;
}
