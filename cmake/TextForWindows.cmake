# Writes OUT, a text file of the Windows zip, with CR LF line ends: IN as it
# is, or, with GROFF given, the manual page IN rendered as plain ASCII text.
if(DEFINED GROFF)
  # No hyphenation and no overstriking; groff's ASCII device keeps hyphens
  # and quotes as typed, so what a reader copies from the page still works.
  execute_process(COMMAND ${GROFF} -man -Tascii -rHY=0 -P-cbou ${IN}
    OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "groff on ${IN}: ${status} ${errors}")
  endif()
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
