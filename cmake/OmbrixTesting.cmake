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

# A GoogleTest binary of pure units (no SystemC kernel). Every TEST is its own CTest case.
#   ombrix_add_unit_test(name SOURCES a.cpp ... LIBS lib ...)
function(ombrix_add_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main test_support_common
    ombrix_test_log_file ombrix::build_options)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ${OMBRIX_TEST_PROPERTIES} ${T_PROPERTIES})
endfunction()

# A GoogleTest binary that runs inside the SystemC kernel: libsystemc owns main(), our sc_main runs the tests.
# Each TEST runs in its own process (a kernel elaborates once per process).
#   ombrix_add_sc_test(name SOURCES a.cpp ... LIBS lib ...)
function(ombrix_add_sc_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_support sc_gtest_main GTest::gtest
    ombrix_test_log_file ombrix::build_options)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ${OMBRIX_TEST_PROPERTIES} ${T_PROPERTIES})
endfunction()

# A scenario program: `name <case>` runs one case in its own process, for behaviour that ends the process or
# needs a fresh kernel. Each case becomes the CTest case name.case.
#   ombrix_add_scenarios(name SOURCES a.cpp ... LIBS lib ... CASES c1 c2 ...)
function(ombrix_add_scenarios name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;CASES;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_support ombrix_test_log_file ombrix::build_options)
  foreach(c IN LISTS T_CASES)
    add_test(NAME ${name}.${c} COMMAND ${name} ${c})
    set_tests_properties(${name}.${c} PROPERTIES ${OMBRIX_TEST_PROPERTIES} ${T_PROPERTIES})
  endforeach()
endfunction()

# A test written in Python, run with Debian's interpreter.
#   ombrix_add_python_test(name script.py [ARGS ...])
function(ombrix_add_python_test name script)
  cmake_parse_arguments(T "" "" "ARGS;PROPERTIES" ${ARGN})
  add_test(NAME ${name} COMMAND ${OMBRIX_PYTHON} ${script} ${T_ARGS})
  set_tests_properties(${name} PROPERTIES ${OMBRIX_TEST_PROPERTIES} ${T_PROPERTIES})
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
