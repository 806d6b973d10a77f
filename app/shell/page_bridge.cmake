# quorvex-page-bridge: commands and job events over stdin/stdout, for the page's browser tests.
add_executable(quorvex-page-bridge ${CMAKE_CURRENT_SOURCE_DIR}/page_bridge/page_bridge.cpp)
target_link_libraries(quorvex-page-bridge PRIVATE quorvex_app)
