# The zip a Windows user downloads: one folder holding the two programs, the
# README, the licence and both manual pages as plain text, every text file
# with CR LF line ends.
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

windows_text(${PROJECT_SOURCE_DIR}/README.md README.txt)
windows_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
# The pages carry the version of project() so that it is written in one place.
foreach(page IN ITEMS tambrix extractor packer)
  configure_file(${PROJECT_SOURCE_DIR}/docs/${page}.1.in ${PROJECT_BINARY_DIR}/docs/${page}.1
    @ONLY)
  windows_text(${PROJECT_BINARY_DIR}/docs/${page}.1 ${page}.txt -DGROFF=${GROFF_PROGRAM})
endforeach()
add_custom_target(windows_text ALL DEPENDS ${QVS_TEXT_FILES})
install(FILES ${QVS_TEXT_FILES} DESTINATION .)

set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
