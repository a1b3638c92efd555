# Helpers shared by every CMakeLists.txt of the project.

# Adds every direct sub-folder of DIR that has a CMakeLists.txt.
function(karvo_add_subdirs dir)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Adds every folder below DIR (at any depth) that has a CMakeLists.txt.
function(karvo_add_subdirs_recursive dir)
  file(GLOB_RECURSE lists ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*CMakeLists.txt)
  list(SORT lists)
  foreach(l ${lists})
    get_filename_component(child ${l} DIRECTORY)
    add_subdirectory(${child})
  endforeach()
endfunction()

# karvo_module(NAME SOURCES ... LIBS ...)
# A static library of one module, position independent so that the shared
# library can take it whole.
# With KARVO_UNITY_BUILD its sources compile as a few unity files (each file's
# names stay in its own anonymous namespace, so two files of one module must not
# define the same file-local name).
function(karvo_module name)
  cmake_parse_arguments(M "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${KARVO_UNITY_BUILD})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${M_LIBS})
  set_property(GLOBAL APPEND PROPERTY KARVO_MODULES ${name})
endfunction()

# karvo_test(NAME SOURCES ... LIBS ...)
# One QtTest executable registered with CTest; runs offscreen.
# A test program's own sources are drivers: they compile without optimisation
# (two thirds of their compile time would go to code generation); the code under
# test keeps the build's flags.
function(karvo_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${KARVO_TEST_DRIVER_FLAGS})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KARVO_SOURCE_DIR=${PROJECT_SOURCE_DIR};KARVO_BINARY_DIR=${PROJECT_BINARY_DIR}"
    TIMEOUT 600)
endfunction()

# karvo_test_on_server(NAME)
# Registers the test NAME a second time as NAME_pg, run against the throw-away
# PostgreSQL cluster (tests/pgcluster): its host databases are then made on the
# server (tests/common/servertest.h), so the same cases and the same expected
# rows hold on both engines.
set(KARVO_PGCLUSTER_STATE ${PROJECT_BINARY_DIR}/pgcluster)
function(karvo_test_on_server name)
  add_test(NAME ${name}_pg COMMAND ${name})
  set_tests_properties(${name}_pg PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KARVO_SOURCE_DIR=${PROJECT_SOURCE_DIR};KARVO_BINARY_DIR=${PROJECT_BINARY_DIR};KARVO_TEST_POSTGRES=${KARVO_PGCLUSTER_STATE}/address"
    FIXTURES_REQUIRED pgcluster
    TIMEOUT 600)
endfunction()

# karvo_test_needs_server(NAME)
# The test NAME itself runs against the PostgreSQL test cluster (it compares
# the engines and has no run without the server).
function(karvo_test_needs_server name)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KARVO_SOURCE_DIR=${PROJECT_SOURCE_DIR};KARVO_BINARY_DIR=${PROJECT_BINARY_DIR};KARVO_TEST_POSTGRES=${KARVO_PGCLUSTER_STATE}/address"
    FIXTURES_REQUIRED pgcluster)
endfunction()
