# SPDX-License-Identifier: GPL-2.0-or-later
# Read by cpack before it packs: the moment every package's files carry
# (SOURCE_DATE_EPOCH) is the date of the changelog's latest entry, as
# Debian's own builds take it, so that two packs of one source give the
# same bytes. A SOURCE_DATE_EPOCH the caller sets wins.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  file(STRINGS "${CPACK_TAVO_SOURCE_DIR}/packaging/changelog" trailer REGEX "^ -- " LIMIT_COUNT 1)
  string(REGEX REPLACE "^ -- .*>  " "" date "${trailer}")
  execute_process(COMMAND date -u -d "${date}" +%s
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed OR NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "packaging/changelog: no date in its latest entry's trailer: ${trailer}")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
