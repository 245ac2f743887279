# Run by cpack once it has made the Debian packages. CPack counts a symbolic
# link as the file it points to and a folder as a whole block, so the
# library's package would declare its library twice over. Each package's
# Installed-Size becomes what dpkg-gencontrol writes: the sizes of its files
# and links in KiB, each rounded up, and 1 KiB for every folder.
find_program(_dpkg_deb dpkg-deb)
if(NOT _dpkg_deb)
    message(FATAL_ERROR "dpkg-deb (package dpkg) is needed to set the packages' installed sizes")
endif()

foreach(_deb IN LISTS CPACK_PACKAGE_FILES)
    if(NOT _deb MATCHES "\\.deb$")
        continue()
    endif()
    set(_tree "${_deb}.tree")
    file(REMOVE_RECURSE "${_tree}")
    execute_process(COMMAND ${_dpkg_deb} --raw-extract "${_deb}" "${_tree}"
                    RESULT_VARIABLE _result ERROR_VARIABLE _error)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "dpkg-deb could not unpack ${_deb}: ${_error}")
    endif()

    file(GLOB_RECURSE _entries LIST_DIRECTORIES true "${_tree}/*")
    set(_kib 0)
    foreach(_entry IN LISTS _entries)
        file(RELATIVE_PATH _relative "${_tree}" "${_entry}")
        if(_relative STREQUAL "DEBIAN" OR _relative MATCHES "^DEBIAN/")
            continue()
        endif()
        if(IS_SYMLINK "${_entry}" OR IS_DIRECTORY "${_entry}")
            math(EXPR _kib "${_kib} + 1")
        else()
            file(SIZE "${_entry}" _bytes)
            math(EXPR _kib "${_kib} + (${_bytes} + 1023) / 1024")
        endif()
    endforeach()

    set(_control "${_tree}/DEBIAN/control")
    file(READ "${_control}" _fields)
    string(REGEX REPLACE "(^|\n)Installed-Size: [0-9]+\n" "\\1Installed-Size: ${_kib}\n" _fields "${_fields}")
    file(WRITE "${_control}" "${_fields}")
    execute_process(COMMAND ${_dpkg_deb} --root-owner-group -Zgzip --build "${_tree}" "${_deb}"
                    RESULT_VARIABLE _result OUTPUT_QUIET ERROR_VARIABLE _error)
    file(REMOVE_RECURSE "${_tree}")
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "dpkg-deb could not pack ${_deb}: ${_error}")
    endif()
endforeach()
