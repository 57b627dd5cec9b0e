# SPDX-License-Identifier: GPL-2.0-or-later
# Installs one manual page, run by `cmake --install` (and by cpack's
# staging install) with the prefix of that install: the page points its
# reader at the documentation directory of that prefix, not of the one the
# build was configured for, and goes compressed as man expects it on
# Debian, without a name or a time, so that two installs give the same
# bytes.
#
#   TAVO_MAN_SOURCE  the page (docs/man/NAME.1)
#   TAVO_MAN_WORK    a directory of the build for the page as installed
#   TAVO_MAN1_DIR    the manual section's directory, relative to the prefix or absolute
#   TAVO_DOC_DIR     the documentation directory, relative to the prefix or absolute
foreach(dir TAVO_MAN1_DIR TAVO_DOC_DIR)
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()
get_filename_component(page "${TAVO_MAN_SOURCE}" NAME)
file(READ "${TAVO_MAN_SOURCE}" text)
# A hyphen in the path is written as roff's minus sign, as the page writes
# every hyphen of a path.
string(REPLACE "-" "\\-" doc_dir "${TAVO_DOC_DIR}")
string(REPLACE "/usr/share/doc/tavo/" "${doc_dir}/" text "${text}")
file(MAKE_DIRECTORY "${TAVO_MAN_WORK}")
file(WRITE "${TAVO_MAN_WORK}/${page}" "${text}")
execute_process(COMMAND gzip -9 -n -f "${TAVO_MAN_WORK}/${page}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip ${TAVO_MAN_WORK}/${page} failed")
endif()
file(INSTALL DESTINATION "${TAVO_MAN1_DIR}" TYPE FILE FILES "${TAVO_MAN_WORK}/${page}.gz")
