# The helper's libraries for Windows (libsodium, libb2, lwIP) and the
# application's libnghttp2, built from Debian's source packages into ${prefix}. Everything that decides what they
# are made of is in this file, the toolchain file, the recipes (libsodium/,
# libb2/, nghttp2/ here and cmake/lwip/) and the source packages: build.sh keys its
# cache of deps/ on exactly those.

ExternalProject_Add(sources
  DOWNLOAD_COMMAND ""
  SOURCE_DIR ${srcdir}
  CONFIGURE_COMMAND ""
  BUILD_COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/fetch_sources.sh ${CMAKE_BINARY_DIR}/apt ${srcdir}
                libsodium libb2 lwip nghttp2
  INSTALL_COMMAND ""
  STAMP_DIR ${CMAKE_BINARY_DIR}/stamp/sources
  BINARY_DIR ${srcdir})

# The source folders carry their Debian version in their names.
set(pick "${CMAKE_CURRENT_SOURCE_DIR}/in_source.sh")

# libsodium and libb2 are built by CMake recipes of our own (libsodium/,
# libb2/, nghttp2/ here), written after what their configure scripts find for this
# toolchain, instead of autoreconf, configure and libtool, which took most of
# the Windows build's CPU time (bench/README.md); lwIP by cmake/lwip.
# quelbor_win_library(<name> <recipe folder> <var>): the recipe takes the
# unpacked source folder <name>-<version> in the variable <var>.
function(quelbor_win_library name recipe var)
  ExternalProject_Add(${name}
    DEPENDS sources
    DOWNLOAD_COMMAND ""
    SOURCE_DIR ${recipe}
    BINARY_DIR ${CMAKE_BINARY_DIR}/build/${name}
    CONFIGURE_COMMAND bash ${pick} ${srcdir} ${name}-
                      sh -c "${CMAKE_COMMAND} -S ${recipe} -B ${CMAKE_BINARY_DIR}/build/${name} -G Ninja --toolchain ${toolchain} -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=${prefix} -D${var}=\$PWD -DCMAKE_C_COMPILER_LAUNCHER=${CCACHE} >/dev/null"
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR}/build/${name} ${jobs}
    INSTALL_COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR}/build/${name}
    STAMP_DIR ${CMAKE_BINARY_DIR}/stamp/${name})
endfunction()

# --enable-minimal: without the deprecated and the lower-level functions that
# only other high-level APIs need. Every libsodium call of the helper is in
# that set (its headers then declare nothing else, so a call outside it fails
# the helper's build): sodium_init, sodium_memzero, sodium_memcmp,
# sodium_is_zero, sodium_bin2hex, sodium_bin2base64, sodium_base642bin,
# crypto_scalarmult(_curve25519)(_base) and
# crypto_aead_(x)chacha20poly1305_ietf_{en,de}crypt.
quelbor_win_library(libsodium ${CMAKE_CURRENT_SOURCE_DIR}/libsodium SODIUM_DIR)
# libb2 as Debian builds it for amd64: all SIMD variants, chosen at run time.
quelbor_win_library(libb2 ${CMAKE_CURRENT_SOURCE_DIR}/libb2 B2_DIR)
quelbor_win_library(lwip ${top}/cmake/lwip LWIP_DIR)
# The application's HTTP/2 client library: the library alone, static.
quelbor_win_library(nghttp2 ${CMAKE_CURRENT_SOURCE_DIR}/nghttp2 NGHTTP2_DIR)
