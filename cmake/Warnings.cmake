# Warnings for every target of the project; the presets turn them into errors
# through CMAKE_COMPILE_WARNING_AS_ERROR.
function(project_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
    -Wcast-qual -Wold-style-cast -Wnon-virtual-dtor -Wundef)
endfunction()
