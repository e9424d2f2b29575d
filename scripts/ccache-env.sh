# Sourced by build.sh and test.sh, so that every compile ccache sees, the configure steps' included,
# runs with the same settings: a compile under ccache's 5 GB default would trim the cache that the
# normal and the two sanitizer builds share, and the next build would miss.
# Paths relative to the checkout let ccache share objects between clones and build folders.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}"
export CCACHE_NOHASHDIR=1
# pch_defines and time_macros let ccache cache the compiles that use the precompiled JUCE headers.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"
