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

# Precompiled headers. The modules share one and the test programs another,
# each made once per build folder by a holder target and reused by all (GCC
# takes a precompiled header only where the flags and the QT_*_LIB macros are
# those it was made with, so every user links the same Qt modules). Headers
# are named in angle brackets only: the header text then names no folder of
# this checkout, and a second clone's objects hit ccache.
option(KARVO_PCH "Compile the modules and the test programs with shared precompiled headers" ON)
set(KARVO_PCH_QT Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql Qt6::Network Qt6::PrintSupport)
set(KARVO_MODULE_PCH_HEADERS
  <QString> <QStringList> <QList> <QHash> <QSet> <QVariant> <QByteArray> <QDate>
  <QDateTime> <QFile> <QFileInfo> <QDir> <QRegularExpression> <QCoreApplication>
  <QObject> <QPointer> <QSqlDatabase> <QSqlQuery> <QSqlError> <QApplication>
  <QLabel> <QLineEdit> <QPlainTextEdit> <QToolButton> <QHeaderView> <QTableView>
  <QPainter> <algorithm> <cmath> <functional> <memory> <optional> <vector>)
set(KARVO_TEST_PCH_HEADERS
  <QtTest> <QApplication> <QLineEdit> <QPlainTextEdit> <QSqlQuery> <QSqlDatabase>
  <QSqlError> <QSqlRecord> <QTableView> <QHeaderView> <QToolButton> <QLabel>
  <QComboBox> <QCheckBox> <QRadioButton> <QTemporaryDir> <QPointer> <QProcess>
  <algorithm> <functional> <memory> <optional> <vector>)

# karvo_use_pch(TARGET HOLDER EXECUTABLE|STATIC "OPTIONS" "LIBS" HEADERS...)
# TARGET links the shared Qt modules and LIBS and takes HOLDER's precompiled
# header, making HOLDER (a target of that kind compiled with OPTIONS and
# linking the same) on first use.
function(karvo_use_pch target holder kind options libs)
  target_link_libraries(${target} PRIVATE ${KARVO_PCH_QT} ${libs})
  if(NOT KARVO_PCH)
    return()
  endif()
  if(NOT TARGET ${holder})
    set(src ${PROJECT_BINARY_DIR}/pch/${holder}.cpp)
    file(CONFIGURE OUTPUT ${src} CONTENT "// Holds a precompiled header that other targets reuse; built, never run.\nint main()\n{\n    return 0;\n}\n")
    if(kind STREQUAL "EXECUTABLE")
      add_executable(${holder} ${src})
    else()
      add_library(${holder} STATIC ${src})
    endif()
    target_compile_options(${holder} PRIVATE ${options})
    target_link_libraries(${holder} PRIVATE ${KARVO_PCH_QT} ${libs})
    target_precompile_headers(${holder} PRIVATE ${ARGN})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${holder})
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
  karvo_use_pch(${name} karvo_module_pch STATIC "" "" ${KARVO_MODULE_PCH_HEADERS})
  set_property(GLOBAL APPEND PROPERTY KARVO_MODULES ${name})
endfunction()

# QtTest's own macros name the test's source and build folders (for QFINDTESTDATA,
# which no test uses): absolute folders in every test object would make each
# checkout compile its own. Tests find their files through KARVO_SOURCE_DIR and
# KARVO_BINARY_DIR in their environment.
set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS QT_TESTLIB_LIB)

# karvo_test(NAME SOURCES ... LIBS ...)
# One QtTest executable registered with CTest; runs offscreen.
# A test program's own sources are drivers: they compile without optimisation
# (two thirds of their compile time would go to code generation); the code under
# test keeps the build's flags.
function(karvo_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${KARVO_TEST_DRIVER_FLAGS})
  karvo_use_pch(${name} karvo_test_pch EXECUTABLE "${KARVO_TEST_DRIVER_FLAGS}" Qt6::Test ${KARVO_TEST_PCH_HEADERS})
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KARVO_SOURCE_DIR=${PROJECT_SOURCE_DIR};KARVO_BINARY_DIR=${PROJECT_BINARY_DIR}"
    TIMEOUT 600)
endfunction()

# karvo_test_path(NAME MACRO PATH)
# Gives the test program NAME the file PATH (a build output or a file of the tree)
# as the macro MACRO, a path relative to the program's own folder: resolve it with
# testpaths::besideProgram (tests/common/testpaths.h). Relative, so that the
# program's objects are the same in every checkout.
function(karvo_test_path name macro path)
  target_compile_definitions(${name} PRIVATE
    ${macro}="$<PATH:RELATIVE_PATH,${path},$<TARGET_FILE_DIR:${name}>>")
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

# karvo_test_cost(COST NAME...)
# The tests NAME run long: ctest --parallel starts tests in falling cost, and a
# new build folder has no measured costs yet, so the long ones would otherwise
# start last and keep one core busy alone at the end.
function(karvo_test_cost cost)
  set_tests_properties(${ARGN} PROPERTIES COST ${cost})
endfunction()
