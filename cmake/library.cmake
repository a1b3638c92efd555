# The shared library, defined once every module target exists.
# The library the host loads. Only the functions of include/karvo_reports.h are
# exported; every module is taken whole so that windows registered by name are in.
# Every module of the library (hostdb and hostapp belong to the host program, not to it).
get_property(KARVO_LIBRARY_MODULES GLOBAL PROPERTY KARVO_MODULES)
list(REMOVE_ITEM KARVO_LIBRARY_MODULES karvo_hostdb karvo_hostapp)

add_library(karvo_reports SHARED ${PROJECT_SOURCE_DIR}/src/host/exports.cpp)
target_include_directories(karvo_reports PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(karvo_reports PRIVATE
  -Wl,--whole-archive ${KARVO_LIBRARY_MODULES} -Wl,--no-whole-archive
  Qt6::Widgets Qt6::Sql Qt6::PrintSupport PkgConfig::SQLITE3)
set_target_properties(karvo_reports PROPERTIES
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
# Added to the directory's link options (the sanitizer build's among them), not
# in their place.
target_link_options(karvo_reports PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined
  -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/karvo_reports.map)
set_property(TARGET karvo_reports APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/karvo_reports.map)
