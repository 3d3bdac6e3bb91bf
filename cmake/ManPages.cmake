# configure_page(NAME HOST OUTPUT): writes OUTPUT, the manual page
# docs/NAME.1.in as it holds on HOST (posix or windows). One source serves
# both: a block from a line `.\" only posix` or `.\" only windows` to the line
# `.\" end only` is kept for that host and left out for the other (the marker
# lines are roff comments, so the source still reads as one page). Then the
# @VARIABLES@ are filled in, such as the version of project().
function(configure_page name host output)
  set(source ${PROJECT_SOURCE_DIR}/docs/${name}.1.in)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  set(result "")
  while(TRUE)
    string(FIND "${text}" ".\\\" only " start)
    if(start EQUAL -1)
      break()
    endif()
    string(SUBSTRING "${text}" 0 ${start} before)
    string(APPEND result "${before}")
    string(SUBSTRING "${text}" ${start} -1 text)
    string(REGEX MATCH "^\\.\\\\\" only (posix|windows)\n" marker "${text}")
    string(FIND "${text}" "\n.\\\" end only\n" end)
    if(NOT marker OR end EQUAL -1)
      message(FATAL_ERROR "${source}: a block opened by `.\\\" only posix` or "
        "`.\\\" only windows` must end with a line `.\\\" end only`")
    endif()
    string(LENGTH "${marker}" marker_length)
    if(CMAKE_MATCH_1 STREQUAL host)
      math(EXPR body_length "${end} + 1 - ${marker_length}")
      string(SUBSTRING "${text}" ${marker_length} ${body_length} body)
      string(APPEND result "${body}")
    endif()
    # Past the end marker's line, 13 characters after its line feed.
    math(EXPR end "${end} + 14")
    string(SUBSTRING "${text}" ${end} -1 text)
  endwhile()
  string(APPEND result "${text}")
  file(CONFIGURE OUTPUT ${output} CONTENT "${result}" @ONLY)
endfunction()
