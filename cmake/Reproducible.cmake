# The same sources give the same binaries wherever they are built: no source or
# build folder in file names the compiler records (__FILE__, debug info), and
# no link time in PE headers.
# The build folder's map comes last, so it wins where it lies in the source.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
                    -ffile-prefix-map=${CMAKE_BINARY_DIR}/=build/)
if(WIN32)
    add_link_options(-Wl,--no-insert-timestamp)
endif()
