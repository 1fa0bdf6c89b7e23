# zevu_module(NAME DEPS... [ALONE file...]): a static library of every
# .cpp/.h in the current folder (subfolders included), so adding a source
# file needs no CMake edit. The files are built several to a compile; ALONE
# names those built on their own, as they give a name of their own file scope
# (an alias, a using-directive, a helper) that a neighbour gives otherwise.
function(zevu_module name)
  cmake_parse_arguments(M "" "" "DEPS;ALONE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  if(NOT srcs)
    # Nothing written yet: an empty interface library keeps dependents linking.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${M_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  # Several source files per compile: each would otherwise read the same
  # toolkit headers again, most of a file's build time.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${ZEVU_UNITY} UNITY_BUILD_BATCH_SIZE 8)
  list(TRANSFORM M_ALONE PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  set_source_files_properties(${M_ALONE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${M_DEPS})
endfunction()

# zevu_gtest(NAME DEPS...): one GoogleTest program from every *_test.cpp in
# the current folder; each test case becomes a ctest entry.
function(zevu_gtest name)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/*.h)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  zevu_sanitizer_hooks(${name})
  # Several test files per compile: each would otherwise read the same
  # toolkit and GoogleTest headers again; no test file uses moc.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8 AUTOMOC OFF)
  # A fixture in a file's unnamed namespace is in the combined file's one.
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main)
  if(ZEVU_PCH)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <QByteArray> <QString> <functional> <memory> <vector>)
    zevu_moc_file_without_pch(${name})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()

# zevu_qtests(DEPS...): one Qt Test program per *_qtest.cpp in the current folder.
# The programs of a folder share one precompiled header: each is a single
# file whose build is mostly the Qt headers it includes.
function(zevu_qtests)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_qtest.cpp)
  if(srcs AND ZEVU_PCH)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(pch ${folder}_qtest_pch)
    add_library(${pch} STATIC ${PROJECT_SOURCE_DIR}/cmake/pch_anchor.cpp)
    set_target_properties(${pch} PROPERTIES AUTOMOC OFF)
    target_link_libraries(${pch} PRIVATE ${T_DEPS} Qt6::Test Qt6::Widgets)
    target_precompile_headers(${pch} PRIVATE <QtTest> <QtWidgets> <functional> <memory> <vector>)
  endif()
  foreach(src ${srcs})
    get_filename_component(base ${src} NAME_WE)
    add_executable(${base} ${src})
    zevu_sanitizer_hooks(${base})
    target_link_libraries(${base} PRIVATE ${T_DEPS} Qt6::Test Qt6::Widgets)
    zevu_moc_test_file(${base} ${src})
    if(ZEVU_PCH)
      target_precompile_headers(${base} REUSE_FROM ${pch})
    endif()
    add_test(NAME ${base} COMMAND ${base})
    set_tests_properties(${base} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 180)
  endforeach()
  get_property(deferred DIRECTORY PROPERTY ZEVU_COSTS_DEFERRED)
  if(srcs AND NOT deferred)
    set_property(DIRECTORY PROPERTY ZEVU_COSTS_DEFERRED ON)
    cmake_language(DEFER CALL zevu_test_costs)
  endif()
endfunction()

# zevu_test_costs(): ctest starts the tests it expects to take longest
# first, so that a run on a fresh build (with no timings of its own yet)
# does not end on one long test running alone. tests/costs.txt names the
# long tests of a folder with their seconds; called once a folder has
# declared all its tests.
function(zevu_test_costs)
  file(STRINGS ${PROJECT_SOURCE_DIR}/tests/costs.txt lines REGEX "^[a-z]")
  get_property(here DIRECTORY PROPERTY TESTS)
  foreach(line ${lines})
    string(REPLACE " " ";" pair ${line})
    list(GET pair 0 name)
    list(GET pair 1 seconds)
    if(name IN_LIST here)
      set_tests_properties(${name} PROPERTIES COST ${seconds})
    endif()
  endforeach()
endfunction()

# zevu_qtest_shares(PROGRAM VARIABLE COUNT): the Qt Test program PROGRAM
# ("name_qtest") as COUNT entries that run side by side, entry k named
# "name_k_qtest" (the first keeps PROGRAM) with VARIABLE=k/COUNT; the program
# reads its share of the rows from VARIABLE.
function(zevu_qtest_shares program variable count)
  if(NOT TARGET ${program})
    return()
  endif()
  string(REGEX REPLACE "_qtest$" "" stem ${program})
  math(EXPR last "${count} - 1")
  foreach(share RANGE ${last})
    set(name ${program})
    if(share GREATER 0)
      set(name ${stem}_${share}_qtest)
      add_test(NAME ${name} COMMAND ${program})
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT 180
                         ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${variable}=${share}/${count}")
  endforeach()
endfunction()

# zevu_moc_test_file(TARGET SOURCE): the test's own "name.moc", the one
# file of a Qt Test program that needs moc. Automatic moc hands moc the
# program's include paths, and moc then reads every Qt and standard header
# the test includes: some seconds a program for output that is the same
# without them (a test class declares nothing moc learns from a header).
function(zevu_moc_test_file target src)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_moc)
  set(out ${dir}/${target}.moc)
  add_custom_command(OUTPUT ${out}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
                     COMMAND Qt6::moc ${src} -o ${out}
                     DEPENDS ${src} Qt6::moc
                     COMMENT "moc ${target}.moc" VERBATIM)
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  target_sources(${target} PRIVATE ${out})
  target_include_directories(${target} PRIVATE ${dir})
endfunction()

# zevu_moc_file_without_pch(TARGET): the file that gathers a program's moc
# output is mostly empty (the tests include their .moc files); loading the
# precompiled header into it cost more than the file itself.
function(zevu_moc_file_without_pch target)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# zevu_sanitizer_hooks(TARGET): the leak suppressions of the sanitizer builds.
function(zevu_sanitizer_hooks target)
  if(ZEVU_SANITIZE OR ZEVU_FUZZ)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/lsan_suppressions.cpp)
  endif()
endfunction()
