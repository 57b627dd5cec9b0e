# SPDX-License-Identifier: GPL-2.0-or-later
# Writes the link-date stamp: " Mon dd yyyy hh:mm:ss", the day padded with a blank.
string(TIMESTAMP month "%m")
string(TIMESTAMP day "%d")
string(TIMESTAMP rest "%Y %H:%M:%S")
set(names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
math(EXPR index "${month} - 1")
list(GET names ${index} mon)
string(REGEX REPLACE "^0" " " day "${day}")
set(text "// Generated at build time.\nextern const char LinkDate[];\nconst char LinkDate[] = \" ${mon} ${day} ${rest}\";\n")
file(WRITE "${OUT}" "${text}")
