# SPDX-License-Identifier: GPL-2.0-or-later
# Writes the link-date stamp: " Mon dd yyyy hh:mm:ss", the day padded with a
# blank. The moment is read once, so that its fields cannot straddle a
# second or a day; with SOURCE_DATE_EPOCH set (a reproducible build) it is
# that moment, in UTC.
set(utc)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(utc UTC)
endif()
string(TIMESTAMP now "%m %d %Y %H:%M:%S" ${utc})
string(REGEX MATCH "^([0-9]+) ([0-9]+) (.*)$" fields "${now}")
set(month ${CMAKE_MATCH_1})
set(day ${CMAKE_MATCH_2})
set(rest ${CMAKE_MATCH_3})
set(names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
math(EXPR index "${month} - 1")
list(GET names ${index} mon)
string(REGEX REPLACE "^0" " " day "${day}")
set(text "// Generated at build time.\nextern const char LinkDate[];\nconst char LinkDate[] = \" ${mon} ${day} ${rest}\";\n")
file(WRITE "${OUT}" "${text}")
