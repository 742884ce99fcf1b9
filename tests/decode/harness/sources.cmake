# The harness sources, for the decoder's tests and for the fuzz targets,
# which compile them with their own instrumentation. The harness compares
# and fills records with the shared record helpers: a consumer builds
# ZRCOMM_TEST_RECORDS_SOURCES along with it.
include(${CMAKE_CURRENT_LIST_DIR}/../../support/record_members.cmake)
set(ZRCOMM_DECODE_HARNESS_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
set(ZRCOMM_DECODE_HARNESS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/record_generator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/round_trip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/seed_corpus.cpp)
