# Run by CPack on the staged tree, before it is packed: adds the changelog and
# compresses it and the manual pages with gzip -9n, as Debian asks.
find_program(GZIP gzip REQUIRED)
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

file(COPY_FILE "${CPACK_TALVERN_CHANGELOG}" "${root}/${CPACK_TALVERN_DOCDIR}/changelog")
file(GLOB_RECURSE pages "${root}/${CPACK_TALVERN_MANDIR}/*.[1-9]")
foreach(file "${root}/${CPACK_TALVERN_DOCDIR}/changelog" ${pages})
  execute_process(COMMAND "${GZIP}" -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
