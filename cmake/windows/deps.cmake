# The helper's libraries for Windows (libsodium, libb2, lwIP), built from
# Debian's source packages into ${prefix}. Everything that decides what they
# are made of is in this file, the toolchain file, cmake/lwip/ and the source
# packages: build.sh keys its cache of deps/ on exactly those.

set(host x86_64-w64-mingw32)
set(cc ${host}-gcc-posix)
# The autotools builds use the compiler cache when there is one.
if(CCACHE)
  set(cc "${CCACHE} ${cc}")
endif()

ExternalProject_Add(sources
  DOWNLOAD_COMMAND ""
  SOURCE_DIR ${srcdir}
  CONFIGURE_COMMAND ""
  BUILD_COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/fetch_sources.sh ${CMAKE_BINARY_DIR}/apt ${srcdir}
                libsodium libb2 lwip
  INSTALL_COMMAND ""
  STAMP_DIR ${CMAKE_BINARY_DIR}/stamp/sources
  BINARY_DIR ${srcdir})

# The source folders carry their Debian version in their names.
set(pick "${CMAKE_CURRENT_SOURCE_DIR}/in_source.sh")
# Neither source package ships a configure script, so autoreconf makes one.
# make builds the libraries only (their tests and documentation are not
# built); --disable-dependency-tracking skips the dependency files that a
# one-time build never reads.
set(autotools "autoreconf -fi >/dev/null 2>&1 && ./configure -q --host=${host} --prefix=${prefix} --disable-shared --enable-static --disable-dependency-tracking CC='${cc}'")

# libsodium's configure, and the libtool script it writes (run once per
# compile and link), run under Debian's /bin/sh (dash) instead of bash: a
# third less CPU time in configure, less in make (bench/README.md). Not libb2's: its
# configure.ac tests with "==", which dash refuses (its checks of the SIMD
# flags would be skipped without a word).
# --enable-minimal: without the deprecated and the lower-level functions that
# only other high-level APIs need. Every libsodium call of the helper is in
# that set (its headers then declare nothing else, so a call outside it fails
# the helper's build): sodium_init, sodium_memzero, sodium_memcmp,
# sodium_is_zero, sodium_bin2hex, sodium_bin2base64, sodium_base642bin,
# crypto_scalarmult(_curve25519)(_base) and
# crypto_aead_(x)chacha20poly1305_ietf_{en,de}crypt.
ExternalProject_Add(libsodium
  DEPENDS sources
  DOWNLOAD_COMMAND ""
  SOURCE_DIR ${CMAKE_BINARY_DIR}/build/libsodium
  CONFIGURE_COMMAND bash ${pick} ${srcdir} libsodium-
                    sh -c "export CONFIG_SHELL=/bin/sh && ${autotools} --enable-minimal"
  BUILD_COMMAND bash ${pick} ${srcdir} libsodium- make -s ${jobs}
  INSTALL_COMMAND bash ${pick} ${srcdir} libsodium- make -s install
  STAMP_DIR ${CMAKE_BINARY_DIR}/stamp/libsodium)

# libb2 as Debian builds it for amd64: all SIMD variants, chosen at run time.
ExternalProject_Add(libb2
  DEPENDS sources
  DOWNLOAD_COMMAND ""
  SOURCE_DIR ${CMAKE_BINARY_DIR}/build/libb2
  CONFIGURE_COMMAND bash ${pick} ${srcdir} libb2-
                    sh -c "${autotools} --enable-fat --disable-native --disable-openmp"
  BUILD_COMMAND bash ${pick} ${srcdir} libb2- make -s ${jobs}
  INSTALL_COMMAND bash ${pick} ${srcdir} libb2- make -s install
  STAMP_DIR ${CMAKE_BINARY_DIR}/stamp/libb2)

ExternalProject_Add(lwip
  DEPENDS sources
  DOWNLOAD_COMMAND ""
  SOURCE_DIR ${top}/cmake/lwip
  BINARY_DIR ${CMAKE_BINARY_DIR}/build/lwip
  CONFIGURE_COMMAND bash ${pick} ${srcdir} lwip-
                    sh -c "${CMAKE_COMMAND} -S ${top}/cmake/lwip -B ${CMAKE_BINARY_DIR}/build/lwip -G Ninja --toolchain ${toolchain} -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=${prefix} -DLWIP_DIR=\$PWD -DCMAKE_C_COMPILER_LAUNCHER=${CCACHE} >/dev/null"
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR}/build/lwip ${jobs}
  INSTALL_COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR}/build/lwip
  STAMP_DIR ${CMAKE_BINARY_DIR}/stamp/lwip)
