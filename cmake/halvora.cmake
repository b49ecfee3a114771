# Helpers shared by every folder: warnings, sanitizers, libraries, tests and benchmarks.

set(HLV_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Wunused -Woverloaded-virtual -Wdouble-promotion -Wformat=2)
if(HLV_WERROR)
  list(APPEND HLV_WARNINGS -Werror)
endif()

if(HLV_SANITIZE)
  string(REPLACE ";" "," _hlv_san "${HLV_SANITIZE}")
  add_compile_options(-fsanitize=${_hlv_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_hlv_san})
endif()

# lld, where installed, links the programs, plug-ins and test programs of every build about five
# times as fast as the default linker (each build links about seventy).
find_program(HLV_LLD ld.lld)
if(HLV_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Everything the unit tests need, and nothing else: the sanitized build builds only this (with the
# fuzz targets). A tool whose own CTest check is a unit test adds itself.
add_custom_target(hlv_unit_tests)

# hlv_target_defaults(target): our warnings and the repository root as include root.
function(hlv_target_defaults target)
  target_compile_options(${target} PRIVATE ${HLV_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# hlv_library(name SOURCES ... [LIBS ...] [SEPARATE_FILES]): a static library of one folder. Its
# files are compiled in batches of HLV_LIBRARY_BATCH_SIZE, one unit of compilation each: most
# include the JSON library, whose templates were otherwise compiled and optimised once per file,
# in each of the three builds (about half the libraries' compile time). A file's internal names
# must therefore differ from those of the other files of its library. SEPARATE_FILES: one unit
# per file (the DSP folders: small files, some with instruction-set flags of their own). The DSP
# folders also go without the fuzz targets' coverage probes: the fuzzers feed documents, states
# and messages, whose paths lie elsewhere, while a probe on every branch and comparison of the
# audio loops made the unit tests that render (most of the sanitized tests' time) two to three
# times slower.
set(HLV_LIBRARY_BATCH_SIZE 8 CACHE STRING "Library source files compiled together as one unit")
function(hlv_library name)
  cmake_parse_arguments(ARG "SEPARATE_FILES" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  if(NOT ARG_SEPARATE_FILES)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${HLV_LIBRARY_BATCH_SIZE})
  elseif(HLV_FUZZ)
    target_compile_options(${name} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
  hlv_target_defaults(${name})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# hlv_test_compile_options(target): test code is compiled in batches of a few files (one unit of
# compilation each, so the test framework's and JSON's templates are instantiated once a batch, not
# once a file) and, in optimised builds, at -O1 with line tables only: the code under test keeps
# the build's own flags, and test code compiles in about half the time. In the sanitized builds
# test code is compiled at -O0, in half the time again, unless it renders audio in the test code
# itself (HLV_TEST_RENDERS, set by hlv_folder_tests for a folder or the files it names): there
# -O0 would cost more run time than it saves. Test code is never fuzzed, so it carries no
# coverage probes.
set(HLV_TEST_BATCH_SIZE 4 CACHE STRING "Test source files compiled together as one unit")
function(hlv_test_compile_options target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${HLV_TEST_BATCH_SIZE})
  set(_opt -O1)
  if(HLV_SANITIZE AND NOT HLV_TEST_RENDERS)
    set(_opt -O0)
  endif()
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:${_opt} -g1>)
  if(HLV_FUZZ)
    target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
endfunction()

# hlv_test(name SOURCES ... [LIBS ...] [LABELS ...] [NO_DESKTOP]): a GoogleTest program whose
# cases each become one CTest test (label 'unit' unless given). NO_DESKTOP: an integration test
# that starts no X server, sound server or application, so it need not wait its turn.
function(hlv_test name)
  cmake_parse_arguments(ARG "NO_DESKTOP" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # Several labels must reach each discovered test as one list; test discovery expands the
  # property values several times over, so their separators are escaped that often.
  string(REPLACE ";" [=[\\\\\\\;]=] _labels "${ARG_LABELS}")
  add_executable(${name} ${ARG_SOURCES})
  hlv_target_defaults(${name})
  hlv_test_compile_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads hlv_test_support)
  # NO_PRETTY_VALUES: a parameterised case's value (raw bytes, pointers included) stays out of
  # its test name, so names are short and the same in every run.
  # Integration tests start X servers, JACK servers and the applications themselves: they take
  # turns, so a loaded machine cannot starve one of them past its time-outs. Taking turns makes
  # them one chain of minutes, the longest path of the run where four or more tests run at once:
  # there a fresh tree's ctest starts them first (the highest COST runs first while nothing was
  # measured yet), each next one as soon as the lock is free. With fewer, they keep their place
  # after the browser files: a desktop test beside a browser test's Chromium is starved and slow.
  set(_lock)
  if("integration" IN_LIST ARG_LABELS AND NOT ARG_NO_DESKTOP)
    set(_lock RESOURCE_LOCK desktop)
    if(HLV_TEST_JOBS GREATER_EQUAL 4)
      list(APPEND _lock COST 1000)
    endif()
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
    PROPERTIES LABELS "${_labels}" TIMEOUT ${ARG_TIMEOUT} ${_lock}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# hlv_bench(name SOURCES ... [LIBS ...]): a Google Benchmark program (never run by ctest).
function(hlv_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET benchmark::benchmark)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  hlv_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark_main)
  add_dependencies(hlv_benchmarks ${name})
endfunction()

# The fuzz preset instruments every library for coverage, so each target's feedback covers
# all the code it reaches, not only its entry point.
if(HLV_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
set(HLV_FUZZ_MAX_LEN 1048576 CACHE STRING "Largest fuzz input in bytes (libFuzzer -max_len)")
set(HLV_FUZZ_LONG_SECONDS 300 CACHE STRING "Seconds per target of the long fuzz run (make fuzz-long)")

# hlv_fuzz(name SOURCES ... [LIBS ...] CORPUS dir [SEEDS name] [SECONDS n]): a libFuzzer target,
# run briefly by ctest on its seed corpus (label 'fuzz') and for HLV_FUZZ_LONG_SECONDS by
# `make fuzz-long` (label 'fuzz-long'). SEEDS names the folder of large seeds that
# hlv-fuzz-seeds writes at test time. Only built in the fuzz preset (clang).
function(hlv_fuzz name)
  cmake_parse_arguments(ARG "" "CORPUS;SECONDS;SEEDS" "SOURCES;LIBS" ${ARGN})
  if(NOT HLV_FUZZ)
    return()
  endif()
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 20)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  add_dependencies(hlv_fuzz_targets ${name})
  hlv_target_defaults(${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  # New inputs go to a scratch folder in the build tree, so the checked-in seeds stay as they are.
  set(_scratch ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  file(MAKE_DIRECTORY ${_scratch})
  set(_corpora ${_scratch} ${ARG_CORPUS})
  set(_fixture)
  if(ARG_SEEDS)
    list(APPEND _corpora ${HLV_FUZZ_SEED_ROOT}/${ARG_SEEDS})
    set(_fixture FIXTURES_REQUIRED fuzz_seeds)
  endif()
  set(_common -timeout=10 -rss_limit_mb=2048 -max_len=${HLV_FUZZ_MAX_LEN}
      -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${name}-)
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${ARG_SECONDS} ${_common} ${_corpora})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 300 ${_fixture})
  math(EXPR _long_timeout "${HLV_FUZZ_LONG_SECONDS} + 300")
  add_test(NAME ${name}_long
    COMMAND ${name} -max_total_time=${HLV_FUZZ_LONG_SECONDS} -print_final_stats=1 ${_common} ${_corpora})
  set_tests_properties(${name}_long PROPERTIES LABELS fuzz-long TIMEOUT ${_long_timeout} ${_fixture})
endfunction()

# hlv_folder_library(name [LIBS ...] [SEPARATE_FILES]): the library of one source folder, made of
# every .cpp in it (an interface library while the folder holds headers only).
function(hlv_folder_library name)
  cmake_parse_arguments(ARG "SEPARATE_FILES" "" "LIBS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(_separate)
  if(ARG_SEPARATE_FILES)
    set(_separate SEPARATE_FILES)
  endif()
  if(_sources)
    hlv_library(${name} SOURCES ${_sources} LIBS ${ARG_LIBS} ${_separate})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

# hlv_folder_tests(prefix [RENDERS] [RENDER_FILES stem ...] LIBS ... [NO_DESKTOP stem ...]): the
# test programs of the current folder. RENDERS: the tests render audio in their own code (see
# hlv_test_compile_options). RENDER_FILES: only the named unit test files do; they make a program
# of their own, so the rest of the folder compiles as plain test code.
# - test_<prefix>: every unit test file (*-test.cpp) in one program, label 'unit';
# - test_<prefix>_renders: the RENDER_FILES, label 'unit';
# - test_<prefix>_stress: the thread-stress files (*-stress-test.cpp), labels 'unit' and 'tsan', the
#   only tests the ThreadSanitizer build compiles;
# - test_<prefix>_<stem>: each integration test file (*-itest.cpp) as a program of its own, label
#   'integration': they start X servers, JACK servers and applications with environments of their own.
#   The named stems need no desktop (see hlv_test).
# Without HLV_UNIT_TESTS (the release build of `make test`) only the integration programs are made.
# Every case is still a CTest test of its own name. Files named *-helpers.cpp are compiled once and
# linked into every program of the folder.
function(hlv_folder_tests prefix)
  cmake_parse_arguments(ARG "RENDERS" "" "LIBS;NO_DESKTOP;RENDER_FILES" ${ARGN})
  set(HLV_TEST_RENDERS ${ARG_RENDERS})
  file(GLOB _helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*-helpers.cpp)
  file(GLOB _units CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*-test.cpp)
  file(GLOB _itests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*-itest.cpp)
  set(_stress ${_units})
  list(FILTER _stress INCLUDE REGEX "-stress-test\\.cpp$")
  list(FILTER _units EXCLUDE REGEX "-stress-test\\.cpp$")
  set(_helper_lib)
  if(_helpers)
    set(_helper_lib test_${prefix}_helpers)
    add_library(${_helper_lib} OBJECT ${_helpers})
    hlv_target_defaults(${_helper_lib})
    hlv_test_compile_options(${_helper_lib})
    target_link_libraries(${_helper_lib} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Threads::Threads hlv_test_support)
  endif()
  set(_renders)
  foreach(stem IN LISTS ARG_RENDER_FILES)
    set(_file ${CMAKE_CURRENT_SOURCE_DIR}/${stem}.cpp)
    if(NOT _file IN_LIST _units)
      message(FATAL_ERROR "RENDER_FILES: ${stem}.cpp is not a unit test file of ${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
    list(REMOVE_ITEM _units ${_file})
    list(APPEND _renders ${_file})
  endforeach()
  if(NOT HLV_UNIT_TESTS)
    set(_units)
    set(_renders)
    set(_stress)
  endif()
  if(_renders)
    set(HLV_TEST_RENDERS ON)
    hlv_test(test_${prefix}_renders SOURCES ${_renders} LIBS ${ARG_LIBS} ${_helper_lib} LABELS unit)
    add_dependencies(hlv_unit_tests test_${prefix}_renders)
    set(HLV_TEST_RENDERS ${ARG_RENDERS})
  endif()
  if(_units)
    hlv_test(test_${prefix} SOURCES ${_units} LIBS ${ARG_LIBS} ${_helper_lib} LABELS unit)
    add_dependencies(hlv_unit_tests test_${prefix})
  endif()
  if(_stress)
    hlv_test(test_${prefix}_stress SOURCES ${_stress} LIBS ${ARG_LIBS} ${_helper_lib} LABELS unit tsan)
    # The ThreadSanitizer run builds only these.
    if(NOT TARGET hlv_stress_tests)
      add_custom_target(hlv_stress_tests)
    endif()
    add_dependencies(hlv_stress_tests test_${prefix}_stress)
    add_dependencies(hlv_unit_tests test_${prefix}_stress)
  endif()
  foreach(test IN LISTS _itests)
    get_filename_component(stem ${test} NAME_WE)
    set(_desk)
    if(stem IN_LIST ARG_NO_DESKTOP)
      set(_desk NO_DESKTOP)
    endif()
    hlv_test(test_${prefix}_${stem} SOURCES ${test} LIBS ${ARG_LIBS} ${_helper_lib} LABELS integration ${_desk})
  endforeach()
endfunction()

# hlv_folder_benches(prefix LIBS ...): one benchmark program per *-bench.cpp in the folder.
function(hlv_folder_benches prefix)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*-bench.cpp)
  foreach(bench IN LISTS _benches)
    get_filename_component(stem ${bench} NAME_WE)
    hlv_bench(hlv_bench_${prefix}_${stem} SOURCES ${bench} LIBS ${ARG_LIBS})
  endforeach()
endfunction()
