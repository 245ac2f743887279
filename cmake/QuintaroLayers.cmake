# The layers of the source tree, lowest first. A folder's code includes and
# links only its own layer and the layers beneath it; what a lower layer needs
# of a higher one, it declares as an interface that the higher one installs.
# A layer is a folder with its subfolders, or folders side by side ("|"),
# which include nothing of each other. The README's folder map says the same.
set(QUINTARO_LAYERS
    kvf/kvfcommon
    kvf/kvfcomms
    "kvf/client|kvf/server"
    api
    calibrate
    app/foundation
    app/platform
    app/uielements
    app/model
    app/widgets
    app/execution
    app/menus
    app/core
    app/editors
    app/program)

# quintaro_layer_of(<out> <path>)
# The layer of a path relative to the source root: its index in
# QUINTARO_LAYERS and its folder, as "<index>;<folder>"; empty outside them.
function(quintaro_layer_of out path)
    set(_index 0)
    foreach(_layer IN LISTS QUINTARO_LAYERS)
        string(REPLACE "|" ";" _folders "${_layer}")
        foreach(_folder IN LISTS _folders)
            if(path STREQUAL _folder OR path MATCHES "^${_folder}/")
                set(${out} "${_index};${_folder}" PARENT_SCOPE)
                return()
            endif()
        endforeach()
        math(EXPR _index "${_index} + 1")
    endforeach()
    set(${out} "" PARENT_SCOPE)
endfunction()

# quintaro_note_reach(<errors> <from> <to> <what>)
# Appends "<what> of <folder of to>" to the list <errors> unless code of the
# layer <from> may reach the layer <to> (each as given by quintaro_layer_of):
# its own folder or a lower layer, never a folder beside it or a higher layer.
function(quintaro_note_reach errors from to what)
    list(GET from 0 _fromIndex)
    list(GET from 1 _fromFolder)
    list(GET to 0 _toIndex)
    list(GET to 1 _toFolder)
    if(NOT (_toIndex LESS _fromIndex OR _toFolder STREQUAL _fromFolder))
        list(APPEND ${errors} "  ${what} of ${_toFolder}\n")
        set(${errors} "${${errors}}" PARENT_SCOPE)
    endif()
endfunction()

# quintaro_record_layer(<target>)
# Notes a folder's library for the check of its links at the end of the
# configuration.
function(quintaro_record_layer target)
    file(RELATIVE_PATH _path ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    quintaro_layer_of(_layer "${_path}")
    if(_layer)
        set_target_properties(${target} PROPERTIES QUINTARO_LAYER "${_layer}")
        set_property(GLOBAL APPEND PROPERTY QUINTARO_LAYERED_TARGETS ${target})
    endif()
endfunction()

# quintaro_check_layer_links()
# Stops the configuration when a folder's library links a library of a layer
# above its own or beside it (which would let its code include that layer's
# headers).
function(quintaro_check_layer_links)
    get_property(_targets GLOBAL PROPERTY QUINTARO_LAYERED_TARGETS)
    set(_errors)
    foreach(_target IN LISTS _targets)
        get_target_property(_layer ${_target} QUINTARO_LAYER)
        get_target_property(_type ${_target} TYPE)
        if(_type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(_links ${_target} INTERFACE_LINK_LIBRARIES)
        else()
            get_target_property(_links ${_target} LINK_LIBRARIES)
        endif()
        foreach(_link IN LISTS _links)
            if(NOT TARGET "${_link}")
                continue()
            endif()
            get_target_property(_linkLayer ${_link} QUINTARO_LAYER)
            if(NOT _linkLayer)
                continue()
            endif()
            list(GET _layer 1 _from)
            quintaro_note_reach(_errors "${_layer}" "${_linkLayer}" "${_target} of ${_from} links ${_link}")
        endforeach()
    endforeach()
    if(_errors)
        string(JOIN "" _text ${_errors})
        message(FATAL_ERROR "Libraries link a layer above their own or beside it (see QUINTARO_LAYERS):\n${_text}")
    endif()
endfunction()
