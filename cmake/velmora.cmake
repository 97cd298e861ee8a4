# Shared helpers for the module folders.

# velmora_module(NAME DEPS...): a static library from every .cpp in the current folder
# (sub-folders not included), with src/ on the include path.
function(velmora_module name)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}")
    if(ARGN)
      target_link_libraries(${name} PUBLIC ${ARGN})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}")
    if(ARGN)
      target_link_libraries(${name} INTERFACE ${ARGN})
    endif()
  endif()
endfunction()

# velmora_tests(PREFIX LIBS...): one test executable per *_test.cpp in the current folder.
# Tests find the public test programs through VELMORA_TESTROMS_DIR and their own
# build products through VELMORA_BUILD_DIR.
function(velmora_tests prefix)
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  foreach(test_source ${tests})
    get_filename_component(stem ${test_source} NAME_WE)
    set(target ${prefix}_${stem})
    add_executable(${target} ${test_source})
    target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    target_compile_definitions(${target} PRIVATE
      VELMORA_TESTROMS_DIR="${VELMORA_TESTROMS_DIR}"
      VELMORA_BUILD_DIR="${PROJECT_BINARY_DIR}"
      VELMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    # Whole-program runs (file names ending in _conformance_test) carry a label so the
    # sanitizer pass can leave them to the normal build.
    set(labels unit)
    if(stem MATCHES "_conformance_test$")
      set(labels conformance)
    endif()
    # The runner follows the environment and self-heal is on when the switch is unset: tests
    # switch it off unless they set it themselves, so no test compiles overlays by chance.
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 600 LABELS ${labels} ENVIRONMENT "VELMORA_SELFHEAL_RECOMPILE=0")
  endforeach()
endfunction()
