# Tests of the window: unit tests (no display) and tests of the real GTK main loop on Xvfb.
set(window_tests_dir ${CMAKE_CURRENT_SOURCE_DIR}/window_tests)

add_library(quorvex_window_testing STATIC
  ${window_tests_dir}/support/xvfb.cpp
  ${window_tests_dir}/support/main_loop.cpp
  ${window_tests_dir}/support/test_window.cpp)
target_include_directories(quorvex_window_testing PUBLIC ${window_tests_dir}/support)
target_link_libraries(quorvex_window_testing PUBLIC quorvex_window quorvex_testing GTest::gtest)

file(GLOB window_unit_sources CONFIGURE_DEPENDS ${window_tests_dir}/unit/*.cpp)
add_executable(window_unit_tests ${window_unit_sources})
target_link_libraries(window_unit_tests PRIVATE quorvex_page_set quorvex_window_testing GTest::gtest_main)
target_compile_definitions(window_unit_tests PRIVATE QUORVEX_PAGE_DIR="${page_dir}")
gtest_discover_tests(window_unit_tests DISCOVERY_TIMEOUT 60)

file(GLOB window_gui_sources CONFIGURE_DEPENDS ${window_tests_dir}/gui/*.cpp)
add_executable(window_gui_tests ${window_gui_sources})
target_link_libraries(window_gui_tests PRIVATE quorvex_window_testing)
gtest_discover_tests(window_gui_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS xvfb)

# The program itself on Xvfb, with temporary home and data folders.
# With the real page and the application built in, the page must also reach its frame.
set(program_test_args)
if(web_manifest AND TARGET quorvex_app)
  list(APPEND program_test_args --expect-frame)
endif()
add_test(NAME window_program
  COMMAND ${window_tests_dir}/program_test.sh $<TARGET_FILE:quorvex-switch> ${program_test_args})
set_tests_properties(window_program PROPERTIES TIMEOUT 120 LABELS xvfb)

# A job started from the real page by keyboard, in the program itself.
if(web_manifest AND TARGET quorvex_app)
  add_test(NAME window_job_from_page
    COMMAND ${window_tests_dir}/job_from_page_test.sh $<TARGET_FILE:quorvex-switch>)
  set_tests_properties(window_job_from_page PROPERTIES TIMEOUT 240 LABELS xvfb)
endif()

# The application's commands and job events behind the real window.
if(TARGET quorvex_app)
  add_executable(window_app_tests ${window_tests_dir}/app/job_from_page_test.cpp ${window_tests_dir}/gui/gui_main.cpp
    ${window_dir}/app_backend.cpp)
  target_link_libraries(window_app_tests PRIVATE quorvex_window_testing quorvex_app)
  gtest_discover_tests(window_app_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS xvfb)
endif()
