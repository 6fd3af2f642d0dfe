# The identity of the object library's side-by-side assembly, as Windows reads
# it from a manifest: name, version, public key token, processor architecture
# and language. A value Windows would refuse, or one that would break the
# manifest's XML, stops the configure step here rather than the program's
# start on an administrator's machine.
#
# Also a script, for checking values without a build:
#   cmake -DVUMOUTIL_ASSEMBLY_NAME=... [-DVUMOUTIL_ASSEMBLY_VERSION=...] ... -P AssemblyIdentity.cmake

# The architecture Windows names for the code this build makes.
function(ostrelin_windows_architecture out processor)
    string(TOLOWER "${processor}" processor)
    if(processor MATCHES "^(x86_64|amd64|x64)$")
        set(${out} "amd64" PARENT_SCOPE)
    elseif(processor MATCHES "^(aarch64|arm64)$")
        set(${out} "arm64" PARENT_SCOPE)
    elseif(processor MATCHES "^i[3-6]86$|^x86$")
        set(${out} "x86" PARENT_SCOPE)
    else()
        set(${out} "" PARENT_SCOPE)
    endif()
endfunction()

# Sets `out` to the list of what is wrong with the identity (empty when it is
# sound). `architecture` is what the build's code needs.
function(ostrelin_assembly_identity_errors out name version token processor language
         architecture)
    set(errors "")
    macro(fault)
        string(CONCAT fault_text ${ARGN})
        list(APPEND errors "${fault_text}")
    endmacro()

    # A name is a folder's and a file's name on Windows and an XML attribute:
    # dot-separated parts of letters, digits, '-' and '_'.
    string(LENGTH "${name}" length)
    if(NOT name MATCHES "^[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)*$" OR length GREATER 200)
        fault("VUMOUTIL_ASSEMBLY_NAME is \"${name}\": an assembly name is 1 to 200 characters, "
              "dot-separated parts of letters, digits, '-' and '_' (such as Kelo.VumoUtil)")
    endif()

    set(version_ok FALSE)
    if(version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
        set(version_ok TRUE)
        foreach(part 1 2 3 4)
            string(LENGTH "${CMAKE_MATCH_${part}}" digits)
            if(digits GREATER 5 OR CMAKE_MATCH_${part} GREATER 65535)
                set(version_ok FALSE)
            endif()
        endforeach()
    endif()
    if(NOT version_ok)
        fault("VUMOUTIL_ASSEMBLY_VERSION is \"${version}\": an assembly version is four "
              "numbers from 0 to 65535 separated by dots (major.minor.build.revision, such as "
              "1.0.0.0)")
    endif()

    # Empty: a private assembly, whose identity has no token.
    string(LENGTH "${token}" digits)
    if(NOT token STREQUAL "" AND (NOT token MATCHES "^[0-9A-Fa-f]+$" OR NOT digits EQUAL 16))
        fault("VUMOUTIL_ASSEMBLY_PUBLIC_KEY_TOKEN is \"${token}\": a public key token is 16 "
              "hexadecimal digits (the publisher's, as its own manifests spell it), or empty "
              "for a private assembly")
    endif()

    if(NOT processor STREQUAL architecture)
        fault("VUMOUTIL_ASSEMBLY_ARCHITECTURE is \"${processor}\": Windows binds only an "
              "assembly of the program's own architecture, and this build makes "
              "\"${architecture}\" code")
    endif()

    # Empty: a language-neutral assembly, whose identity names no language.
    set(language_ok TRUE)
    if(NOT language STREQUAL "" AND NOT language STREQUAL "*")
        if(NOT language MATCHES "^[A-Za-z]+(-[A-Za-z0-9]+)*$")
            set(language_ok FALSE)
        else()
            string(REPLACE "-" ";" subtags "${language}")
            list(GET subtags 0 primary)
            string(LENGTH "${primary}" primary_length)
            if(primary_length LESS 2)
                set(language_ok FALSE)
            endif()
            foreach(subtag ${subtags})
                string(LENGTH "${subtag}" subtag_length)
                if(subtag_length GREATER 8)
                    set(language_ok FALSE)
                endif()
            endforeach()
        endif()
    endif()
    if(NOT language_ok)
        fault("VUMOUTIL_ASSEMBLY_LANGUAGE is \"${language}\": a language is a language tag "
              "such as en-US, \"*\", or empty for a language-neutral assembly")
    endif()
    set(${out} "${errors}" PARENT_SCOPE)
endfunction()

# The attributes of an assemblyIdentity element for the identity; the token
# and the language only when set.
function(ostrelin_assembly_identity_attributes out name version token processor language)
    set(text "type=\"win32\" name=\"${name}\" version=\"${version}\"")
    string(APPEND text " processorArchitecture=\"${processor}\"")
    if(NOT token STREQUAL "")
        string(APPEND text " publicKeyToken=\"${token}\"")
    endif()
    if(NOT language STREQUAL "")
        string(APPEND text " language=\"${language}\"")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Stops with every fault of the identity at once, each on its own line.
function(ostrelin_check_assembly_identity name version token processor language architecture)
    ostrelin_assembly_identity_errors(errors "${name}" "${version}" "${token}" "${processor}"
                                      "${language}" "${architecture}")
    if(errors)
        list(JOIN errors "\n  " text)
        message(FATAL_ERROR "The object library's assembly identity is not one Windows takes:\n"
                            "  ${text}")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    foreach(variable NAME VERSION PUBLIC_KEY_TOKEN ARCHITECTURE LANGUAGE)
        if(NOT DEFINED VUMOUTIL_ASSEMBLY_${variable})
            set(VUMOUTIL_ASSEMBLY_${variable} "")
        endif()
    endforeach()
    if(NOT DEFINED VUMOUTIL_TARGET_ARCHITECTURE)
        set(VUMOUTIL_TARGET_ARCHITECTURE "amd64")
    endif()
    ostrelin_check_assembly_identity(
        "${VUMOUTIL_ASSEMBLY_NAME}" "${VUMOUTIL_ASSEMBLY_VERSION}"
        "${VUMOUTIL_ASSEMBLY_PUBLIC_KEY_TOKEN}" "${VUMOUTIL_ASSEMBLY_ARCHITECTURE}"
        "${VUMOUTIL_ASSEMBLY_LANGUAGE}" "${VUMOUTIL_TARGET_ARCHITECTURE}")
    ostrelin_assembly_identity_attributes(attributes
        "${VUMOUTIL_ASSEMBLY_NAME}" "${VUMOUTIL_ASSEMBLY_VERSION}"
        "${VUMOUTIL_ASSEMBLY_PUBLIC_KEY_TOKEN}" "${VUMOUTIL_ASSEMBLY_ARCHITECTURE}"
        "${VUMOUTIL_ASSEMBLY_LANGUAGE}")
    message(STATUS "<assemblyIdentity ${attributes}/>")
endif()
