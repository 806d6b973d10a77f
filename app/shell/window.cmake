# quorvex-switch: GTK 3 + WebKitGTK 4.1 window hosting the embedded page set.
pkg_check_modules(WEBVIEW REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 libsoup-3.0)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)

set(window_dir ${CMAKE_CURRENT_SOURCE_DIR}/src/window)

# Build-time packer: page build output -> C++ table of Brotli streams.
add_executable(quorvex_pack_pages ${window_dir}/tools/pack_pages.cpp)
target_link_libraries(quorvex_pack_pages PRIVATE PkgConfig::BROTLIENC)

# The page set: app/web's build when it has one, else a one-file placeholder page.
set(web_dir ${CMAKE_SOURCE_DIR}/app/web)
set(page_table ${CMAKE_CURRENT_BINARY_DIR}/generated/page_set_table.cpp)
set(page_stamp ${CMAKE_CURRENT_BINARY_DIR}/generated/page_set.stamp)
# Re-configure when app/web gains or loses its package.json.
file(GLOB web_manifest CONFIGURE_DEPENDS ${web_dir}/package.json)
if(web_manifest)
  find_program(NPM_EXECUTABLE npm REQUIRED)
  file(GLOB_RECURSE web_inputs CONFIGURE_DEPENDS
    ${web_dir}/src/* ${web_dir}/public/* ${web_dir}/index.html ${web_dir}/package.json
    ${web_dir}/package-lock.json ${web_dir}/vite.config.* ${web_dir}/tsconfig*.json)
  set(page_dir ${web_dir}/dist)
  add_custom_command(OUTPUT ${page_stamp}
    BYPRODUCTS ${page_table}
    COMMAND ${CMAKE_COMMAND} -DWEB_DIR=${web_dir} -DNPM=${NPM_EXECUTABLE} -P ${window_dir}/page/build_page.cmake
    COMMAND quorvex_pack_pages ${page_dir} ${page_table}
    COMMAND ${CMAKE_COMMAND} -E touch ${page_stamp}
    DEPENDS ${web_inputs} quorvex_pack_pages ${window_dir}/page/build_page.cmake
    COMMENT "Building the page and packing app/web/dist"
    USES_TERMINAL VERBATIM)
else()
  set(page_dir ${window_dir}/page/placeholder)
  add_custom_command(OUTPUT ${page_stamp}
    BYPRODUCTS ${page_table}
    COMMAND quorvex_pack_pages ${page_dir} ${page_table}
    COMMAND ${CMAKE_COMMAND} -E touch ${page_stamp}
    DEPENDS ${page_dir}/index.html quorvex_pack_pages
    COMMENT "Packing the placeholder page (app/web has no package.json)"
    VERBATIM)
endif()
add_custom_target(quorvex_page_build DEPENDS ${page_stamp})

# The window layer: everything but the program's entry and its choice of command backend.
set(window_core_sources ${window_sources})
list(FILTER window_core_sources EXCLUDE REGEX "/(main|app_backend|fallback_backend)\\.cpp$|/tools/")
add_library(quorvex_window STATIC ${window_core_sources})
target_include_directories(quorvex_window PUBLIC ${window_dir} ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(quorvex_window PUBLIC quorvex_core PkgConfig::WEBVIEW PkgConfig::BROTLIDEC)

# The page set table, in a library of its own so tests of the window serve pages of their own.
add_library(quorvex_page_set STATIC ${page_table})
add_dependencies(quorvex_page_set quorvex_page_build)
target_link_libraries(quorvex_page_set PUBLIC quorvex_window)

add_executable(quorvex-switch ${window_dir}/main.cpp)
if(TARGET quorvex_app)
  target_sources(quorvex-switch PRIVATE ${window_dir}/app_backend.cpp)
  target_link_libraries(quorvex-switch PRIVATE quorvex_app)
else()
  target_sources(quorvex-switch PRIVATE ${window_dir}/fallback_backend.cpp)
endif()
target_link_libraries(quorvex-switch PRIVATE quorvex_page_set quorvex_window)

if(QUORVEX_BUILD_TESTS)
  include(${CMAKE_CURRENT_SOURCE_DIR}/window_tests/window_tests.cmake)
endif()
