# Every compiled target of the project is made by ostrelin_target, so each one
# builds with the project's warnings, as errors.
function(ostrelin_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wshadow -Wimplicit-fallthrough -Werror)
endfunction()

# ostrelin_target(name EXECUTABLE|STATIC|SHARED|OBJECT [sources...])
function(ostrelin_target name kind)
    if(kind STREQUAL "EXECUTABLE")
        add_executable(${name} ${ARGN})
    else()
        add_library(${name} ${kind} ${ARGN})
    endif()
    ostrelin_warnings(${name})
endfunction()

# Adds the C++ sources of the calling folder to the core library, but for the
# file names given (sources that are built on their own).
function(ostrelin_core_sources)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    foreach(name ${ARGN})
        list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${name})
    endforeach()
    target_sources(ostrelin_core PRIVATE ${sources})
endfunction()
