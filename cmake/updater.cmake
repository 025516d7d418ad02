# The shell's updater, URL opener and process control: no GTK, so the tests
# link it without a desktop.
find_package(CURL REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
# GIO only opens URLs with the desktop's default handler (opener.cpp).
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)

kestrune_library(kestrune_updater
  DIRS src/shell/updater
  DEPS kestrune_shell kestrune_protocol CURL::libcurl PkgConfig::SODIUM PkgConfig::LIBARCHIVE PkgConfig::GIO)

# The updater tests run their own HTTPS server with a throw-away certificate;
# only they need OpenSSL. Their target exists once tests/ has been read.
find_package(OpenSSL)
function(kestrune_updater_link_test_tls)
  if(TARGET updater_tests AND TARGET OpenSSL::SSL)
    target_link_libraries(updater_tests PRIVATE OpenSSL::SSL OpenSSL::Crypto)
  endif()
endfunction()
cmake_language(DEFER CALL kestrune_updater_link_test_tls)
