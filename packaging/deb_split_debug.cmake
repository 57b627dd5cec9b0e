# SPDX-License-Identifier: GPL-2.0-or-later
# Runs in cpack after the staging install, before the .deb is packed, doing
# what Debian's own builds do to a package's programs: each one's debug
# information goes, compressed, into the tree of the -dbgsym package under
# its build ID, where the debugger looks; the program is stripped of its
# symbols, debug sections and the compiler's notes (.comment, .note), and
# keeps a link to its debug file. Then the Debian files only the package
# has: the changelog and lintian's overrides.
include("${CPACK_TAVO_SOURCE_DIR}/packaging/deb_steps.cmake")
set(root "${CPACK_TEMPORARY_DIRECTORY}")
file(REMOVE_RECURSE "${dbgsym}")

file(GLOB programs LIST_DIRECTORIES false "${root}/usr/bin/*")
list(SORT programs)
foreach(program IN LISTS programs)
  if(IS_SYMLINK "${program}")
    continue()
  endif()
  run(COMMAND ${CPACK_TAVO_READELF} -n "${program}" OUTPUT_VARIABLE notes)
  if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${program} has no build ID: its debug file could not be found by it")
  endif()
  set(id_dir "${dbgsym}/usr/lib/debug/.build-id/${CMAKE_MATCH_1}")
  set(debug_file "${id_dir}/${CMAKE_MATCH_2}.debug")
  make_dirs("${dbgsym}" "${dbgsym}/usr" "${dbgsym}/usr/lib" "${dbgsym}/usr/lib/debug"
    "${dbgsym}/usr/lib/debug/.build-id" "${id_dir}")
  run(COMMAND ${CPACK_TAVO_OBJCOPY} --only-keep-debug --compress-debug-sections "${program}" "${debug_file}")
  file(CHMOD "${debug_file}" PERMISSIONS ${file_mode})
  run(COMMAND ${CPACK_TAVO_STRIP} --remove-section=.comment --remove-section=.note "${program}")
  run(COMMAND ${CPACK_TAVO_OBJCOPY} "--add-gnu-debuglink=${debug_file}" "${program}")
endforeach()

# The changelog, compressed as Debian's are: without a name or a time.
set(changelog "${CPACK_TOPLEVEL_DIRECTORY}/changelog.Debian.gz")
run(COMMAND gzip -9 -n -c "${CPACK_TAVO_SOURCE_DIR}/packaging/changelog" OUTPUT_FILE "${changelog}")
make_dirs("${root}/usr/share/lintian" "${root}/usr/share/lintian/overrides")
file(COPY_FILE "${CPACK_TAVO_SOURCE_DIR}/packaging/lintian-overrides" "${root}/usr/share/lintian/overrides/tavo")
file(COPY_FILE "${changelog}" "${root}/usr/share/doc/tavo/changelog.Debian.gz")
file(CHMOD "${root}/usr/share/lintian/overrides/tavo" "${root}/usr/share/doc/tavo/changelog.Debian.gz"
  PERMISSIONS ${file_mode})
