# Writes OUT, a text file of the Windows zip, with CR LF line ends: IN as it
# is, or, with GROFF given, the manual page IN rendered as plain text.
if(DEFINED GROFF)
  # No hyphenation and no overstriking; the page's hyphens stay ASCII, so
  # that what a reader copies from it still works as typed.
  execute_process(COMMAND ${GROFF} -man -Tutf8 -rHY=0 -P-cbou ${IN}
    OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "groff on ${IN}: ${status} ${errors}")
  endif()
  string(REPLACE "‐" "-" text "${text}")
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
