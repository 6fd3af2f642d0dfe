# What `cmake --install` puts under the prefix; CPack packs the same tree.
#   POSIX:   bin/ostrelin, bin/kelodb, <private libdir>/libVumoUtil.so,
#            share/man/man1/{ostrelin,kelodb}.1.gz,
#            share/doc/ostrelin/{README.md,ARCHITECTURE.md,docs/*.md,copyright,
#            changelog.gz};
#            component Scheduler (the Debian package only): the systemd units
#            and the tmpfiles.d rule of the scheduled export.
#   Windows: Ostrelin.exe, README.md, ARCHITECTURE.md, docs/*.md,
#            COPYRIGHT.txt, Ostrelin-Export.xml (Task Scheduler), all in one
#            folder; with OSTRELIN_SHIP_STANDIN (the default) also kelodb.exe
#            and the stand-in as a private assembly beside them,
#            <assembly name>/{VumoUtil.dll, manifest}. Without it, the tree
#            for a machine where the product's own library is installed.
include(GNUInstallDirs)
set(OSTRELIN_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
# The README links the pages of docs/ and ARCHITECTURE.md: they ship with it,
# in the same places relative to it, so no link of a shipped page is broken.
set(OSTRELIN_DOCUMENTS ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/ARCHITECTURE.md)
file(GLOB OSTRELIN_DOC_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)

if(WIN32)
    install(TARGETS ostrelin RUNTIME DESTINATION .)
    if(OSTRELIN_SHIP_STANDIN)
        install(TARGETS kelodb RUNTIME DESTINATION .)
        # The DLL; its import library only on request (--component Development).
        install(TARGETS VumoUtil RUNTIME DESTINATION ${VUMOUTIL_ASSEMBLY_NAME}
                ARCHIVE DESTINATION lib COMPONENT Development EXCLUDE_FROM_ALL)
        install(FILES ${VUMOUTIL_ASSEMBLY_DIR}/${VUMOUTIL_ASSEMBLY_NAME}.manifest
                DESTINATION ${VUMOUTIL_ASSEMBLY_NAME})
    endif()
    install(FILES ${OSTRELIN_DOCUMENTS} DESTINATION .)
    install(FILES ${OSTRELIN_DOC_PAGES} DESTINATION docs)
    install(FILES ${OSTRELIN_PACKAGING_DIR}/copyright DESTINATION . RENAME COPYRIGHT.txt)
    # schtasks reads the definition as Task Scheduler writes it: UTF-16 with a
    # byte order mark, CR LF.
    set(task ${OSTRELIN_PACKAGING_DIR}/windows/Ostrelin-Export.xml)
    configure_file(${task} ${CMAKE_BINARY_DIR}/packaging/Ostrelin-Export.utf8.xml @ONLY
                   NEWLINE_STYLE CRLF)
    find_program(OSTRELIN_ICONV iconv REQUIRED NO_CMAKE_FIND_ROOT_PATH)
    execute_process(COMMAND ${OSTRELIN_ICONV} -f UTF-8 -t UTF-16
                    INPUT_FILE ${CMAKE_BINARY_DIR}/packaging/Ostrelin-Export.utf8.xml
                    OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/Ostrelin-Export.xml
                    COMMAND_ERROR_IS_FATAL ANY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${task})
    install(FILES ${CMAKE_BINARY_DIR}/packaging/Ostrelin-Export.xml DESTINATION .)
    return()
endif()

# The stand-in is the program's private library, not one for others to link:
# a folder of its own, which the installed program finds relative to itself.
# On a multiarch system (Debian) that folder is lib/<triplet>/ostrelin, where
# private libraries go and no ldconfig reads.
if(CMAKE_LIBRARY_ARCHITECTURE)
    set(OSTRELIN_INSTALL_PRIVATE_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/ostrelin)
else()
    set(OSTRELIN_INSTALL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/ostrelin)
endif()
file(RELATIVE_PATH OSTRELIN_BIN_TO_LIB /${CMAKE_INSTALL_BINDIR} /${OSTRELIN_INSTALL_PRIVATE_LIBDIR})
set_target_properties(ostrelin PROPERTIES INSTALL_RPATH "$ORIGIN/${OSTRELIN_BIN_TO_LIB}")

set(OSTRELIN_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/ostrelin)
install(TARGETS ostrelin kelodb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS VumoUtil LIBRARY DESTINATION ${OSTRELIN_INSTALL_PRIVATE_LIBDIR})
install(FILES ${OSTRELIN_MANUAL_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${OSTRELIN_DOCUMENTS} ${OSTRELIN_PACKAGING_DIR}/copyright
        DESTINATION ${OSTRELIN_INSTALL_DOCDIR})
install(FILES ${OSTRELIN_DOC_PAGES} DESTINATION ${OSTRELIN_INSTALL_DOCDIR}/docs)

# The changelog compressed as Debian wants it (-n: no name or time inside).
find_program(OSTRELIN_GZIP gzip REQUIRED NO_CMAKE_FIND_ROOT_PATH)
execute_process(COMMAND ${OSTRELIN_GZIP} -9nc ${OSTRELIN_PACKAGING_DIR}/changelog
                OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${OSTRELIN_PACKAGING_DIR}/changelog)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${OSTRELIN_INSTALL_DOCDIR})

# The scheduled export, disabled until an administrator enables the timer.
# The units name /usr/bin/ostrelin, so only the Debian package carries them.
install(FILES ${OSTRELIN_PACKAGING_DIR}/systemd/ostrelin-export.service
              ${OSTRELIN_PACKAGING_DIR}/systemd/ostrelin-export.timer
        DESTINATION lib/systemd/system COMPONENT Scheduler EXCLUDE_FROM_ALL)
install(FILES ${OSTRELIN_PACKAGING_DIR}/systemd/ostrelin.tmpfiles
        DESTINATION lib/tmpfiles.d RENAME ostrelin.conf COMPONENT Scheduler EXCLUDE_FROM_ALL)
