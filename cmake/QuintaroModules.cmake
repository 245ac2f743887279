# Helpers that turn each source folder into one library and each test folder
# into one test executable. Sources are globbed, so adding a file needs no
# CMake change; a folder's own CMakeLists.txt only names what it links.

include(${CMAKE_CURRENT_LIST_DIR}/QuintaroLayers.cmake)
# Once every folder has named its links.
cmake_language(DEFER CALL quintaro_check_layer_links)

set(QUINTARO_PCH_HEADERS
    <QtCore/QObject> <QtCore/QString> <QtCore/QVariant> <QtCore/QList>
    <QtCore/QMap> <QtCore/QHash> <QtCore/QVector> <QtCore/QSharedPointer>
    <QtCore/QPointer> <QtCore/QDebug> <QtCore/QMetaObject> <QtCore/QMetaProperty>
    <QtCore/QDir> <QtCore/QFile> <QtCore/QByteArray> <QtCore/QStringList>)

function(_quintaro_sources out dir)
    file(GLOB _src CONFIGURE_DEPENDS
        ${dir}/*.cpp ${dir}/*.h ${dir}/*.ui ${dir}/*.qrc)
    set(${out} ${_src} PARENT_SCOPE)
endfunction()

# quintaro_module(<target> [LIBS ...] [SUBDIRS ...] [INSTALLS <source>...])
# Builds the current folder (and its SUBDIRS) into a static library. An empty
# folder becomes an interface target so that others can already link it.
# INSTALLS names sources that install the folder's answers to interfaces of
# the folders below it from their static initialisers: nothing refers to
# them, so they are linked into every program that links the library instead
# of sitting unread in its archive.
function(quintaro_module target)
    cmake_parse_arguments(M "" "" "LIBS;SUBDIRS;INSTALLS" ${ARGN})
    _quintaro_sources(_src ${CMAKE_CURRENT_SOURCE_DIR})
    # A folder's main.cpp is a program's entry point, not part of its library.
    list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
    list(TRANSFORM M_INSTALLS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    if(M_INSTALLS)
        list(REMOVE_ITEM _src ${M_INSTALLS})
    endif()
    foreach(_sub IN LISTS M_SUBDIRS)
        _quintaro_sources(_subsrc ${CMAKE_CURRENT_SOURCE_DIR}/${_sub})
        list(APPEND _src ${_subsrc})
    endforeach()
    # Headers stay in the sources so that AUTOMOC sees every Q_OBJECT.
    set(_compiled ${_src})
    list(FILTER _compiled INCLUDE REGEX "\\.(cpp|ui|qrc)$")
    if(_compiled)
        add_library(${target} STATIC)
        target_sources(${target} PRIVATE ${_src})
        target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
        set(_forms ${_src})
        list(FILTER _forms INCLUDE REGEX "\\.ui$")
        if(_forms)
            # Headers of the folder that include a form's generated class
            # reach their users too.
            target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/include)
        endif()
        foreach(_sub IN LISTS M_SUBDIRS)
            target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/${_sub})
        endforeach()
        target_link_libraries(${target} PUBLIC ${M_LIBS})
        target_precompile_headers(${target} PRIVATE ${QUINTARO_PCH_HEADERS})
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${target} INTERFACE ${M_LIBS})
    endif()
    quintaro_record_layer(${target})
    if(M_INSTALLS)
        # Compiled against the library's headers without linking it, which
        # would make the object files depend on themselves.
        add_library(${target}_installs OBJECT ${M_INSTALLS})
        target_include_directories(${target}_installs PRIVATE
            $<TARGET_PROPERTY:${target},INTERFACE_INCLUDE_DIRECTORIES>)
        target_link_libraries(${target}_installs PRIVATE ${M_LIBS})
        target_link_libraries(${target} INTERFACE $<TARGET_OBJECTS:${target}_installs>)
    endif()
endfunction()

# quintaro_test(<name> [SHARDS <n>] [LIBS ...])
# One GoogleTest executable from the current folder, registered as one CTest
# test that runs under the offscreen platform with its own HOME; with SHARDS,
# as <n> tests <name>_1 to <name>_<n> that each run a share of its tests
# (GoogleTest's sharding), so that a long executable keeps within the time
# allowed to one test on a busy machine and its shares run side by side.
function(quintaro_test name)
    cmake_parse_arguments(T "" "SHARDS" "LIBS" ${ARGN})
    _quintaro_sources(_src ${CMAKE_CURRENT_SOURCE_DIR})
    set(_compiled ${_src})
    list(FILTER _compiled INCLUDE REGEX "\\.(cpp|qrc)$")
    if(NOT _compiled)
        return()
    endif()
    set(_exe test_${name})
    add_executable(${_exe} ${_src})
    target_link_libraries(${_exe} PRIVATE ${T_LIBS} testsupport)
    target_include_directories(${_exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_precompile_headers(${_exe} PRIVATE ${QUINTARO_PCH_HEADERS} <gtest/gtest.h>)
    # CTest's time-out, which a test that does not return tells shortly before.
    set(_timeout 900)
    set(_env "QT_QPA_PLATFORM=offscreen" "QUINTARO_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data"
             "QUINTARO_TEST_TIMEOUT=${_timeout}")
    set(_supp ${PROJECT_SOURCE_DIR}/tests/support)
    if(QUINTARO_SANITIZE)
        # Full stacks, so that leaks of Qt's own plugins can be told apart;
        # undefined behaviour fails the test as an ASan report does.
        list(APPEND _env "ASAN_OPTIONS=fast_unwind_on_malloc=0"
                         "LSAN_OPTIONS=suppressions=${_supp}/lsan.supp"
                         "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    endif()
    if(QUINTARO_TSAN)
        list(APPEND _env "TSAN_OPTIONS=suppressions=${_supp}/tsan.supp halt_on_error=1")
    endif()
    if(NOT T_SHARDS OR T_SHARDS LESS 2)
        add_test(NAME ${name} COMMAND ${_exe})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${_env}" TIMEOUT ${_timeout})
        set_property(GLOBAL PROPERTY QUINTARO_TESTS_OF_${name} ${name})
        return()
    endif()
    math(EXPR _last "${T_SHARDS} - 1")
    set(_tests)
    foreach(_index RANGE ${_last})
        math(EXPR _number "${_index} + 1")
        add_test(NAME ${name}_${_number} COMMAND ${_exe})
        set_tests_properties(${name}_${_number} PROPERTIES
            ENVIRONMENT "${_env};GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${_index}" TIMEOUT ${_timeout})
        list(APPEND _tests ${name}_${_number})
    endforeach()
    set_property(GLOBAL PROPERTY QUINTARO_TESTS_OF_${name} ${_tests})
endfunction()

# quintaro_x11_test(<name> <filter> [<suffix>] [SCREEN <WxHxD>])
# The test executable of quintaro_test(<name>) once more on a real X server
# (an Xvfb of its own, Qt on xcb, one screen of 1920x1080x24 unless SCREEN
# names another), running the tests that match the GoogleTest filter, as the
# test <name>_x11 (or <name>_x11_<suffix>, for a second process); the
# pictures they keep go to grabs/ in the build folder. The tests that match
# the filter leave the offscreen run: they run only here.
function(quintaro_x11_test name filter)
    if(NOT TARGET test_${name})
        return()
    endif()
    cmake_parse_arguments(PARSE_ARGV 2 _x11 "" "SCREEN" "")
    if(NOT _x11_SCREEN)
        set(_x11_SCREEN 1920x1080x24)
    endif()
    set(_test ${name}_x11)
    if(_x11_UNPARSED_ARGUMENTS)
        set(_test ${name}_x11_${_x11_UNPARSED_ARGUMENTS})
    endif()
    add_test(NAME ${_test}
             COMMAND ${QUINTARO_PROGRAM_python3} ${Quintaro_SOURCE_DIR}/tests/support/with_xvfb.py
                     --screen ${_x11_SCREEN} $<TARGET_FILE:test_${name}>
                     --gtest_filter=${filter})
    get_property(_offscreen GLOBAL PROPERTY QUINTARO_TESTS_OF_${name})
    list(GET _offscreen 0 _first)
    get_test_property(${_first} ENVIRONMENT _env)
    set(_x11env ${_env})
    list(FILTER _x11env EXCLUDE REGEX "^(GTEST_FILTER|GTEST_TOTAL_SHARDS|GTEST_SHARD_INDEX)=")
    list(TRANSFORM _x11env REPLACE "^QT_QPA_PLATFORM=.*" "QT_QPA_PLATFORM=xcb")
    list(APPEND _x11env "QUINTARO_TEST_ARTIFACTS=${CMAKE_CURRENT_BINARY_DIR}/grabs")
    set_tests_properties(${_test} PROPERTIES ENVIRONMENT "${_x11env}" TIMEOUT 900)

    # GoogleTest reads its filter from the environment as well; the negative
    # patterns of every X11 run of the executable gather there, in each of
    # its offscreen runs.
    foreach(_offscreenTest IN LISTS _offscreen)
        get_test_property(${_offscreenTest} ENVIRONMENT _env)
        set(_excluded ${filter})
        foreach(_entry IN LISTS _env)
            if(_entry MATCHES "^GTEST_FILTER=-(.*)$")
                set(_excluded "${CMAKE_MATCH_1}:${filter}")
            endif()
        endforeach()
        list(FILTER _env EXCLUDE REGEX "^GTEST_FILTER=")
        list(APPEND _env "GTEST_FILTER=-${_excluded}")
        set_tests_properties(${_offscreenTest} PROPERTIES ENVIRONMENT "${_env}")
    endforeach()
endfunction()

# quintaro_require_program(<program> <Debian package> [<folder>...])
# Tests use the real program: without it the configure stops, rather than
# tests that need it skipping or never being registered.
function(quintaro_require_program program package)
    string(MAKE_C_IDENTIFIER "QUINTARO_PROGRAM_${program}" _var)
    find_program(${_var} ${program} PATHS ${ARGN})
    if(NOT ${_var})
        message(FATAL_ERROR "The tests need ${program} (Debian package ${package}): install it "
                            "(scripts/setup.sh installs every package the tests use) or configure with "
                            "-DQUINTARO_BUILD_TESTS=OFF.")
    endif()
endfunction()

# quintaro_bench(<name> <source...> LIBS ...)
function(quintaro_bench name)
    cmake_parse_arguments(B "" "" "LIBS" ${ARGN})
    add_executable(bench_${name} ${B_UNPARSED_ARGUMENTS})
    target_link_libraries(bench_${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt.
function(quintaro_add_subfolders)
    file(GLOB _children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(_child IN LISTS _children)
        if(IS_DIRECTORY ${_child} AND EXISTS ${_child}/CMakeLists.txt)
            add_subdirectory(${_child})
        endif()
    endforeach()
endfunction()

macro(quintaro_test_subfolders)
    quintaro_add_subfolders()
endmacro()
