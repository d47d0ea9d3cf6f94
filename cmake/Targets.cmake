# How a folder becomes a target.

file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/Precompiled.cpp CONTENT "")
add_library(Precompiled OBJECT ${PROJECT_BINARY_DIR}/Precompiled.cpp)
set(VEZZO_PRECOMPILED_HEADERS
    <windows.h> <ole2.h> <ocidl.h> <wrl/client.h>
    <algorithm> <array> <atomic> <deque> <functional> <map> <memory> <optional> <set> <span> <string> <variant> <vector>)
target_precompile_headers(Precompiled PRIVATE ${VEZZO_PRECOMPILED_HEADERS})

# vezzo_target(<name> <STATIC|OBJECT|SHARED|MODULE|EXECUTABLE> [SOURCES <file>...] [LINKS <target>...])
#
# Builds the named sources, or else every source of the current folder. LINKS is the folder's place in the
# layering: it includes only what it links.
function(vezzo_target name kind)
    cmake_parse_arguments(PARSE_ARGV 2 arg "OWN_PRECOMPILED_HEADER" "" "SOURCES;LINKS")
    if(NOT arg_SOURCES)
        file(GLOB arg_SOURCES CONFIGURE_DEPENDS *.cpp *.def *.rc)
    endif()
    if(NOT arg_SOURCES)
        set(arg_SOURCES ${PROJECT_BINARY_DIR}/Precompiled.cpp)
    endif()

    if(kind STREQUAL EXECUTABLE)
        add_executable(${name} ${arg_SOURCES})
        target_link_options(${name} PRIVATE -municode)
    else()
        add_library(${name} ${kind} ${arg_SOURCES})
    endif()
    if(kind STREQUAL MODULE)
        # A COM server exports its entry points under their plain names.
        target_link_options(${name} PRIVATE LINKER:--enable-stdcall-fixup,--kill-at)
    endif()

    target_link_libraries(${name} PUBLIC ${arg_LINKS})
    target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-missing-field-initializers -Werror>)
    if(NOT arg_OWN_PRECOMPILED_HEADER)
        target_precompile_headers(${name} REUSE_FROM Precompiled)
    endif()
endfunction()

# vezzo_stage(<name> <folder below bin> <source folder>...)
#
# Keeps a folder beside the binaries filled with the files of the source folders, less the drawings in their art/.
function(vezzo_stage name destination)
    set(destination ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${destination})
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}.stamp)
    list(TRANSFORM ARGN APPEND /* OUTPUT_VARIABLE patterns)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${patterns})
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${destination}
        COMMAND ${CMAKE_COMMAND} -E copy_directory ${ARGN} ${destination}
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${destination}/art
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${files}
        COMMENT "Staging ${name}")
    add_custom_target(${name} ALL DEPENDS ${stamp})
endfunction()
