# The hardening Debian gives its packages on amd64, for every program and
# library of the build: stack protector, stack clash protection, control-flow
# protection (CET), full RELRO, position-independent executables and, in
# optimised builds without sanitizers, _FORTIFY_SOURCE at level 3, which also
# checks the sizes known only at run time (level 2 finds nothing to check in
# ostrelin, whose fixed-size calls the compiler proves safe). On Windows the PE flags
# that ask for ASLR (64-bit, high entropy) and a non-executable stack and heap.
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)

if(WIN32)
    add_link_options(-Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    add_compile_options(-fstack-protector-strong -fstack-clash-protection)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
        add_compile_options(-fcf-protection)
    endif()
    add_link_options(-Wl,-z,relro -Wl,-z,now)
    if(NOT OSTRELIN_SANITIZE)
        # The checks need optimisation; the sanitizers do the same work better.
        # -U first: some compilers define a level of their own.
        add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                            $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=3>)
    endif()
endif()
