# CPack: a ZIP of the Windows tree; a tarball and a Debian package of the
# POSIX one. The version is the project's (project() in CMakeLists.txt).
# The same commit gives the same packages: times from SOURCE_DATE_EPOCH (the
# last commit's unless given), members sorted, owner root.
set(CPACK_PACKAGE_VENDOR "the Ostrelin developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "export the web-filtering log to a CSV report")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
configure_file(${CMAKE_SOURCE_DIR}/cmake/CPackProject.cmake.in
               ${CMAKE_BINARY_DIR}/CPackProject.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProject.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/ReproducibleArchives.cmake)

if(WIN32)
    set(CPACK_PACKAGE_NAME "Ostrelin")
    set(CPACK_SYSTEM_NAME "win64")
    set(CPACK_GENERATOR "ZIP")
    if(NOT OSTRELIN_SHIP_STANDIN)
        # For machines with the product: the program alone, bound to the
        # product's assembly (the build's VUMOUTIL_ASSEMBLY_* identity).
        set(CPACK_PACKAGE_FILE_NAME "Ostrelin-${PROJECT_VERSION}-win64-product")
    endif()
else()
    set(CPACK_PACKAGE_NAME "ostrelin")
    set(CPACK_GENERATOR "TGZ;DEB")
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION "admin")
    set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Ostrelin developers <ostrelin@example.org>")
    set(CPACK_DEBIAN_COMPRESSION_TYPE "xz")
    # CPack puts the summary above these lines.
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
        "ostrelin writes, for every user profile of the machine, the URLs visited
over the last days, whether each visit was allowed or denied and the
site's content categories to a UTF-16LE CSV report. kelodb creates and
fills the datastore of the object library's stand-in shipped with it.
A systemd timer, disabled until enabled, runs the export daily.")
    # Depends from the libraries the binaries link (libsqlite3-0, libstdc++6,
    # libc6...); the stand-in in its private folder needs no package.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
