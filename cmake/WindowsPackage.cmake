# The zip a Windows user downloads: one folder holding the programs, a
# README.txt written for that user, the licence, each program's manual page as
# it holds on Windows, rendered as plain text, and examples\. Every text file
# is plain ASCII with CR LF line ends, so that Notepad and `type` show it alike
# at any code page.
find_program(GROFF_PROGRAM groff REQUIRED)

set(QVS_TEXT_DIR ${PROJECT_BINARY_DIR}/windows-text)
set(QVS_TEXT_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TextForWindows.cmake)
set(QVS_TEXT_FILES)

function(windows_text source name)
  set(output ${QVS_TEXT_DIR}/${name})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} ${ARGN} -DIN=${source} -DOUT=${output} -P ${QVS_TEXT_SCRIPT}
    DEPENDS ${source} ${QVS_TEXT_SCRIPT}
    VERBATIM)
  set(QVS_TEXT_FILES ${QVS_TEXT_FILES} ${output} PARENT_SCOPE)
endfunction()

# README.txt lists each program with the line of its page's NAME section.
set(QVS_PROGRAM_SUMMARIES "")
foreach(tool IN LISTS QVS_PROGRAMS)
  configure_page(${tool} windows ${PROJECT_BINARY_DIR}/docs/${tool}.1)
  windows_text(${PROJECT_BINARY_DIR}/docs/${tool}.1 ${tool}.txt -DGROFF=${GROFF_PROGRAM})
  file(READ ${PROJECT_BINARY_DIR}/docs/${tool}.1 page)
  string(REGEX MATCH "\n\\.SH NAME\n[^\n]* \\\\- ([^\n]*)" _ "${page}")
  string(APPEND QVS_PROGRAM_SUMMARIES "  ${tool}.exe: ${CMAKE_MATCH_1}\n")
endforeach()
string(REGEX REPLACE "\n$" "" QVS_PROGRAM_SUMMARIES "${QVS_PROGRAM_SUMMARIES}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in
  ${PROJECT_BINARY_DIR}/windows/README.txt @ONLY)
windows_text(${PROJECT_BINARY_DIR}/windows/README.txt README.txt)
windows_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
add_custom_target(windows_text ALL DEPENDS ${QVS_TEXT_FILES})
install(FILES ${QVS_TEXT_FILES} DESTINATION .)

set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
