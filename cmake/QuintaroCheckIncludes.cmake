# cmake -DQUINTARO_SOURCE_DIR=<source root> -P QuintaroCheckIncludes.cmake
# Fails when a file of a layer includes a header of a layer it may not
# reach (see QuintaroLayers.cmake). A header is known by its file name, which
# is unique in the tree, as the include paths of the folders' libraries make
# it.
cmake_minimum_required(VERSION 3.24)
if(NOT QUINTARO_SOURCE_DIR)
    message(FATAL_ERROR "QUINTARO_SOURCE_DIR is not set")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/QuintaroLayers.cmake)

# Every file of the layers, relative to the root.
set(_files)
foreach(_layer IN LISTS QUINTARO_LAYERS)
    string(REPLACE "|" ";" _folders "${_layer}")
    foreach(_folder IN LISTS _folders)
        file(GLOB_RECURSE _found RELATIVE ${QUINTARO_SOURCE_DIR}
             ${QUINTARO_SOURCE_DIR}/${_folder}/*.h ${QUINTARO_SOURCE_DIR}/${_folder}/*.hpp
             ${QUINTARO_SOURCE_DIR}/${_folder}/*.c ${QUINTARO_SOURCE_DIR}/${_folder}/*.cpp)
        list(APPEND _files ${_found})
    endforeach()
endforeach()

# The layer of every header, by file name.
foreach(_file IN LISTS _files)
    if(_file MATCHES "\\.(h|hpp)$")
        get_filename_component(_name ${_file} NAME)
        get_filename_component(_dir ${_file} DIRECTORY)
        quintaro_layer_of(_layer "${_dir}")
        set("_layerOfHeader_${_name}" "${_layer}")
    endif()
endforeach()

set(_errors)
foreach(_file IN LISTS _files)
    get_filename_component(_dir ${_file} DIRECTORY)
    quintaro_layer_of(_layer "${_dir}")
    file(STRINGS ${QUINTARO_SOURCE_DIR}/${_file} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(_line IN LISTS _includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" _header "${_line}")
        get_filename_component(_name "${_header}" NAME)
        set(_headerLayer "${_layerOfHeader_${_name}}")
        if(NOT _headerLayer)
            continue()
        endif()
        quintaro_note_reach(_errors "${_layer}" "${_headerLayer}" "${_file} includes ${_header}")
    endforeach()
endforeach()

list(LENGTH _files _count)
if(_errors)
    list(LENGTH _errors _bad)
    string(JOIN "" _text ${_errors})
    message(FATAL_ERROR "${_bad} includes reach a layer above their own or beside it (see QuintaroLayers.cmake):\n${_text}")
endif()
message(STATUS "The includes of ${_count} files run down the layers")
