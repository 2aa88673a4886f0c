# Run by CPack on the staged tree, before it is packed. Does what Debian's
# own tools would: adds the changelog, compresses it, the manual pages and
# every other document over 4 KiB (but the copyright file) with gzip -9n,
# and drops the compiler's .comment section from the stripped binary.
find_program(GZIP gzip REQUIRED)
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(docdir "${root}/${CPACK_TALVERN_DOCDIR}")

file(COPY_FILE "${CPACK_TALVERN_CHANGELOG}" "${docdir}/changelog")
file(GLOB_RECURSE pages "${root}/${CPACK_TALVERN_MANDIR}/*.[1-9]")
file(GLOB_RECURSE docs "${docdir}/*")
set(large_docs)
foreach(file ${docs})
  file(SIZE "${file}" size)
  get_filename_component(name "${file}" NAME)
  if(size GREATER 4096 AND NOT name STREQUAL "copyright" AND NOT name STREQUAL "changelog")
    list(APPEND large_docs "${file}")
  endif()
endforeach()
foreach(file "${docdir}/changelog" ${pages} ${large_docs})
  execute_process(COMMAND "${GZIP}" -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

execute_process(COMMAND "${CPACK_TALVERN_OBJCOPY}" --remove-section=.comment
                        "${root}/${CPACK_TALVERN_BINDIR}/talvern"
                COMMAND_ERROR_IS_FATAL ANY)
