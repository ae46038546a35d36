# Helpers shared by every test folder.
find_package(GTest REQUIRED)
include(GoogleTest)

# Properties of every test. Each property has a single value: gtest_discover_tests passes a list-valued one on
# as separate words.
set(OMBRIX_TEST_PROPERTIES ENVIRONMENT SYSTEMC_DISABLE_COPYRIGHT_MESSAGE=1)
# No leak report under AddressSanitizer: objects that SystemC thread processes hold on their own stacks are
# never released, because the kernel does not unwind those stacks when the simulation ends.
if(OMBRIX_SANITIZE MATCHES "address")
  list(APPEND OMBRIX_TEST_PROPERTIES ENVIRONMENT_MODIFICATION ASAN_OPTIONS=set:detect_leaks=0)
endif()

# CTest lists the cases of a GoogleTest binary by running it; a SystemC binary then prints the kernel's banner
# unless the environment says not to. The test properties' environment reaches only the cases' runs, so the
# binary is started through env for the listing as well.
find_program(OMBRIX_ENV env REQUIRED)

# The area of the tests of the calling folder, the folder's own name (tests/<area>): each of its tests carries
# the area as a CTest label, so that `ctest -L fifo` runs one area.
#   ombrix_test_area(area)
macro(ombrix_test_area area)
  get_filename_component(ombrix_test_folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(NOT "${area}" STREQUAL "${ombrix_test_folder}")
    message(FATAL_ERROR "tests/${ombrix_test_folder} calls its area ${area}: an area is named like its folder")
  endif()
  set(OMBRIX_TEST_AREA ${area})
endmacro()

# Sets `labels` to the folder's area and the LABELS given in its properties, and `properties` to the other
# properties.
function(ombrix_split_labels)
  if(NOT OMBRIX_TEST_AREA)
    message(FATAL_ERROR "tests in ${CMAKE_CURRENT_SOURCE_DIR} have no area: call ombrix_test_area first")
  endif()
  set(labels ${OMBRIX_TEST_AREA})
  set(properties)
  set(rest ${ARGN})
  list(LENGTH rest count)
  while(count GREATER 1)
    list(POP_FRONT rest key value)
    if(key STREQUAL "LABELS")
      list(APPEND labels ${value})
    else()
      list(APPEND properties ${key} ${value})
    endif()
    list(LENGTH rest count)
  endwhile()
  list(REMOVE_DUPLICATES labels)
  set(labels ${labels} PARENT_SCOPE)
  set(properties ${properties} PARENT_SCOPE)
endfunction()

# Discovers the cases of GoogleTest binary `name` and gives them `labels` (a list, which the discovery's own
# properties cannot carry: CTest reads this file after the cases are listed).
function(ombrix_discover_gtest name labels)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${ARGN})
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${labels_file}
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()

# A GoogleTest binary of pure units (no SystemC kernel). Every TEST is its own CTest case.
#   ombrix_add_unit_test(name SOURCES a.cpp ... LIBS lib ... [PROPERTIES ...])
function(ombrix_add_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main test_support_common
    ombrix_test_log_file ombrix::build_options)
  ombrix_split_labels(${T_PROPERTIES})
  ombrix_discover_gtest(${name} "${labels}" ${OMBRIX_TEST_PROPERTIES} ${properties})
endfunction()

# A GoogleTest binary that runs inside the SystemC kernel: libsystemc owns main(), our sc_main runs the tests.
# Each TEST runs in its own process (a kernel elaborates once per process).
#   ombrix_add_sc_test(name SOURCES a.cpp ... LIBS lib ... [PROPERTIES ...])
function(ombrix_add_sc_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_support sc_gtest_main GTest::gtest
    ombrix_test_log_file ombrix::build_options)
  set_target_properties(${name} PROPERTIES
    CROSSCOMPILING_EMULATOR "${OMBRIX_ENV};SYSTEMC_DISABLE_COPYRIGHT_MESSAGE=1")
  ombrix_split_labels(${T_PROPERTIES})
  ombrix_discover_gtest(${name} "${labels}" ${OMBRIX_TEST_PROPERTIES} ${properties})
endfunction()

# A scenario program: `name <case>` runs one case in its own process, for behaviour that ends the process or
# needs a fresh kernel. Each case becomes the CTest case name.case.
#   ombrix_add_scenarios(name SOURCES a.cpp ... LIBS lib ... CASES c1 c2 ... [PROPERTIES ...])
function(ombrix_add_scenarios name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;CASES;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_support ombrix_test_log_file ombrix::build_options)
  ombrix_split_labels(${T_PROPERTIES})
  foreach(c IN LISTS T_CASES)
    add_test(NAME ${name}.${c} COMMAND ${name} ${c})
    set_tests_properties(${name}.${c} PROPERTIES ${OMBRIX_TEST_PROPERTIES} ${properties} LABELS "${labels}")
  endforeach()
endfunction()

# A test written in Python, run with Debian's interpreter.
#   ombrix_add_python_test(name script.py [ARGS ...] [PROPERTIES ...])
function(ombrix_add_python_test name script)
  cmake_parse_arguments(T "" "" "ARGS;PROPERTIES" ${ARGN})
  add_test(NAME ${name} COMMAND ${OMBRIX_PYTHON} ${script} ${T_ARGS})
  ombrix_split_labels(${T_PROPERTIES})
  set_tests_properties(${name} PROPERTIES ${OMBRIX_TEST_PROPERTIES} ${properties} LABELS "${labels}")
endfunction()

# Gives a test target the paths of the recording monitoring plug-in and its variants (tools/recording_plugin)
# as the macros OMBRIX_RECORDING_PLUGIN, OMBRIX_RECORDING_PLUGIN_CREATE_ONLY, OMBRIX_RECORDING_PLUGIN_NO_FIFO_GET
# and OMBRIX_RECORDING_PLUGIN_EMPTY, and builds them before it.
#   ombrix_use_recording_plugin(target)
function(ombrix_use_recording_plugin target)
  foreach(variant IN ITEMS "" _create_only _no_fifo_get _empty)
    string(TOUPPER "${variant}" suffix)
    add_dependencies(${target} ombrix_recording_plugin${variant})
    target_compile_definitions(${target} PRIVATE
      OMBRIX_RECORDING_PLUGIN${suffix}="$<TARGET_FILE:ombrix_recording_plugin${variant}>")
  endforeach()
endfunction()
