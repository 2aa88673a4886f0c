#!/bin/sh
# Builds the folders the example's TALVERN.DEF searches, with the sizes and
# dates that make the run show every kind of change. Run it from inside a
# scratch copy of this folder, never in the shipped one.
set -eu

# make FOLDER NAME SIZE DATE: a file of SIZE zero bytes dated DATE (local time).
make() {
  mkdir -p "$1"
  : > "$1/$2"
  truncate -s "$3" "$1/$2"
  touch -d "$4 12:00:00" "$1/$2"
}

# Listed, and as the catalog says: verified.
make files ARK11.ARC 16384 1991-03-10
make files BOOZ.COM 14592 1991-04-01
make files LT31.LBR 64768 1992-03-19
make files uncr8080.arc 4086 1990-09-21
make archive CRUNCH-Y.ARC 14203 1991-08-10
make archive UNARC16.LBR 69760 1990-12-08
# A second copy in a later folder: the first folder's copy is the one used.
make archive ARK11.ARC 20000 1995-01-01

# Listed, but the disk differs: date, size, or both are adjusted.
make files CRLZH20.LBR 143616 1992-05-02
make files CPMUNARJ.ARK 24064 2004-01-17
make files DELBR.COM 13440 1990-07-14
make files LBREXT22.ARC 18304 1990-08-02

# Not listed: added with the default description and code.
make files README.TXT 1234 2003-06-14
make files TYPESQ.COM 8192 1990-09-16
make files UU.LBR 21888 1992-09-02
make archive VLU108.ARC 46995 1991-08-10

# Never added: a hidden file, a name longer than 8.3, a folder.
make files .hidden 10 1991-01-01
make files long-file-name.txt 10 1991-01-01
mkdir -p files/old

# NULU152.LBR is listed but is on no disk: removed.
# QL40.ARC carries the offline mark: kept without looking for it.
