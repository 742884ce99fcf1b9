# The record helpers' sources, for the test areas and for the fuzz targets,
# which compile them with their own instrumentation. They need the public
# headers of the library but link no build of it, so that each consumer
# picks its own.
set(ZRCOMM_TEST_RECORDS_INCLUDE_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
set(ZRCOMM_TEST_RECORDS_SOURCES ${CMAKE_CURRENT_LIST_DIR}/record_members.cpp)
