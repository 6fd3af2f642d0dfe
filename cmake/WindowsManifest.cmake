# The object library as a side-by-side assembly. Its identity is a build
# setting: by default the stand-in's private assembly (VumoUtil.dll in a folder
# of the assembly's name beside the programs, with the assembly's own
# manifest); for machines where the product is installed, the product's own
# identity, private or shared, as its manifests give it. Programs that load
# the library embed a manifest declaring exactly that identity, and the
# stand-in's manifest carries the same.
include(AssemblyIdentity)

if(WIN32)
    set(VUMOUTIL_ASSEMBLY_NAME "Kelo.VumoUtil" CACHE STRING
        "Name of the object library's side-by-side assembly")
    set(VUMOUTIL_ASSEMBLY_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0"
        CACHE STRING "Version of the object library's assembly (four numbers, 0 to 65535)")
    set(VUMOUTIL_ASSEMBLY_PUBLIC_KEY_TOKEN "" CACHE STRING
        "Public key token of the object library's assembly (16 hex digits; empty: private)")
    ostrelin_windows_architecture(VUMOUTIL_TARGET_ARCHITECTURE "${CMAKE_SYSTEM_PROCESSOR}")
    set(VUMOUTIL_ASSEMBLY_ARCHITECTURE "${VUMOUTIL_TARGET_ARCHITECTURE}" CACHE STRING
        "Processor architecture of the object library's assembly")
    set(VUMOUTIL_ASSEMBLY_LANGUAGE "" CACHE STRING
        "Language of the object library's assembly (empty: language-neutral)")
    ostrelin_check_assembly_identity(
        "${VUMOUTIL_ASSEMBLY_NAME}" "${VUMOUTIL_ASSEMBLY_VERSION}"
        "${VUMOUTIL_ASSEMBLY_PUBLIC_KEY_TOKEN}" "${VUMOUTIL_ASSEMBLY_ARCHITECTURE}"
        "${VUMOUTIL_ASSEMBLY_LANGUAGE}" "${VUMOUTIL_TARGET_ARCHITECTURE}")
    ostrelin_assembly_identity_attributes(VUMOUTIL_ASSEMBLY_IDENTITY
        "${VUMOUTIL_ASSEMBLY_NAME}" "${VUMOUTIL_ASSEMBLY_VERSION}"
        "${VUMOUTIL_ASSEMBLY_PUBLIC_KEY_TOKEN}" "${VUMOUTIL_ASSEMBLY_ARCHITECTURE}"
        "${VUMOUTIL_ASSEMBLY_LANGUAGE}")
    set(VUMOUTIL_ASSEMBLY_DIR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${VUMOUTIL_ASSEMBLY_NAME})
    message(STATUS "Object library assembly: ${VUMOUTIL_ASSEMBLY_IDENTITY}")

    # The program's own identity: its name, Ostrelin's version in four parts.
    list(JOIN OSTRELIN_VERSION_PARTS "." OSTRELIN_MANIFEST_VERSION)
endif()

# Embeds the program manifest (execution level asInvoker, the dependency on
# the object library's assembly) as resource type 24, id 1.
function(ostrelin_embed_manifest target)
    if(NOT WIN32)
        return()
    endif()
    get_target_property(MANIFEST_PROGRAM_NAME ${target} OUTPUT_NAME)
    if(NOT MANIFEST_PROGRAM_NAME)
        set(MANIFEST_PROGRAM_NAME ${target})
    endif()
    set(OSTRELIN_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/Program.manifest.in ${OSTRELIN_MANIFEST} @ONLY)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/Manifest.rc.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest.rc)
    set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest.rc APPEND PROPERTY
                 OBJECT_DEPENDS ${OSTRELIN_MANIFEST})
endfunction()
