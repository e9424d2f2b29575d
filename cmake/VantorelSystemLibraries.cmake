# Debian's JUCE bundles neither the codecs nor curl: they come from the system through pkg-config.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VANTOREL_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
    libpng libjpeg flac vorbis vorbisfile vorbisenc ogg zlib libcurl)
