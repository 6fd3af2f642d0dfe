# Run by cpack after it has made the packages (CPACK_POST_BUILD_SCRIPTS):
# sorted members, fixed times (SOURCE_DATE_EPOCH, see CPackProject.cmake.in).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
    # No commit to take it from: a fixed time all the same.
    set(epoch 315532800)
endif()
find_program(python python3 REQUIRED)
execute_process(COMMAND ${python} ${CMAKE_CURRENT_LIST_DIR}/reproducible-archives.py ${epoch}
                        ${CPACK_PACKAGE_FILES}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "reproducible-archives.py failed on ${CPACK_PACKAGE_FILES}")
endif()
