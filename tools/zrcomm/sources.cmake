# The tool's records, display and simulated devices: what the fuzz targets
# build with the instrumented library as well. Paths relative to this folder.
set(ZRCOMM_TOOL_SHARED_SOURCES
  cli/clock.cpp
  records/record_json.cpp
  records/compose.cpp
  display/table.cpp
  display/field_walk.cpp
  display/field_value.cpp
  display/arrival_text.cpp
  simulator/simulated_device.cpp
  simulator/device_room.cpp
)
# The web interface's server and what it stands on beyond the shared
# sources (with the generated ui_assets.cpp and default_profile.cpp, see
# ui/embed_assets.cmake): what its request fuzz target builds as well.
set(ZRCOMM_UI_SOURCES
  profile/profile.cpp
  display/device_rows.cpp
  display/conflict_text.cpp
  display/fit.cpp
  cli/change_log_option.cpp
  cli/targets.cpp
  cli/cli.cpp
  cli/signals.cpp
  cli/event_loop.cpp
  records/setting_changes.cpp
  capture/packet_log.cpp
  ui/access.cpp
  ui/device_book.cpp
  ui/export_csv.cpp
  ui/guarded_server.cpp
  ui/request_head.cpp
  ui/session_loop.cpp
  ui/setting_form.cpp
  ui/address_range.cpp
  ui/web_server.cpp
)
set(ZRCOMM_TOOL_DIR ${CMAKE_CURRENT_LIST_DIR})
