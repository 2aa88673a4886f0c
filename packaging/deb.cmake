# The Debian package: cpack -G DEB in the build folder.
set(CPACK_PACKAGE_NAME talvern)
set(CPACK_PACKAGE_VENDOR "The TALVERN Group")
set(CPACK_PACKAGE_CONTACT "The TALVERN Group <talvern@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert a QEL file catalog into a dBASE III file")
# Lines of at most 80 characters: the package's description as shown.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "talvern reads a QEL catalog, a fixed-width text listing of files, and writes"
  "it out as a dBASE III data file. On the way it looks for every listed file in"
  "a list of folders, corrects sizes and dates from the disk, drops entries whose"
  "file is gone and adds the files the catalog lacks, reporting each change in a"
  "summary file and on a live status panel.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Debian wants a changelog in its own format beside the copyright file, it,
# the manual page and large documents compressed, and no .comment section in
# a binary; deb_finish.cmake does that on the staged tree. The entry is dated
# from SOURCE_DATE_EPOCH when it is set.
string(TIMESTAMP CPACK_TALVERN_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
set(CPACK_TALVERN_CHANGELOG ${CMAKE_BINARY_DIR}/changelog)
set(CPACK_TALVERN_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_TALVERN_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_TALVERN_BINDIR ${CMAKE_INSTALL_BINDIR})
set(CPACK_TALVERN_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_finish.cmake)
include(CPack)
